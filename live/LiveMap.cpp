/*
 * Counts, over a sliding window of the last `window_` frames, how often each triple of samples
 * (s[t], s[t+d], s[t+2d]), rounded to hundredths, occurs. Each track keeps a ring of rounded
 * samples. `push` counts in the triple ending at the new sample and counts out the one that began
 * at the sample leaving the window. Distinct triples live in the dense arrays `keys_`, `xyz_` and
 * `counts_`, indexed by point number and found through an open-addressing table of key and point.
 * A point whose count falls to zero is replaced by the last point. `histogram_` keeps `max_`
 * without scanning, and `update` copies only the 256-point blocks marked in `changed_`.
 */
#include "LiveMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QList>

#include "SoundMap.h"
#include "SoundMapMath.h"

namespace live {

namespace {

// 2^20 - 1 hundredths, that is ±10485.75 in sample units. Offset by 2^20, each field runs from 1
// to 2^21 - 1, so it fits 21 bits and is never zero.
constexpr std::int32_t kLimit = (1 << 20) - 1; // hundredths either side of zero
constexpr std::uint64_t kEmpty = 0;            // a packed triple is never 0 (each field is >= 1)

// x goes to bits 42 to 62, y to bits 21 to 41 and z to bits 0 to 20, each offset by 2^20. A zero
// coordinate is stored as 1048576.
inline std::uint64_t pack(std::int32_t x, std::int32_t y, std::int32_t z) {
  return (static_cast<std::uint64_t>(x + (1 << 20)) << 42) | (static_cast<std::uint64_t>(y + (1 << 20)) << 21) |
         static_cast<std::uint64_t>(z + (1 << 20));
}

// Undoes `pack` for one field: 1048576 in the field gives 0 and 1048588 gives 12.
inline std::int32_t field(std::uint64_t key, int shift) {
  return static_cast<std::int32_t>((key >> shift) & ((1u << 21) - 1)) - (1 << 20);
}

// For example, n 5 gives 8, n 8 gives 8 and n 0 gives 1.
std::uint64_t powerOfTwoAtLeast(std::uint64_t n) {
  std::uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

} // namespace

// 0.123 becomes 12, and 20000.0 would be 2000000, which is clamped to 1048575.
std::int32_t liveHundredths(double sample) {
  const std::int64_t h = soundmap::nearestInteger(sample * 100.0);
  return static_cast<std::int32_t>(std::min<std::int64_t>(kLimit, std::max<std::int64_t>(-kLimit, h)));
}

LiveMap::LiveMap(const LiveMapSettings &settings) { reset(settings); }

void LiveMap::reset(const LiveMapSettings &settings) {
  settings_ = settings;
  // The settings are made usable here: at least one channel, a rate of at least 1 and a delay from
  // 1 to `kMaxDelay`.
  settings_.inputChannels = std::max(1, settings_.inputChannels);
  settings_.rate = std::max(1, settings_.rate);
  settings_.delay = std::min(mapper::kMaxDelay, std::max(1, settings_.delay));
  const int chans = settings_.inputChannels;
  counted_ = settings_.channels;
  // One with a channel the input lacks, or Mid and Side on a mono input, fall back to counting all
  // channels.
  if ((counted_ == mapper::Channels::One && (settings_.channel < 0 || settings_.channel >= chans)) ||
      ((counted_ == mapper::Channels::Mid || counted_ == mapper::Channels::Side) && chans < 2))
    counted_ = mapper::Channels::All;
  // A window that is not finite counts as 0 frames. 5 s at 48000 Hz gives 240000.
  const double frames = std::isfinite(settings_.windowSeconds) ? std::llround(std::max(0.0, settings_.windowSeconds) * settings_.rate) : 0.0;
  // At most an hour at the rate: counts stay far below 2^31 for any channel count.
  window_ = static_cast<std::int64_t>(std::min(frames, 3600.0 * settings_.rate));

  heard_ = samples_ = triples_ = 0;
  max_ = 0;
  version_++;
  // All gives one track per input channel, and every other choice gives one track.
  tracks_.assign(counted_ == mapper::Channels::All ? chans : 1, Track());
  frameSamples_.assign(tracks_.size(), 0.0);
  // Nothing is ever counted when the window is no longer than the span of a triple.
  if (window_ > 2 * settings_.delay) {
    // The ring length is a power of two of at least `window_` + 1, so indices are masked. The slot
    // written and the slot leaving are then never the same: 240000 frames give 262144.
    const std::uint64_t length = powerOfTwoAtLeast(static_cast<std::uint64_t>(window_) + 1);
    for (Track &t : tracks_) {
      t.ring.assign(length, 0);
      t.mask = length - 1;
    }
  }
  // The table starts at 1024 slots, and `tableShift_` 54 makes the hash's top 10 bits the slot.
  // `updatedPoints_` at its largest value makes the next `update` a full copy.
  table_.assign(1024, Slot{kEmpty, 0});
  tableMask_ = table_.size() - 1;
  tableShift_ = 64 - 10;
  keys_.clear();
  xyz_.clear();
  counts_.clear();
  histogram_.assign(2, 0);
  changed_.clear();
  updatedPoints_ = std::size_t(-1);
  // give back what a long window held
  keys_.shrink_to_fit();
  xyz_.shrink_to_fit();
  counts_.shrink_to_fit();
}

std::size_t LiveMap::slotOf(std::uint64_t key) const {
  // A multiplicative hash whose top 64 - `tableShift_` bits pick the slot, which the table size
  // always matches.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> tableShift_);
}

// Doubles the table and takes one more hash bit. Keys are re-inserted from `keys_`, so point
// numbers do not change.
void LiveMap::grow() {
  const std::size_t capacity = table_.size() * 2;
  table_.assign(capacity, Slot{kEmpty, 0});
  tableMask_ = capacity - 1;
  tableShift_--;
  for (std::size_t p = 0; p < keys_.size(); p++) {
    std::size_t i = slotOf(keys_[p]);
    while (table_[i].key != kEmpty) i = (i + 1) & tableMask_;
    table_[i] = Slot{keys_[p], static_cast<std::uint32_t>(p)};
  }
}

// Linear probing stops at the key or at an empty slot. There is always an empty slot, because
// `countIn` keeps the table at most half full.
LiveMap::Slot *LiveMap::find(std::uint64_t key) {
  for (std::size_t i = slotOf(key);; i = (i + 1) & tableMask_) {
    if (table_[i].key == key) return &table_[i];
    if (table_[i].key == kEmpty) return nullptr;
  }
}

// For example, with a hole at 5, an entry at 7 whose home is 6 stays where it is. One whose home
// is 4 moves to 5, and the hole moves to 7.
void LiveMap::eraseSlot(std::size_t i) {
  // Shifts back the entries after i that would no longer be found past the hole.
  for (std::size_t j = (i + 1) & tableMask_; table_[j].key != kEmpty; j = (j + 1) & tableMask_) {
    const std::size_t home = slotOf(table_[j].key);
    const bool homeBetween = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (homeBetween) continue;
    table_[i] = table_[j];
    i = j;
  }
  table_[i].key = kEmpty;
}

void LiveMap::countIn(std::uint64_t key) {
  triples_++;
  // The table grows once the key count would pass half of it. At 512 keys in 1024 slots, the next
  // insertion doubles it first.
  if ((keys_.size() + 1) * 2 > table_.size()) grow();
  std::size_t i = slotOf(key);
  for (; table_[i].key != kEmpty; i = (i + 1) & tableMask_) {
    if (table_[i].key != key) continue;
    const std::uint32_t p = table_[i].point;
    const int c = counts_[p] + 1;
    counts_[p] = c;
    changed(p);
    // `histogram_[c]` is the number of points with count c. The point moves from c - 1 to c, and
    // the histogram doubles when c reaches its size.
    histogram_[c - 1]--;
    if (static_cast<std::size_t>(c) >= histogram_.size()) histogram_.resize(histogram_.size() * 2, 0);
    histogram_[c]++;
    if (c > max_) max_ = c;
    return;
  }
  // A new key takes the empty slot where the probe stopped. A field of 12 becomes 0.12f in `xyz_`.
  table_[i] = Slot{key, static_cast<std::uint32_t>(keys_.size())};
  keys_.push_back(key);
  xyz_.push_back(static_cast<float>(field(key, 42) / 100.0));
  xyz_.push_back(static_cast<float>(field(key, 21) / 100.0));
  xyz_.push_back(static_cast<float>(field(key, 0) / 100.0));
  counts_.push_back(1);
  changed(keys_.size() - 1);
  histogram_[1]++;
  if (max_ < 1) max_ = 1;
}

void LiveMap::countOut(std::uint64_t key) {
  Slot *slot = find(key);
  if (!slot) return; // never: every triple leaving was counted in
  triples_--;
  const std::uint32_t p = slot->point;
  const int c = counts_[p] - 1;
  histogram_[c + 1]--;
  if (c > 0) {
    counts_[p] = c;
    changed(p);
    histogram_[c]++;
    // Counts move by one, so when the last point at `max_` drops, the new maximum is c.
    if (c + 1 == max_ && histogram_[c + 1] == 0) max_ = c;
    return;
  }
  if (max_ == 1 && histogram_[1] == 0) max_ = 0;
  // The last point takes the place of the one that goes.
  const std::uint32_t last = static_cast<std::uint32_t>(keys_.size() - 1);
  const std::size_t at = static_cast<std::size_t>(slot - table_.data());
  if (p != last) {
    keys_[p] = keys_[last];
    counts_[p] = counts_[last];
    std::memcpy(&xyz_[3 * std::size_t(p)], &xyz_[3 * std::size_t(last)], 3 * sizeof(float));
    find(keys_[p])->point = p;
    changed(p);
  }
  keys_.pop_back();
  counts_.pop_back();
  xyz_.resize(xyz_.size() - 3);
  eraseSlot(at);
}

void LiveMap::push(Track &t, double sample) {
  // `samples_` is the frame index shared by all tracks, and rises once per frame in `addFrames`.
  const std::int64_t e = samples_;
  const std::uint64_t m = t.mask;
  std::int32_t *r = t.ring.data();
  r[e & m] = liveHundredths(sample);
  const std::int64_t d = settings_.delay;
  // The triple that began with the sample now leaving the window goes first, so that a count
  // never passes what the window holds.
  const std::int64_t first = e - window_;
  // With window 10 and d 2, at e 10 the triple (0, 2, 4) leaves and the triple (6, 8, 10) enters.
  // The window therefore holds `window_` - 2d triples.
  if (first >= 0) countOut(pack(r[first & m], r[(first + d) & m], r[(first + 2 * d) & m]));
  const std::int64_t start = e - 2 * d;
  if (start >= 0) countIn(pack(r[start & m], r[(start + d) & m], r[e & m]));
}

template <typename Sample>
void LiveMap::addFrames(std::size_t frames, Sample sampleAt) {
  if (frames == 0) return;
  // `heard_` and `version_` advance even when the rings are empty and nothing is counted.
  heard_ += static_cast<std::int64_t>(frames);
  version_++;
  if (tracks_.empty() || tracks_[0].ring.empty()) return;
  const int chans = settings_.inputChannels;
  for (std::size_t f = 0; f < frames; f++) {
    switch (counted_) {
    case mapper::Channels::All:
      for (int c = 0; c < chans; c++) push(tracks_[c], sampleAt(c, f));
      break;
    case mapper::Channels::One:
      push(tracks_[0], sampleAt(settings_.channel, f));
      break;
    case mapper::Channels::Mid:
      // Mid is the average and Side is half the difference: 0.5 and 0.1 give 0.3 and 0.2.
      push(tracks_[0], (sampleAt(0, f) + sampleAt(1, f)) / 2.0);
      break;
    case mapper::Channels::Side:
      push(tracks_[0], (sampleAt(0, f) - sampleAt(1, f)) / 2.0);
      break;
    }
    samples_++;
  }
}

void LiveMap::add(const float *interleaved, std::size_t frames) {
  const std::size_t chans = static_cast<std::size_t>(settings_.inputChannels);
  addFrames(frames, [interleaved, chans](int c, std::size_t f) {
    return static_cast<double>(interleaved[f * chans + static_cast<std::size_t>(c)]);
  });
}

void LiveMap::add(const double *const *channels, std::size_t frames) {
  // Takes one array per input channel instead of interleaved frames.
  addFrames(frames, [channels](int c, std::size_t f) { return channels[c][f]; });
}

int LiveMap::snapshot(std::vector<float> &xyz, std::vector<int> &counts) const {
  xyz.assign(xyz_.begin(), xyz_.end());
  counts.assign(counts_.begin(), counts_.end());
  return max_;
}

int LiveMap::update(std::vector<float> &xyz, std::vector<int> &counts) {
  const std::size_t points = counts_.size();
  // A size different from the last update, including the first call, means a full copy.
  if (xyz.size() != 3 * updatedPoints_ || counts.size() != updatedPoints_) {
    snapshot(xyz, counts);
  } else {
    xyz.resize(3 * points);
    counts.resize(points);
    for (std::size_t word = 0; word < changed_.size(); word++)
      for (std::uint64_t bits = changed_[word]; bits; bits &= bits - 1) {
        // Each bit stands for 256 points: word 1 bit 3 gives point 67 x 256 = 17152. Blocks past
        // the current point count are skipped, because those points have gone.
        const std::size_t from = ((word << 6) + static_cast<std::size_t>(__builtin_ctzll(bits))) << 8;
        if (from >= points) continue;
        const std::size_t n = std::min<std::size_t>(256, points - from);
        std::memcpy(&xyz[3 * from], &xyz_[3 * from], 3 * n * sizeof(float));
        std::memcpy(&counts[from], &counts_[from], n * sizeof(int));
      }
  }
  // Every mark is cleared, so the next `update` copies only what changes after this one.
  std::fill(changed_.begin(), changed_.end(), 0);
  updatedPoints_ = points;
  return max_;
}

void LiveMap::toSoundMap(SoundMap &map) const {
  // Rebuilds the counts keyed by the three coordinates as doubles, then lets the `SoundMap` work
  // out its colours.
  map.counts.clear();
  for (std::size_t p = 0; p < keys_.size(); p++) {
    const std::uint64_t k = keys_[p];
    const QList<double> key{field(k, 42) / 100.0, field(k, 21) / 100.0, field(k, 0) / 100.0};
    map.counts.insert(key, counts_[p]);
  }
  map.genColor();
}

} // namespace live
