#include "SoundMap.h"

#include "ColorScale.h"
#include "SoundMapMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

// How a triple is found again quickly
// -----------------------------------
// A rounded coordinate rint(v * 100) / 100 is fully described by the integer
// k = rint(v * 100): equal k give equal keys (0.0 and -0.0 are one key), and
// distinct k give distinct keys. Three such integers, each within +-(2^20 - 1)
// and biased to 1 .. 2^21 - 1, pack into 63 bits that are never 0, and the
// packed numbers sort exactly as their keys do. Samples up to about +-10485
// pack; NaN, infinities and larger values do not, and their triples go
// through the map itself, exactly as every triple would without the table.
//
// The key list that goes into `counts` is always built from the samples that
// first produced the triple, so a first -0.004 leaves -0.0 in the key; the
// table remembers which coordinates of a key are -0.0 so that genColor can
// rebuild the key's values from the packed number alone.

namespace {

using Map = QMap<QList<double>, int>;
using soundmap::kBoxHalf;

const int kCoordBits = 21;
const std::uint64_t kCoordMask = (std::uint64_t(1) << kCoordBits) - 1;
const std::int64_t kCoordLimit = (std::int64_t(1) << (kCoordBits - 1)) - 1;
const std::uint64_t kKeyMask = (std::uint64_t(1) << (3 * kCoordBits)) - 1;
const int kInitialBits = 10;

// The biased hundredths of one sample, or 0 when the sample cannot be packed.
inline std::uint64_t coordCode(double v) {
  // NaN and values beyond 2^62 give INT64_MIN, which fails the range test.
  const std::int64_t k = soundmap::nearestInteger(v * 100.0);
  if (k < -kCoordLimit || k > kCoordLimit) return 0;
  return static_cast<std::uint64_t>(k + kCoordLimit + 1);
}

// The rounded value a coordinate code stands for (always +0.0 for zero).
inline double codeValue(std::uint64_t code) {
  return static_cast<double>(static_cast<std::int64_t>(code) - kCoordLimit - 1) / 100.0;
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
    if (code == 0 || codeValue(code) != v) return false;
    packed = (packed << kCoordBits) | code;
  }
  return true;
}

unsigned negativeZeros(const QList<double> &key) {
  unsigned zeros = 0;
  for (double v : key) zeros = (zeros << 1) | (v == 0.0 && std::signbit(v) ? 1u : 0u);
  return zeros;
}

inline std::uint64_t slotOf(std::uint64_t key, int shift) {
  key ^= key >> 29;
  return (key * 0x9E3779B97F4A7C15ull) >> shift;
}

// ---- the box: presence bits of the keys whose hundredths are all within
// -128 .. 127 (the nominal range of samples with some room). Bit g of level 0
// stands for the key with box index g = (x + 128) << 16 | (y + 128) << 8 |
// (z + 128), so the bits run in key order; bit i of level l + 1 is set when
// word i of level l is not empty.
const std::uint64_t kBoxLevelStart[4] = {0, 1u << 18, (1u << 18) + (1u << 12), (1u << 18) + (1u << 12) + (1u << 6)};
const std::uint64_t kBoxWords = kBoxLevelStart[3] + 1;

inline bool inBox(std::uint64_t packed) {
  for (int field = 0; field < 3; ++field) {
    const std::int64_t k = std::int64_t((packed >> (field * kCoordBits)) & kCoordMask) - kCoordLimit - 1;
    if (k < -kBoxHalf || k >= kBoxHalf) return false;
  }
  return true;
}

inline std::uint64_t boxIndex(std::uint64_t packed) {
  std::uint64_t g = 0;
  for (int field = 2; field >= 0; --field) {
    const std::int64_t k = std::int64_t((packed >> (field * kCoordBits)) & kCoordMask) - kCoordLimit - 1;
    g = (g << 8) | std::uint64_t(k + kBoxHalf);
  }
  return g;
}

inline std::uint64_t boxKey(std::uint64_t g) {
  std::uint64_t packed = 0;
  for (int field = 2; field >= 0; --field) {
    const std::int64_t k = std::int64_t((g >> (field * 8)) & 0xFF) - kBoxHalf;
    packed = (packed << kCoordBits) | std::uint64_t(k + kCoordLimit + 1);
  }
  return packed;
}

void markInBox(std::uint64_t *box, std::uint64_t g) {
  for (int level = 0; level < 4; ++level, g >>= 6) box[kBoxLevelStart[level] + (g >> 6)] |= std::uint64_t(1) << (g & 63);
}

inline int lowestBit(std::uint64_t w) { return __builtin_ctzll(w); }

// The smallest box index above g that is present.
bool nextInBox(const std::uint64_t *box, std::uint64_t g, std::uint64_t &next) {
  for (int level = 0; level < 4; ++level, g >>= 6) {
    const unsigned bit = unsigned(g & 63);
    const std::uint64_t above = bit == 63 ? 0 : ~std::uint64_t(0) << (bit + 1);
    const std::uint64_t w = box[kBoxLevelStart[level] + (g >> 6)] & above;
    if (w == 0) continue;
    std::uint64_t at = ((g >> 6) << 6) | std::uint64_t(lowestBit(w));
    for (int down = level - 1; down >= 0; --down) at = (at << 6) | std::uint64_t(lowestBit(box[kBoxLevelStart[down] + at]));
    next = at;
    return true;
  }
  return false;
}

// The entry for `key`, inserted with count 0 when absent; one walk of the tree.
// Only for maps whose keys are totally ordered (no NaN in any key).
Map::iterator findOrInsert(Map &map, const QList<double> &key) {
  auto it = map.lowerBound(key);
  if (it != map.end() && !(key < it.key())) return it;
  return map.insert(it, key, 0);
}

// One more, stopping at the top as soundmap::saturatingAdd does: the per-triple path, kept to
// one comparison.
inline int bumped(int count) { return count != INT_MAX ? count + 1 : count; }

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
  cells.swap(other.cells);
  std::swap(mask, other.mask);
  std::swap(shift, other.shift);
  std::swap(used, other.used);
  others.swap(other.others);
  box.swap(other.box);
  std::swap(valid, other.valid);
  std::swap(nanKeys, other.nanKeys);
}

void SoundMap::TripleIndex::reset(std::uint64_t capacity) {
  cells.reset(new Slot[capacity]());
  mask = capacity - 1;
  shift = 64;
  for (std::uint64_t c = capacity; c > 1; c >>= 1) --shift;
  used = 0;
}

void SoundMap::TripleIndex::drop() {
  cells.reset();
  box.reset();
  mask = 0;
  shift = 64;
  used = 0;
}

inline SoundMap::TripleIndex::Slot *SoundMap::TripleIndex::find(std::uint64_t key) const {
  for (std::uint64_t i = slotOf(key, shift);; i = (i + 1) & mask) {
    Slot &slot = cells[i];
    if (slot.key == key) return &slot;
    if (slot.key == 0) return nullptr;
  }
}

SoundMap::TripleIndex::Slot *SoundMap::TripleIndex::add(std::uint64_t key, Entry entry) {
  // Grown at 70 % load: short probe runs, about 34 to 69 bytes per entry.
  if ((used + 1) * 10 > (mask + 1) * 7) {
    std::unique_ptr<Slot[]> old(std::move(cells));
    const std::uint64_t oldCapacity = mask + 1, oldUsed = used;
    reset(oldCapacity * 2);
    for (std::uint64_t j = 0; j < oldCapacity; ++j) {
      if (old[j].key == 0) continue;
      std::uint64_t i = slotOf(old[j].key, shift);
      while (cells[i].key != 0) i = (i + 1) & mask;
      cells[i] = old[j];
    }
    used = oldUsed;
  }
  std::uint64_t i = slotOf(key, shift);
  while (cells[i].key != 0) i = (i + 1) & mask;
  Slot &slot = cells[i];
  slot.key = key;
  slot.count = entry.value();
  slot.zeros = negativeZeros(entry.key());
  slot.entry = entry;
  ++used;
  if (inBox(key)) {
    if (!box) box.reset(new std::uint64_t[kBoxWords]());
    markInBox(box.get(), boxIndex(key));
  }
  return &slot;
}

// ---- counting ------------------------------------------------------------------

// Makes the table describe `counts` and leaves `counts` unshared with `seen`,
// so counting writes into it without copying.
void SoundMap::attachIndex() {
  const bool same = index_.valid && index_.seen.isSharedWith(counts);
  index_.seen = Map();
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
  index_.box.reset();
  index_.others.clear();
  index_.nanKeys = false;
  index_.valid = true;
  for (auto it = counts.begin(), end = counts.end(); it != end; ++it) {
    if (hasNaN(it.key())) {
      // A NaN compares neither less nor greater than anything, so the map's
      // own lookup decides what such a key matches; only the map may answer.
      index_.nanKeys = true;
      index_.drop();
      index_.others.clear();
      return;
    }
    std::uint64_t packed;
    if (packedKey(it.key(), packed))
      index_.add(packed, it);
    else
      index_.others.push_back(it);
  }
}

// Inserts a packable triple that the table does not know yet, with count 0.
// Walking the tree from its root costs a cache miss or two per level once the
// map outgrows the caches. Within the box the next known key is found from its
// presence bits instead; the map inserts right before such a hint without a
// walk. A key outside the box may still lie in between: the map checks the
// hint and walks when it is wrong.
SoundMap::Entry SoundMap::insertNew(std::uint64_t packed, const QList<double> &key) {
  std::uint64_t after;
  if (index_.box && inBox(packed) && nextInBox(index_.box.get(), boxIndex(packed), after))
    if (const TripleIndex::Slot *slot = index_.find(boxKey(after))) return counts.insert(slot->entry, key, 0);
  return findOrInsert(counts, key);
}

void SoundMap::addBuffer(double *buffer, int n) {
  if (!buffer || n < 4) return;
  if (batch_.on && !index_.nanKeys)
    countInBatch(buffer, n);
  else
    countDirect(buffer, n);
}

void SoundMap::countDirect(double *buffer, int n) {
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
      TripleIndex::Slot *slot = index_.find(packed);
      if (!slot) slot = index_.add(packed, insertNew(packed, tripleKey(buffer + i)));
      slot->count = bumped(slot->count);
      *slot->entry = slot->count;
      continue;
    }
    const QList<double> key = tripleKey(buffer + i);
    if (!index_.nanKeys && !hasNaN(key)) {
      const int before = counts.size();
      const Entry entry = findOrInsert(counts, key);
      if (counts.size() != before) index_.others.push_back(entry);
      *entry = bumped(*entry);
      continue;
    }
    // From the first NaN key on, every triple takes the map's own lookup, so
    // the counts stay exactly what that lookup makes of such keys.
    index_.nanKeys = true;
    index_.drop();
    index_.others.clear();
    int &count = counts[key];
    count = bumped(count);
  }
  index_.seen = counts;
}

// ---- colouring -------------------------------------------------------------------

namespace {

// One entry on its way into order and points. Packed keys carry their packed
// number and negative zeros; other keys are read from the entry itself.
struct Rec {
  std::uint64_t code; // packed triple, or 0 for a key that does not pack
  int count;
  unsigned zeros;
  Map::iterator entry;
};

// The key of a packed record, exactly as stored in the map.
void appendPackedKey(QList<double> &point, const Rec &r) {
  for (int field = 2; field >= 0; --field)
    point.append((r.zeros >> field) & 1u ? -0.0 : codeValue((r.code >> (field * kCoordBits)) & kCoordMask));
}

// Grows a container of records to n value-initialised elements a run at a time, asking stopNow
// between runs: touching the hundred-odd megabytes of a noise map's records for the first time
// takes tens of milliseconds, too long for a dropped build to wait. False when told to stop.
template <typename Container> bool growTo(Container &c, std::size_t n, const SoundMap::StopNow &stopNow) {
  const std::size_t run = std::size_t(1) << 18;
  c.reserve(static_cast<decltype(c.size())>(n));
  while (static_cast<std::size_t>(c.size()) < n) {
    if (stopNow && stopNow()) return false;
    c.resize(static_cast<decltype(c.size())>(std::min(n, static_cast<std::size_t>(c.size()) + run)));
  }
  return true;
}

// Highest count first, keeping the given order within one count: a stable
// counting sort on how far each count lies below the top one. When the counts
// span a modest range (the usual case: a few dozen values) that is one pass;
// otherwise two, by the low and then the high 16 bits of that distance. Every
// pass asks stopNow between runs of records, so that a dropped build of
// millions of points lets go in a few milliseconds however its counts lie.
bool sortByCount(std::vector<Rec> &recs, int top, int bottom, const SoundMap::StopNow &stopNow) {
  auto below = [top](const Rec &r) { return std::uint64_t(std::int64_t(top) - r.count); };
  auto stopped = [&stopNow](std::size_t i) { return stopNow && (i & 65535) == 65535 && stopNow(); };
  std::vector<Rec> sorted;
  auto pass = [&](std::size_t buckets, auto digit) {
    std::vector<std::size_t> next(buckets + 1, 0);
    for (std::size_t i = 0; i < recs.size(); ++i) {
      if (stopped(i)) return false;
      ++next[digit(recs[i]) + 1];
    }
    for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    if (!growTo(sorted, recs.size(), stopNow)) return false;
    for (std::size_t i = 0; i < recs.size(); ++i) {
      if (stopped(i)) return false;
      sorted[next[digit(recs[i])]++] = recs[i];
    }
    recs.swap(sorted);
    return true;
  };
  const std::uint64_t span = std::uint64_t(std::int64_t(top) - bottom) + 1;
  if (span <= 2 * std::uint64_t(recs.size()) + 1024) return pass(std::size_t(span), below);
  return pass(std::size_t(1) << 16, [&below](const Rec &r) { return std::size_t(below(r) & 0xFFFF); }) &&
         pass(std::size_t(1) << 16, [&below](const Rec &r) { return std::size_t(below(r) >> 16); });
}

} // namespace

void SoundMap::genColor() { genColor(StopNow()); }

bool SoundMap::genColor(const StopNow &stopNow) {
  if (!endBatch(stopNow)) return false;
  // The table is only needed while counting: take it out, so that it is freed
  // once read and no shallow copy of the map is left behind.
  const bool same = index_.valid && index_.seen.isSharedWith(counts);
  TripleIndex index(std::move(index_));
  index.seen = Map();
  order.clear();
  points.clear();
  const int n = counts.size();
  if (n == 0) {
    maxCount = 0;
    return true;
  }

  // Every entry: from the table when it still describes `counts`, in one
  // sweep over contiguous memory (in the table's order: equal counts may come
  // out in any order), otherwise by walking the tree (key order).
  std::vector<Rec> recs;
  recs.reserve(n);
  if (same && counts.isDetached() && !index.nanKeys && index.used + index.others.size() == std::uint64_t(n)) {
    for (std::uint64_t i = 0; i <= index.mask; ++i) {
      if (stopNow && (i & 65535) == 65535 && stopNow()) return false;
      const TripleIndex::Slot &s = index.cells[i];
      if (s.key != 0) recs.push_back({s.key, s.count, s.zeros, s.entry});
    }
    index.drop();
    for (const Entry &e : index.others) recs.push_back({0, e.value(), 0, e});
  } else {
    // Keys that pack are read once here, never again.
    int k = 0;
    for (auto it = counts.begin(), end = counts.end(); it != end; ++it) {
      if (stopNow && (++k & 4095) == 0 && stopNow()) return false;
      std::uint64_t packed;
      if (packedKey(it.key(), packed))
        recs.push_back({packed, it.value(), negativeZeros(it.key()), it});
      else
        recs.push_back({0, it.value(), 0, it});
    }
  }
  int top = INT_MIN, bottom = INT_MAX;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (stopNow && (i & 65535) == 65535 && stopNow()) return false;
    top = std::max(top, recs[i].count);
    bottom = std::min(bottom, recs[i].count);
  }
  maxCount = top;
  if (stopNow && stopNow()) return false;
  if (!sortByCount(recs, top, bottom, stopNow)) return false;

  // Counts from addBuffer are at least 1; a map filled by hand with counts of
  // 0 or less gets red rather than a division by zero.
  auto colourOf = [this](int count) -> double {
    const float t = maxCount != 0 ? float(count) / float(maxCount) : 0.0f;
    return ColorScaleRGB(0xFF0000, 0x00FFFF, t);
  };
  if (!growTo(order, std::size_t(n), stopNow) || !growTo(points, std::size_t(n), stopNow)) return false;
  Entry *orderOut = order.data();
  QList<double> *pointsOut = points.data();
  int colourCount = recs[0].count;
  double colour = colourOf(colourCount);
  for (int i = 0; i < n; ++i) {
    if (stopNow && (i & 4095) == 4095 && stopNow()) return false;
    const Rec &r = recs[i];
    if (r.count != colourCount) {
      colourCount = r.count;
      colour = colourOf(r.count);
    }
    QList<double> &point = pointsOut[i];
    if (r.code != 0) {
      point.reserve(4);
      appendPackedKey(point, r);
    } else {
      const QList<double> &key = r.entry.key();
      point.reserve(key.size() + 1);
      for (double v : key) point.append(v);
    }
    point.append(colour);
    orderOut[i] = r.entry;
  }
  return true;
}
