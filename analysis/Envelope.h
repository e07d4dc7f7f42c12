// The envelope of a sound: each channel's smallest and largest sample per bucket of frames,
// gathered while the samples are read for another purpose (the map's one pass over the file),
// and answered as minimum/maximum columns for any width over any range of frames.
//
// Feeding: reset() with the channel count and the file's frame count, then add() for each
// channel's samples in any order of blocks (the map reader's blocks of 256 frames, channel after
// channel, are the intended one); samples at or past the frame count (a last block's zeros) are
// left out. The bucket size comes from the frame count so that at most kEnvelopeBuckets buckets
// cover a channel (and at most kEnvelopeCells all channels together): memory stays a few
// hundred kilobytes whatever the length, a 10-hour file included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace analysis {

constexpr std::int64_t kEnvelopeBuckets = 4096;
// Buckets of all channels together: a file of very many channels gets fewer per channel.
constexpr std::int64_t kEnvelopeCells = 1 << 20;

// The smallest and largest sample of some frames; empty (min > max) when there were none.
struct MinMax {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  bool empty() const { return !(min <= max); }
};

class Envelope {
public:
  Envelope() = default;
  Envelope(int chans, std::int64_t frames) { reset(chans, frames); }

  // Forgets everything and prepares for chans channels of frames frames each.
  void reset(int chans, std::int64_t frames);

  // The samples of channel from frame on, n of them (contiguous). Out-of-range channels, frames
  // before 0 and at or past frames() are ignored; samples that are not numbers too.
  void add(int channel, std::int64_t frame, const double *samples, std::int64_t n);

  int chans() const { return chans_; }
  std::int64_t frames() const { return frames_; }
  std::int64_t bucketFrames() const { return bucketFrames_; }
  std::int64_t buckets() const { return buckets_; }

  // Channel's range of frames [from, to) cut into `columns` equal columns (column i covers
  // from + i (to - from) / columns up to from + (i + 1) (to - from) / columns), each answered
  // with the minimum and maximum of the buckets it touches: a column never shows less than the
  // samples in it, and shows exactly them where its edges fall on bucket edges. A column
  // narrower than a frame shows the frame it lies in. Columns with no samples fed (or outside
  // the frames) are empty. Values are kept as floats: exact for samples of up to 24 bits.
  std::vector<MinMax> columns(int channel, std::int64_t from, std::int64_t to, int columns) const;

  // The minimum and maximum over [from, to) of channel (as one column).
  MinMax range(int channel, std::int64_t from, std::int64_t to) const;

private:
  int chans_ = 0;
  std::int64_t frames_ = 0;
  std::int64_t bucketFrames_ = 1;
  std::int64_t buckets_ = 0;
  std::vector<MinMax> cells_; // channel after channel, buckets_ each
};

} // namespace analysis
