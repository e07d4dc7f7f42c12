#include "Envelope.h"

#include <algorithm>
#include <cmath>

namespace analysis {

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
    const std::int64_t bucket = begin / bucketFrames_;
    const std::int64_t stop = std::min(end, (bucket + 1) * bucketFrames_);
    // A plain loop over the bucket's part of the block, which the compiler turns into packed
    // minimum and maximum instructions: a comparison that is false for a NaN leaves it out.
    double lo = cells[bucket].min, hi = cells[bucket].max;
    for (const double *s = samples + (begin - frame), *e = samples + (stop - frame); s < e; ++s) {
      const double v = *s;
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    cells[bucket].min = static_cast<float>(lo);
    cells[bucket].max = static_cast<float>(hi);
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
    const std::int64_t a = from + width * i / columns, b = from + width * (i + 1) / columns;
    out[static_cast<std::size_t>(i)] = range(channel, a, std::max(b, a + 1));
  }
  return out;
}

} // namespace analysis
