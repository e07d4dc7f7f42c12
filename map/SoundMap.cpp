#include "SoundMap.h"

#include "ColorScale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

// How a triple is found again quickly
// -----------------------------------
// A rounded coordinate rint(v * 100) / 100 is fully described by the integer
// k = rint(v * 100): equal k give equal keys (0.0 and -0.0 are one key), and
// distinct k give distinct keys. Three such integers, each within +-(2^20 - 1)
// and biased to 1 .. 2^21 - 1, pack into 63 bits that are never 0. Samples up
// to about +-10485 pack; NaN, infinities and larger values do not, and their
// triples go through the map itself, exactly as every triple would without
// the table.
//
// The key list that goes into `counts` is always built from the samples that
// first produced the triple, so a first -0.004 leaves -0.0 in the key.

namespace {

const int kCoordBits = 21;
const std::int64_t kCoordLimit = (std::int64_t(1) << (kCoordBits - 1)) - 1;
const std::uint64_t kKeyMask = (std::uint64_t(1) << (3 * kCoordBits)) - 1;
const int kInitialBits = 10;

// llrint for |s| <= kCoordLimit: nearest integer in the current rounding mode,
// ties to even by default, exactly like rint (never llround, which rounds ties
// away from zero and would split one key in two).
inline std::int64_t nearestInteger(double s) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(s));
#else
  return std::llrint(s);
#endif
}

// The biased hundredths of one sample, or 0 when the sample cannot be packed.
inline std::uint64_t coordCode(double v) {
  const double s = v * 100.0;
  if (!(std::fabs(s) <= static_cast<double>(kCoordLimit))) return 0;
  return static_cast<std::uint64_t>(nearestInteger(s) + kCoordLimit + 1);
}

inline double rounded(double v) { return std::rint(v * 100.0) / 100.0; }

QList<double> tripleKey(const double *samples) {
  QList<double> key;
  key.reserve(3);
  key.append(rounded(samples[0]));
  key.append(rounded(samples[1]));
  key.append(rounded(samples[2]));
  return key;
}

bool hasNaN(const QList<double> &key) {
  for (double v : key)
    if (std::isnan(v)) return true;
  return false;
}

// The packed form of a stored key, when it is exactly a rounded triple.
bool packedKey(const QList<double> &key, std::uint64_t &packed) {
  if (key.size() != 3) return false;
  packed = 0;
  for (double v : key) {
    const std::uint64_t code = coordCode(v);
    if (code == 0) return false;
    const double back = static_cast<double>(static_cast<std::int64_t>(code) - kCoordLimit - 1) / 100.0;
    if (back != v) return false;
    packed = (packed << kCoordBits) | code;
  }
  return true;
}

// A count stops at the top of its type: a silent stretch of a few billion
// samples must not wrap round to a negative count.
inline void bump(int &count) {
  if (count != INT_MAX) ++count;
}

inline std::uint64_t slotOf(std::uint64_t key, int shift) {
  key ^= key >> 29;
  return (key * 0x9E3779B97F4A7C15ull) >> shift;
}

// The entry for `key`, inserted with count 0 when absent; one walk of the tree.
// Only for maps whose keys are totally ordered (no NaN in any key).
int *findOrInsert(QMap<QList<double>, int> &map, const QList<double> &key) {
  auto it = map.lowerBound(key);
  if (it != map.end() && !(key < it.key())) return &it.value();
  return &map.insert(it, key, 0).value();
}

} // namespace

// ---- TripleIndex -----------------------------------------------------------

SoundMap::TripleIndex &SoundMap::TripleIndex::operator=(const TripleIndex &other) {
  if (this != &other) {
    TripleIndex empty;
    swap(empty);
  }
  return *this;
}

SoundMap::TripleIndex &SoundMap::TripleIndex::operator=(TripleIndex &&other) noexcept {
  TripleIndex moved(std::move(other));
  swap(moved);
  return *this;
}

void SoundMap::TripleIndex::swap(TripleIndex &other) noexcept {
  seen.swap(other.seen);
  slots.swap(other.slots);
  std::swap(mask, other.mask);
  std::swap(shift, other.shift);
  std::swap(used, other.used);
  std::swap(valid, other.valid);
  std::swap(nanKeys, other.nanKeys);
}

void SoundMap::TripleIndex::reset(std::uint64_t capacity) {
  slots.reset(new Slot[capacity]());
  mask = capacity - 1;
  shift = 64;
  for (std::uint64_t c = capacity; c > 1; c >>= 1) --shift;
  used = 0;
}

void SoundMap::TripleIndex::drop() {
  slots.reset();
  mask = 0;
  shift = 64;
  used = 0;
}

inline int *SoundMap::TripleIndex::find(std::uint64_t key) const {
  for (std::uint64_t i = slotOf(key, shift);; i = (i + 1) & mask) {
    const Slot &slot = slots[i];
    if (slot.key == key) return slot.count;
    if (slot.key == 0) return nullptr;
  }
}

void SoundMap::TripleIndex::add(std::uint64_t key, int *count) {
  // Grown at 70 % load: short probe runs, about 23 to 46 bytes per entry.
  if ((used + 1) * 10 > (mask + 1) * 7) {
    std::unique_ptr<Slot[]> old(std::move(slots));
    const std::uint64_t oldCapacity = mask + 1;
    reset(oldCapacity * 2);
    for (std::uint64_t j = 0; j < oldCapacity; ++j)
      if (old[j].key != 0) add(old[j].key, old[j].count);
  }
  std::uint64_t i = slotOf(key, shift);
  while (slots[i].key != 0) i = (i + 1) & mask;
  slots[i].key = key;
  slots[i].count = count;
  ++used;
}

// ---- SoundMap ----------------------------------------------------------------

// Makes the table describe `counts` and leaves `counts` unshared with `seen`,
// so counting writes into it without copying.
void SoundMap::attachIndex() {
  const bool same = index_.valid && index_.seen.isSharedWith(counts);
  index_.seen = QMap<QList<double>, int>();
  if (same && counts.isDetached()) return;
  // Shared with a copy: writing would move every entry to fresh nodes anyway,
  // so move them now and index the new ones.
  counts.detach();
  rebuildIndex();
}

void SoundMap::rebuildIndex() {
  std::uint64_t capacity = std::uint64_t(1) << kInitialBits;
  while (capacity * 7 < std::uint64_t(counts.size()) * 10 + 10) capacity *= 2;
  index_.reset(capacity);
  index_.nanKeys = false;
  index_.valid = true;
  for (auto it = counts.begin(), end = counts.end(); it != end; ++it) {
    if (hasNaN(it.key())) {
      // A NaN compares neither less nor greater than anything, so the map's
      // own lookup decides what such a key matches; only the map may answer.
      index_.nanKeys = true;
      index_.drop();
      return;
    }
    std::uint64_t packed;
    if (packedKey(it.key(), packed)) index_.add(packed, &it.value());
  }
}

// The count of a packable triple that the table does not know yet.
int *SoundMap::countNew(const double *samples) { return findOrInsert(counts, tripleKey(samples)); }

void SoundMap::addBuffer(double *buffer, int n) {
  if (!buffer || n < 4) return;
  attachIndex();

  // `packed` rolls along the buffer: each step shifts in the code of the
  // triple's third sample. `lastBad` is the last sample that cannot be packed.
  std::uint64_t packed = 0;
  int lastBad = -1;
  for (int j = 0; j < 2; ++j) {
    const std::uint64_t code = coordCode(buffer[j]);
    if (code == 0) lastBad = j;
    packed = (packed << kCoordBits) | code;
  }
  const int triples = n - 3;
  for (int i = 0; i < triples; ++i) {
    const std::uint64_t code = coordCode(buffer[i + 2]);
    if (code == 0) lastBad = i + 2;
    packed = ((packed << kCoordBits) | code) & kKeyMask;
    if (lastBad < i && !index_.nanKeys) {
      int *count = index_.find(packed);
      if (!count) {
        count = countNew(buffer + i);
        index_.add(packed, count);
      }
      bump(*count);
      continue;
    }
    const QList<double> key = tripleKey(buffer + i);
    if (!index_.nanKeys && !hasNaN(key)) {
      bump(*findOrInsert(counts, key));
      continue;
    }
    // From the first NaN key on, every triple takes the map's own lookup, so
    // the counts stay exactly what that lookup makes of such keys.
    index_.nanKeys = true;
    index_.drop();
    bump(counts[key]);
  }
  index_.seen = counts;
}

void SoundMap::genColor() {
  // The table is only needed while counting; free it (and the shallow copy
  // that would make the walk below copy the whole map).
  index_ = TripleIndex();
  order.clear();
  points.clear();
  const int n = counts.size();
  if (n == 0) {
    maxCount = 0;
    return;
  }

  // One walk in key order gathers each entry, its count and its point (x, y,
  // z, colour still to come).
  using Entry = std::pair<QMap<QList<double>, int>::iterator, int>;
  std::vector<Entry> entries;
  std::vector<QList<double> > keyed;
  entries.reserve(n);
  keyed.reserve(n);
  int top = INT_MIN, bottom = INT_MAX;
  for (auto it = counts.begin(), end = counts.end(); it != end; ++it) {
    const int count = it.value();
    entries.emplace_back(it, count);
    top = std::max(top, count);
    bottom = std::min(bottom, count);
    const QList<double> &key = it.key();
    QList<double> point;
    point.reserve(key.size() + 1);
    for (double v : key) point.append(v);
    keyed.push_back(std::move(point));
  }
  maxCount = top;

  // Places by count, highest first, key order within one count: a counting
  // sort when the counts span a modest range (the usual case), else a sort.
  std::vector<int> place(n);
  const std::int64_t span = std::int64_t(top) - bottom + 1;
  if (span <= 2 * std::int64_t(n) + 1024) {
    std::vector<int> next(static_cast<size_t>(span) + 1, 0);
    for (const Entry &e : entries) ++next[static_cast<size_t>(std::int64_t(top) - e.second) + 1];
    for (size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    for (int i = 0; i < n; ++i) place[i] = next[static_cast<size_t>(std::int64_t(top) - entries[i].second)]++;
  } else {
    std::vector<int> byCount(n);
    std::iota(byCount.begin(), byCount.end(), 0);
    std::stable_sort(byCount.begin(), byCount.end(),
                     [&entries](int a, int b) { return entries[a].second > entries[b].second; });
    for (int p = 0; p < n; ++p) place[byCount[p]] = p;
  }

  order.resize(n);
  points.resize(n);
  auto *orderOut = order.data();
  QList<double> *pointsOut = points.data();
  // Counts from addBuffer are at least 1; a map filled by hand with counts of
  // 0 or less gets red rather than a division by zero.
  auto colourOf = [this](int count) -> double {
    const float t = maxCount != 0 ? float(count) / float(maxCount) : 0.0f;
    return ColorScaleRGB(0xFF0000, 0x00FFFF, t);
  };
  int colourCount = entries[0].second;
  double colour = colourOf(colourCount);
  for (int i = 0; i < n; ++i) {
    const int count = entries[i].second;
    if (count != colourCount) {
      colourCount = count;
      colour = colourOf(count);
    }
    keyed[i].append(colour);
    orderOut[place[i]] = entries[i].first;
    pointsOut[place[i]] = std::move(keyed[i]);
  }
}
