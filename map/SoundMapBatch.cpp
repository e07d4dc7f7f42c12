// Counting a whole recording at once (SoundMap::beginBatch, see SoundMap.h).
//
// Placing each new triple in `counts` as it turns up costs a walk among
// nodes scattered over the whole heap: for noise, with millions of distinct
// triples, a few microseconds per new triple, nearly all of it cache and TLB
// misses. A batch instead counts the triples of the nominal range in a flat
// table indexed by the triple itself, the box, and builds the map's nodes
// afterwards in one pass in key order. Node after node then goes to the
// beginning of the map (an insert without any search), and the nodes lie in
// memory in key order, so genColor's walk and the map's release read memory
// in sequence.
#include "SoundMap.h"
#include "SoundMapMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

using Map = QMap<QList<double>, int>;

// The box (SoundMapMath.h): its index g = (x + 128) << 16 | (y + 128) << 8 |
// (z + 128) runs in the map's key order (x first, then y, then z).
using soundmap::kBoxHalf;
const std::uint32_t kBoxSize = std::uint32_t(1) << 24;
const std::uint32_t kBoxWords = kBoxSize / 64;

// The box coordinate of one sample, its hundredths plus 128, or -1 outside
// the box (NaN and infinities too). The hundredths are rounded as rint rounds,
// to nearest in the current rounding mode, exactly like the map's keys.
inline int boxCoord(double v) {
  const double s = v * 100.0;
  if (!(s > -1000.0 && s < 1000.0)) return -1;
  const std::int64_t k = soundmap::nearestInteger(s);
  if (k < -kBoxHalf || k >= kBoxHalf) return -1;
  return static_cast<int>(k) + kBoxHalf;
}

// The key value of a box coordinate: rint(v * 100) / 100 of its samples.
inline double boxValue(std::uint32_t c) { return static_cast<double>(static_cast<int>(c) - kBoxHalf) / 100.0; }


} // namespace

// ---- Batch -------------------------------------------------------------------

void SoundMap::Batch::FreeMemory::operator()(void *p) const { std::free(p); }

SoundMap::Batch &SoundMap::Batch::operator=(const Batch &other) {
  if (this != &other) {
    release();
    on = false;
  }
  return *this;
}

SoundMap::Batch &SoundMap::Batch::operator=(Batch &&other) noexcept {
  Batch moved(std::move(other));
  swap(moved);
  return *this;
}

void SoundMap::Batch::swap(Batch &other) noexcept {
  std::swap(on, other.on);
  std::swap(distinct, other.distinct);
  tally.swap(other.tally);
  present.swap(other.present);
  minusZeros.swap(other.minusZeros);
}

void SoundMap::Batch::release() {
  distinct = 0;
  tally.reset();
  present.reset();
  std::vector<std::pair<std::uint32_t, unsigned> >().swap(minusZeros);
}

// ---- the batch ------------------------------------------------------------------

void SoundMap::beginBatch() { batch_.on = true; }

void SoundMap::endBatch() { endBatch(StopNow()); }

bool SoundMap::endBatch(const StopNow &stopNow) {
  if (batch_.distinct != 0 && countsAsLeft() && !putBatchIntoCounts(stopNow)) return false;
  batch_.release();
  batch_.on = false;
  return true;
}

// `counts` is still the very data the last addBuffer call left.
bool SoundMap::countsAsLeft() const { return index_.valid && index_.seen.isSharedWith(counts); }

void SoundMap::countInBatch(double *buffer, int n) {
  // What was kept aside belongs to the counts it was counted on.
  if (batch_.distinct != 0 && !countsAsLeft()) batch_.release();
  if (!batch_.tally) {
    // Calloc'd: the pages of triples that never occur are never touched.
    batch_.tally.reset(static_cast<int *>(std::calloc(kBoxSize, sizeof(int))));
    batch_.present.reset(static_cast<std::uint64_t *>(std::calloc(kBoxWords, sizeof(std::uint64_t))));
    if (!batch_.tally || !batch_.present) {
      // No room for the table: count the plain way.
      batch_.release();
      batch_.on = false;
      countDirect(buffer, n);
      return;
    }
  }
  attachIndex();
  // The table stays attached through the triples counted the usual way below: each such call
  // finds `counts` as the last one left it, never rebuilding the table.
  index_.seen = counts;

  int *const tally = batch_.tally.get();
  std::uint64_t *const present = batch_.present.get();
  // `g` rolls along the buffer like the packed triple of countDirect;
  // `lastOut` is the last sample outside the box.
  std::uint32_t g = 0;
  int lastOut = -1;
  for (int j = 0; j < 2; ++j) {
    const int c = boxCoord(buffer[j]);
    if (c < 0) lastOut = j;
    g = (g << 8) | static_cast<std::uint32_t>(c & 0xFF);
  }
  const int triples = n - 3;
  // Triples outside the box go the usual way, a run of them in one call.
  int run = -1; // first triple of such a run not counted yet
  for (int i = 0; i < triples; ++i) {
    const int c = boxCoord(buffer[i + 2]);
    if (c < 0) lastOut = i + 2;
    g = ((g << 8) | static_cast<std::uint32_t>(c & 0xFF)) & (kBoxSize - 1);
    if (lastOut < i) {
      if (run >= 0) {
        countDirect(buffer + run, i - run + 3);
        run = -1;
      }
      int &count = tally[g];
      if (count != 0) {
        if (count != INT_MAX) ++count;
        continue;
      }
      count = 1;
      present[g >> 6] |= std::uint64_t(1) << (g & 63);
      ++batch_.distinct;
      // A key keeps the signs of its first occurrence: -0.004 makes -0.0.
      unsigned zeros = 0;
      for (int field = 2; field >= 0; --field) {
        const bool minusZero = ((g >> (8 * field)) & 0xFF) == std::uint32_t(kBoxHalf) &&
                               std::signbit(std::rint(buffer[i + 2 - field] * 100.0) / 100.0);
        zeros = (zeros << 1) | (minusZero ? 1u : 0u);
      }
      if (zeros != 0) batch_.minusZeros.emplace_back(g, zeros);
      continue;
    }
    // A key with a NaN goes where the map's own lookup puts it, which depends on what the map
    // holds: what came before goes in first, and the rest is counted the usual way.
    if (std::isnan(buffer[i]) || std::isnan(buffer[i + 1]) || std::isnan(buffer[i + 2])) {
      if (run >= 0) countDirect(buffer + run, i - run + 3);
      putBatchIntoCounts(StopNow());
      countDirect(buffer + i, n - i);
      return;
    }
    if (run < 0) run = i;
  }
  if (run >= 0) countDirect(buffer + run, triples - run + 3);
  index_.seen = counts;
}

// Puts what was kept aside into `counts`, from the highest key down: each new
// key goes right before the entry of the key above it, which for a map that
// was empty is always the map's first entry.
bool SoundMap::putBatchIntoCounts(const StopNow &stopNow) {
  Batch &b = batch_;
  if (b.distinct == 0) {
    b.release();
    return true;
  }
  // The table of packed triples knows none of the new entries: it goes, and
  // is built again from `counts` if counting goes on.
  index_.seen = Map();
  index_.valid = false;
  index_.drop();
  index_.others.clear();

  std::sort(b.minusZeros.begin(), b.minusZeros.end());
  auto zero = b.minusZeros.crbegin();
  const auto noZero = b.minusZeros.crend();
  const int *const tally = b.tally.get();
  Map::iterator at = counts.end(); // the lowest entry at or above the key in hand
  for (std::uint32_t w = kBoxWords; w-- > 0;) {
    // Every 1024 words, at most 65536 new entries apart.
    if (stopNow && (w & 1023) == 0 && stopNow()) return false;
    std::uint64_t bits = b.present[w];
    while (bits != 0) {
      const int top = 63 - __builtin_clzll(bits);
      bits &= ~(std::uint64_t(1) << top);
      const std::uint32_t g = w * 64 + std::uint32_t(top);
      unsigned zeros = 0;
      while (zero != noZero && zero->first > g) ++zero;
      if (zero != noZero && zero->first == g) zeros = (zero++)->second;
      QList<double> key;
      key.reserve(3);
      for (int field = 2; field >= 0; --field)
        key.append((zeros >> field) & 1u ? -0.0 : boxValue((g >> (8 * field)) & 0xFF));

      while (at != counts.begin()) {
        const Map::iterator before = std::prev(at);
        if (before.key() < key) break;
        at = before;
      }
      if (at != counts.end() && !(key < at.key())) {
        at.value() = soundmap::saturatingAdd(at.value(), tally[g]);
        continue;
      }
      at = counts.insert(at, key, tally[g]);
    }
  }
  b.release();
  return true;
}
