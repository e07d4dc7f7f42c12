/*
 * Keeps each channel's minimum and maximum per bucket of frames in one flat array. reset() sizes
 * the buckets and must come before add(). add() merges samples into the cells they touch, so
 * blocks may arrive in any order or repeat. range() reads whole buckets, and columns() answers
 * each column through range().
 */
#include "Envelope.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace analysis {

// The bucket length is rounded up from the capped bucket count, and the count is then recomputed
// from it, so it can fall below the cap: 5000 frames of one channel give bucketFrames 2 and 2500
// buckets.
void Envelope::reset(int chans, std::int64_t frames) {
  chans_ = std::max(chans, 0);
  frames_ = std::max<std::int64_t>(frames, 0);
  buckets_ = 0;
  bucketFrames_ = 1;
  cells_.clear();
  if (chans_ == 0 || frames_ == 0) return;
  const std::int64_t perChannel = std::max<std::int64_t>(1, std::min(kEnvelopeBuckets, kEnvelopeCells / chans_));
  bucketFrames_ = (frames_ + perChannel - 1) / perChannel;
  buckets_ = (frames_ + bucketFrames_ - 1) / bucketFrames_;
  cells_.assign(static_cast<std::size_t>(buckets_ * chans_), MinMax{});
}

void Envelope::add(int channel, std::int64_t frame, const double *samples, std::int64_t n) {
  if (channel < 0 || channel >= chans_ || !samples || n <= 0) return;
  std::int64_t begin = std::max<std::int64_t>(frame, 0), end = std::min(frame + n, frames_);
  MinMax *cells = cells_.data() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(buckets_);
  while (begin < end) {
    // One pass per bucket the block touches, starting from the bucket's stored values so that what
    // earlier blocks left is kept.
    const std::int64_t bucket = begin / bucketFrames_;
    const std::int64_t stop = std::min(end, (bucket + 1) * bucketFrames_);
    // Independent minima and maxima, so that each comparison need not wait for the one before;
    // packed two at a time where the processor has SSE2 (every x86-64 does). A comparison that
    // is false for a NaN leaves the NaN out, in both ways.
    const double *s = samples + (begin - frame), *e = samples + (stop - frame);
    double lo[4] = {cells[bucket].min, cells[bucket].min, cells[bucket].min, cells[bucket].min};
    double hi[4] = {cells[bucket].max, cells[bucket].max, cells[bucket].max, cells[bucket].max};
#ifdef __SSE2__
    __m128d lo0 = _mm_set1_pd(lo[0]), lo1 = lo0, hi0 = _mm_set1_pd(hi[0]), hi1 = hi0;
    for (; e - s >= 4; s += 4) {
      const __m128d a = _mm_loadu_pd(s), b = _mm_loadu_pd(s + 2);
      // min_pd(x, y) is x < y ? x : y, max_pd(x, y) is x > y ? x : y.
      lo0 = _mm_min_pd(a, lo0), lo1 = _mm_min_pd(b, lo1);
      hi0 = _mm_max_pd(a, hi0), hi1 = _mm_max_pd(b, hi1);
    }
    _mm_storeu_pd(lo, lo0), _mm_storeu_pd(lo + 2, lo1);
    _mm_storeu_pd(hi, hi0), _mm_storeu_pd(hi + 2, hi1);
#else
    for (; e - s >= 4; s += 4)
      for (int k = 0; k < 4; k++) {
        lo[k] = s[k] < lo[k] ? s[k] : lo[k];
        hi[k] = s[k] > hi[k] ? s[k] : hi[k];
      }
#endif
    // The last fewer than four samples go into lane 0 only; the four lanes are merged after.
    for (; s < e; ++s) {
      lo[0] = *s < lo[0] ? *s : lo[0];
      hi[0] = *s > hi[0] ? *s : hi[0];
    }
    const double lowest = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
    const double highest = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
    // A bucket whose samples were all NaN keeps its infinite defaults and so stays empty.
    cells[bucket].min = static_cast<float>(lowest);
    cells[bucket].max = static_cast<float>(highest);
    begin = stop;
  }
}

MinMax Envelope::range(int channel, std::int64_t from, std::int64_t to) const {
  MinMax m;
  if (channel < 0 || channel >= chans_) return m;
  from = std::max<std::int64_t>(from, 0);
  to = std::min(to, frames_);
  if (from >= to) return m;
  const MinMax *cells = cells_.data() + static_cast<std::size_t>(channel) * static_cast<std::size_t>(buckets_);
  // Whole buckets are read: with bucketFrames 2, [3, 6) reads buckets 1 and 2, which are frames 2
  // to 5.
  for (std::int64_t b = from / bucketFrames_, last = (to - 1) / bucketFrames_; b <= last; b++) {
    if (cells[b].empty()) continue;
    m.min = std::min(m.min, cells[b].min);
    m.max = std::max(m.max, cells[b].max);
  }
  return m;
}

std::vector<MinMax> Envelope::columns(int channel, std::int64_t from, std::int64_t to, int columns) const {
  std::vector<MinMax> out(static_cast<std::size_t>(std::max(columns, 0)));
  if (columns <= 0 || to <= from) return out;
  const std::int64_t width = to - from;
  for (int i = 0; i < columns; i++) {
    // With 3 frames in 6 columns, column 0 is [0, 0), widened to [0, 1), and column 2 is [1, 1),
    // widened to [1, 2). The channel is checked by range().
    const std::int64_t a = from + width * i / columns, b = from + width * (i + 1) / columns;
    out[static_cast<std::size_t>(i)] = range(channel, a, std::max(b, a + 1));
  }
  return out;
}

} // namespace analysis
