// The recurrence map: every run of three consecutive samples of one channel,
// each rounded to two decimals, is a point (x, y, z). SoundMap counts the
// distinct points, orders them by count (highest first) and colours each from
// red (rare) to cyan (as frequent as the most frequent point).
//
// A plain value class, not thread-safe: one thread at a time. The map builder's worker builds
// a map and hands it over whole to the GUI thread, which draws it; its data are shared between
// copies (Qt's implicit sharing), so a map handed over is not copied.
// The four public members are read and written by the window and the graph
// widget directly:
//   counts    rounded triple -> how often it was seen (at least 1), current
//             after every addBuffer call; its owner may empty it at any time
//             (clear, assign another map, or copy the whole SoundMap).
//   order     after genColor: an iterator per entry of counts, highest count
//             first. Meaningful only until counts next changes.
//   maxCount  after genColor: the highest count (0 when counts was empty).
//   points    after genColor: x, y, z and the colour 0xRRGGBB as a double, one
//             per entry of counts, in the order of `order`.
// Copies share their containers' data until one side changes them.
//
// Counting keeps a private table beside `counts` (see TripleIndex) and, from
// one addBuffer call to the next, a shallow copy of `counts` that proves the
// table still fits it. Emptying `counts` between calls costs nothing extra;
// any non-const use of `counts` between calls (even a non-const find or
// begin) detaches it from that copy, i.e. copies it once, and the next call
// rebuilds the table. genColor frees the table. A NaN sample makes keys that
// compare neither less nor greater than anything in their place; such keys
// are counted exactly as the map's own lookup files them.
#pragma once

#include <QList>
#include <QMap>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SoundMap {
public:
  QMap<QList<double>, int> counts;
  QVector<QMap<QList<double>, int>::iterator> order;
  int maxCount = 0;
  QVector<QList<double> > points;

  // Counts the n - 3 triples starting at buffer[0 .. n-4] of one channel's
  // samples; each is rint(v * 100) / 100 per coordinate, ties to even. The last
  // triple of the buffer and triples across calls are not counted; n < 4 (or a
  // null buffer) counts nothing. A count stops at INT_MAX rather than wrap.
  void addBuffer(double *buffer, int n);

  // Rebuilds order, maxCount and points from counts, highest count first.
  // Entries with equal counts share one colour, ColorScaleRGB(0xFF0000,
  // 0x00FFFF, count / maxCount) with the division in single precision, and
  // come out in no particular order among themselves.
  void genColor();

  // Counting a whole recording that nobody reads before it is coloured, as
  // the window and trivorn-info do: after beginBatch(), addBuffer keeps the
  // triples whose hundredths all lie within -128 .. 127 (every sample rounds
  // to -1.28 .. 1.27) aside in a flat table, one count per possible triple,
  // instead of placing each new one in `counts`; endBatch(), or genColor(),
  // which ends a batch first, puts them into `counts` in one pass in key
  // order. Until then `counts` lacks them (other triples still go straight
  // in). The result is the same map, built several times faster for
  // recordings with millions of distinct triples, whose nodes then also lie
  // in key order in memory, which makes walking and freeing the map cheap.
  //
  // The owner leaves `counts` alone during a batch: if it changes it anyway
  // (even a non-const begin or find, see above), what was kept aside is
  // dropped with the contents it was counted on. A copy made during a batch
  // holds `counts` as they stand and is not batching. A key with a NaN ends
  // the keeping aside for the rest of the batch: what was kept goes in
  // first, then every triple takes the map's own lookup as usual.
  void beginBatch();
  void endBatch();

  // For a map built on a worker that may be told to drop it: the same two long steps, asking
  // stopNow() every few thousand entries. Once it says true the step ends early and returns
  // false, leaving a map that is only fit to be thrown away. True when the step was completed.
  using StopNow = std::function<bool()>;
  bool endBatch(const StopNow &stopNow);
  bool genColor(const StopNow &stopNow);

private:
  using Entry = QMap<QList<double>, int>::iterator;

  // Finds the entry of an already counted triple without building its key
  // list or walking the tree: an open-addressing table from the triple's
  // packed hundredths to the entry and a copy of its count. genColor reads the
  // entries from this table in one sequential sweep instead of walking the
  // tree node by node.
  //
  // It is only trusted while `counts` is provably the very data it was built
  // against: between calls it keeps a shallow copy of `counts` (`seen`), so
  // any change by the owner (clear, assignment, a write to a key or count, a
  // copy written to on either side) leaves `counts` no longer sharing with
  // `seen`, and the next call rebuilds the table from `counts`. A copied
  // SoundMap starts without a table and builds its own when next used.
  class TripleIndex {
  public:
    TripleIndex() = default;
    TripleIndex(const TripleIndex &) {}
    TripleIndex &operator=(const TripleIndex &other);
    TripleIndex(TripleIndex &&other) noexcept { swap(other); }
    TripleIndex &operator=(TripleIndex &&other) noexcept;
    ~TripleIndex() = default;

    struct Slot {
      std::uint64_t key; // packed triple; 0 marks a free slot (never a triple)
      int count;         // always equal to the entry's count
      unsigned zeros;    // bit 2: x is -0.0, bit 1: y, bit 0: z
      Entry entry;
    };

    void swap(TripleIndex &other) noexcept;
    void reset(std::uint64_t capacity); // empty table of that many slots (a power of two)
    void drop();                        // no table at all
    Slot *find(std::uint64_t key) const;
    Slot *add(std::uint64_t key, Entry entry); // key must not be in the table yet

    QMap<QList<double>, int> seen;
    std::unique_ptr<Slot[]> cells; // not "slots": that word is a Qt macro
    std::uint64_t mask = 0; // capacity - 1
    int shift = 64;         // 64 - log2(capacity)
    std::uint64_t used = 0;
    std::vector<Entry> others; // entries whose keys do not pack (infinities, huge values)
    // Which keys within +-1.28 are present, one bit each in key order, with
    // three levels of summary bits: finds the next key after a new one.
    std::unique_ptr<std::uint64_t[]> box;
    bool valid = false;        // the table describes `seen`
    bool nanKeys = false;      // counts holds a key with a NaN: no table, map only
  };

  // What a batch keeps aside: a count for every triple of the box, a bit
  // per triple telling which are present, and the box indexes of the triples
  // whose first occurrence had a -0.0 coordinate (with Slot::zeros' bits).
  class Batch {
  public:
    Batch() = default;
    Batch(const Batch &) {}
    Batch &operator=(const Batch &other);
    Batch(Batch &&other) noexcept { swap(other); }
    Batch &operator=(Batch &&other) noexcept;
    ~Batch() = default;

    void swap(Batch &other) noexcept;
    void release(); // forgets what is kept aside; `on` stays

    struct FreeMemory {
      void operator()(void *p) const;
    };
    bool on = false;
    std::uint64_t distinct = 0;
    std::unique_ptr<int[], FreeMemory> tally;             // 2^24 counts
    std::unique_ptr<std::uint64_t[], FreeMemory> present; // 2^24 bits
    std::vector<std::pair<std::uint32_t, unsigned> > minusZeros;
  };

  void countDirect(double *buffer, int n);
  void countInBatch(double *buffer, int n);
  bool putBatchIntoCounts(const StopNow &stopNow);
  bool countsAsLeft() const;

  void attachIndex();
  void rebuildIndex();
  Entry insertNew(std::uint64_t packed, const QList<double> &key);

  TripleIndex index_;
  Batch batch_;
};
