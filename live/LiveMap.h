// The recurrence map of what is being heard: the triples of the last W seconds of a live input,
// kept up to date block by block. Each new sample counts in the triple it completes; each sample
// that leaves the window counts out the triple it began. The map is never rebuilt: the work per
// sample is two lookups in a hash table of the rounded triples, whatever the window.
//
// The triples are those of the map (SoundMap): each coordinate rounded to hundredths, ties to even,
// exactly as map/SoundMapMath.h rounds; the channel choice and the delay are a SoundPart's. Along a
// live input the triples run along the whole stream of each channel, as the map counts a delay
// above 1: blocks of 256 frames counted from the window's first frame would move with every
// sample, so the window's map is every triple (s[n], s[n+d], s[n+2d]) whose three samples all lie
// in the window. The map of the same frames counted by mapper::buildSoundMap with a delay d > 1 is
// this map exactly.
//
// Not thread-safe: one thread adds and takes snapshots (the window hands snapshots on). No Qt in
// this header; toSoundMap (for comparison and tests) fills the map's Qt containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SoundPart.h"

class SoundMap;

namespace live {

struct LiveMapSettings {
  double windowSeconds = 5.0; // W; the window holds round(W x rate) frames (0: nothing is counted)
  int rate = 48000;           // of the input
  int inputChannels = 2;      // interleaved channels of the frames handed to add
  mapper::Channels channels = mapper::Channels::All;
  int channel = 0; // Channels::One: from 0
  int delay = 1;   // d, 1 to mapper::kMaxDelay
};

class LiveMap {
public:
  // An empty map for these settings; a channel the input lacks, or mid and side of fewer than
  // two channels, count every channel (as resolvePart says).
  explicit LiveMap(const LiveMapSettings &settings = LiveMapSettings());

  // Empties the map and takes new settings (a new window, channel or delay starts afresh).
  void reset(const LiveMapSettings &settings);
  void clear() { reset(settings_); }

  // Counts in the triples that `frames` interleaved frames complete and counts out those whose
  // first sample they push out of the window. Any number of frames, fewer than a window or more.
  void add(const float *interleaved, std::size_t frames);
  // The same from one array of doubles per input channel.
  void add(const double *const *channels, std::size_t frames);

  const LiveMapSettings &settings() const { return settings_; }
  // The settings as they count: the channel choice resolved against the input's channels.
  mapper::Channels countedChannels() const { return counted_; }
  std::int64_t windowFrames() const { return window_; }
  // Frames handed to add since the last reset.
  std::int64_t framesHeard() const { return heard_; }
  // Triples in the window now (the sum of the counts), and the distinct ones (the points).
  std::int64_t triples() const { return triples_; }
  std::size_t points() const { return counts_.size(); }
  // The highest count, current after every add (0 for an empty map).
  int maxCount() const { return max_; }
  // Goes up by one with every add that changed the map: a drawing can skip an unchanged map.
  std::uint64_t version() const { return version_; }

  // The points for drawing: x, y, z (the rounded samples) three floats a point, and the count of
  // each, in no particular order. One copy of two flat arrays; returns the highest count.
  int snapshot(std::vector<float> &xyz, std::vector<int> &counts) const;
  // The same, cheaper for a drawing that keeps its arrays from one update to the next: brings
  // arrays that hold what the previous update gave up to date, copying only the stretches of 256
  // points in which something changed since (a window of noise changes a fraction of them every
  // 30th of a second). Arrays of another size than the previous update left get a whole copy.
  // One such drawing per map: an update forgets what changed before it.
  int update(std::vector<float> &xyz, std::vector<int> &counts);

  // The same triples and counts as a SoundMap, coloured (genColor), for comparison with a map
  // counted from a file.
  void toSoundMap(SoundMap &map) const;

private:
  struct Slot {
    std::uint64_t key; // the packed triple, or kEmpty
    std::uint32_t point; // index into the point arrays
  };
  struct Track {
    std::vector<std::int32_t> ring; // the window's hundredths, and one more; a power of two long
    std::uint64_t mask = 0;
  };

  void push(Track &track, double sample);
  // What both add()s do, each sample of channel c in frame f taken by sampleAt(c, f).
  template <typename Sample>
  void addFrames(std::size_t frames, Sample sampleAt);
  void countIn(std::uint64_t key);
  void countOut(std::uint64_t key);
  Slot *find(std::uint64_t key);
  std::size_t slotOf(std::uint64_t key) const;
  void grow();
  void eraseSlot(std::size_t at);

  LiveMapSettings settings_;
  mapper::Channels counted_ = mapper::Channels::All;
  std::int64_t window_ = 0;
  std::int64_t heard_ = 0;
  std::int64_t samples_ = 0; // samples of each track so far
  std::int64_t triples_ = 0;
  int max_ = 0;
  std::uint64_t version_ = 0;
  std::vector<Track> tracks_;
  std::vector<double> frameSamples_; // one frame's tracks, while adding

  // open addressing, linear probing, removal by shifting back (no tombstones)
  std::vector<Slot> table_;
  std::uint64_t tableMask_ = 0;
  int tableShift_ = 64;

  // the points, dense: what snapshot copies
  std::vector<std::uint64_t> keys_;
  std::vector<float> xyz_;
  std::vector<int> counts_;
  // stretches of 256 points changed since the last update, a bit each; what it left
  void changed(std::size_t point) {
    const std::size_t stretch = point >> 8;
    if ((stretch >> 6) >= changed_.size()) changed_.resize((stretch >> 6) + 1, 0);
    changed_[stretch >> 6] |= std::uint64_t(1) << (stretch & 63);
  }
  std::vector<std::uint64_t> changed_;
  std::size_t updatedPoints_ = std::size_t(-1);
  // how many points have each count: keeps the highest count current as counts go down
  std::vector<std::uint32_t> histogram_;
};

// The hundredths a sample rounds to in the map (rint(v x 100), ties to even), held within the
// range the live map packs: +-(2^20 - 1) hundredths, beyond any sample a device delivers. A NaN
// counts as the lowest value.
std::int32_t liveHundredths(double sample);

} // namespace live
