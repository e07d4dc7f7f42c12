// SoundMap: rounding, triples per block, ordering and colours, the owner
// emptying or sharing `counts` between fills, values that cannot be packed, and
// whole generated recordings checked against the plain QMap way of counting.
#include "SoundMap.h"

#include "map_expect.h"
#include "map_reference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using mapref::Counts;
using namespace mapexpect;

// Quiet NaN compares unequal to everything, itself included.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Takes the samples by value so a braced list can be passed; each call is one block, and no triple
// spans two calls.
void add(SoundMap &map, std::vector<double> samples) { map.addBuffer(samples.data(), int(samples.size())); }

// ---- rounding -----------------------------------------------------------------

TEST(SoundMapRounding, HundredthsTiesToEven) {
  const struct {
    double sample, stored;
  } cases[] = {
      {0.125, 0.12},   {0.375, 0.38},    {-0.125, -0.12}, {0.996, 1.0},  {0.994, 0.99},
      {-0.004, -0.0},  {0.004, 0.0},     {0.005, 0.0},    {-1.0, -1.0},  {0.999, 1.0},
      {300.0, 300.0},  {-256.0, -256.0}, {1e6, 1e6},      {12345.678, 12345.68},
      {10485.75, 10485.75}, {10485.765, 10485.76}, {-10485.76, -10485.76},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "sample " << c.sample);
    SoundMap map;
    // A block of n samples gives n - 3 triples, so exactly one key (c.sample three times) is
    // counted; the 7.0 only pads the block.
    add(map, {c.sample, c.sample, c.sample, 7.0});
    ASSERT_EQ(map.counts.size(), 1);
    const QList<double> k = map.counts.firstKey();
    ASSERT_EQ(k.size(), 3);
    for (double v : k) {
      // The expected values fit scaling by 100 and rounding ties to even: 0.125 gives 12.5, stored
      // as 0.12; 0.375 gives 37.5, stored as 0.38; 0.005 gives 0.5, stored as 0.0.
      EXPECT_EQ(v, c.stored);
      // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign is checked on its own: -0.004 must keep
      // its minus.
      EXPECT_EQ(std::signbit(v), std::signbit(c.stored));
    }
  }
}

TEST(SoundMapRounding, MinusZeroIsZeroAndTheFirstSignStays) {
  const struct {
    double first, second;
    bool negative;
  } cases[] = {{-0.004, 0.001, true}, {0.001, -0.004, false}, {-0.0, 0.0, true}, {0.0, -0.0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    SoundMap map;
    // Both blocks give the triple (first or second, 0.25, 0.5); after rounding the first value is
    // a zero of either sign, so both land on one key counted twice.
    add(map, {c.first, 0.25, 0.5, 9.0});
    add(map, {c.second, 0.25, 0.5, 9.0});
    ASSERT_EQ(map.counts.size(), 1);
    EXPECT_EQ(map.counts.first(), 2);
    // The key keeps the sign of the zero seen first; the second occurrence only adds to its count.
    EXPECT_EQ(std::signbit(map.counts.firstKey()[0]), c.negative);
    // A lookup with +0.0 still finds the key, as -0.0 == 0.0.
    EXPECT_EQ(map.counts.value(key(0.0, 0.25, 0.5)), 2);
  }
}

// ---- triples per block ------------------------------------------------------

TEST(SoundMapBlocks, TriplesPerCall) {
  const struct {
    int n, triples;
  } cases[] = {{-5, 0}, {0, 0}, {1, 0}, {3, 0}, {4, 1}, {5, 2}, {256, 253}, {1000, 997}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "n = " << c.n);
    // One sample more than n, so data() points at real storage even when n is zero or negative.
    std::vector<double> samples(std::max(c.n, 0) + 1);
    // (i * 37) % 101 spreads values over -0.5 .. 0.5 in hundredths, e.g. i = 3 gives 111 % 101 =
    // 10, so -0.4.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = ((i * 37) % 101) / 100.0 - 0.5;
    SoundMap map;
    map.addBuffer(samples.data(), c.n);
    int total = 0;
    // Summing the counts of all keys gives the number of triples counted, whether or not keys
    // repeat.
    for (int v : map.counts) total += v;
    EXPECT_EQ(total, c.triples);
    Counts reference;
    mapref::addBuffer(reference, samples.data(), c.n);
    expectSameCounts(map.counts, reference);
  }
}

TEST(SoundMapBlocks, FourSamplesCountTheFirstThreeOnly) {
  SoundMap map;
  add(map, {0.1, 0.2, 0.3, 0.4});
  ASSERT_EQ(map.counts.size(), 1);
  // Only (0.1, 0.2, 0.3): a triple starting at the second sample would need a sample past the end.
  EXPECT_EQ(map.counts.value(key(0.1, 0.2, 0.3)), 1);
}

TEST(SoundMapBlocks, NoTripleAcrossCallsAndNullBuffer) {
  SoundMap map;
  add(map, {0.1, 0.2, 0.3, 0.4});
  add(map, {0.5, 0.6, 0.7, 0.8});
  // A null buffer adds nothing whatever n says, so only the two counts from the calls above
  // remain.
  map.addBuffer(nullptr, 256);
  EXPECT_EQ(map.counts.size(), 2);
  // These two would be triples across the boundary of the two calls.
  EXPECT_FALSE(map.counts.contains(key(0.3, 0.4, 0.5)));
  EXPECT_FALSE(map.counts.contains(key(0.4, 0.5, 0.6)));
  EXPECT_EQ(map.counts.value(key(0.5, 0.6, 0.7)), 1);
}

// ---- ordering and colours -----------------------------------------------------

TEST(SoundMapColours, CountsFourToOne) {
  SoundMap map;
  // n equal samples give n - 3 equal triples.
  add(map, std::vector<double>(5, 0.2));  // count 2
  add(map, std::vector<double>(7, -0.4)); // count 4
  add(map, std::vector<double>(4, 0.9));  // count 1
  add(map, std::vector<double>(6, 0.0));  // count 3
  // genColor fills maxCount, order and points from counts, highest count first.
  map.genColor();
  EXPECT_EQ(map.maxCount, 4);
  const struct {
    double v;
    int count;
    unsigned int colour;
  } expected[] = {{-0.4, 4, 0x00FFFF}, {0.0, 3, 0x40BFBF}, {0.2, 2, 0x808080}, {0.9, 1, 0xBF4040}};
  ASSERT_EQ(map.points.size(), 4);
  ASSERT_EQ(map.order.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QList<double> &p = map.points[i];
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[0], expected[i].v);
    EXPECT_EQ(p[1], expected[i].v);
    EXPECT_EQ(p[2], expected[i].v);
    // The colour is packed into the fourth value of each point, as a double.
    EXPECT_EQ(static_cast<unsigned int>(p[3]), expected[i].colour);
    EXPECT_EQ(map.order[i].value(), expected[i].count);
    EXPECT_TRUE(mapref::sameList(map.order[i].key(), key(expected[i].v, expected[i].v, expected[i].v)));
  }
}

TEST(SoundMapColours, EdgeCases) {
  const struct {
    const char *name;
    std::function<void(SoundMap &)> fill;
    int maxCount;
    unsigned int firstColour, lastColour;
    int points;
  } cases[] = {
      {"constant signal", [](SoundMap &m) { add(m, std::vector<double>(256, 0.3)); }, 253, 0x00FFFF, 0x00FFFF, 1},
      {"every triple once",
       [](SoundMap &m) {
         std::vector<double> s(256);
         // (i - 128) / 100 is a different hundredth for each i, so all 253 triples are distinct
         // and each counted once.
         for (int i = 0; i < 256; ++i) s[i] = (i - 128) / 100.0;
         add(m, s);
       },
       1, 0x00FFFF, 0x00FFFF, 253},
      {"several share the highest count",
       [](SoundMap &m) {
         add(m, std::vector<double>(6, 0.1));
         add(m, std::vector<double>(6, 0.2));
         // Six samples give count 3 for each of the first two keys, four give count 1 for the
         // third: max 3, and the last colour 0xAA5555 is red 170 with green and blue 85.
         add(m, std::vector<double>(4, 0.3));
       },
       3, 0x00FFFF, 0xAA5555, 3},
      {"seen once out of a thousand",
       [](SoundMap &m) {
         // 1003 samples give count 1000; the single 0.6 triple, at 1 of 1000, comes out pure red.
         add(m, std::vector<double>(1003, 0.5));
         add(m, std::vector<double>(4, 0.6));
       },
       1000, 0x00FFFF, 0xFF0000, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SoundMap map;
    c.fill(map);
    map.genColor();
    EXPECT_EQ(map.maxCount, c.maxCount);
    ASSERT_EQ(map.points.size(), c.points);
    EXPECT_EQ(static_cast<unsigned int>(map.points.first()[3]), c.firstColour);
    EXPECT_EQ(static_cast<unsigned int>(map.points.last()[3]), c.lastColour);
    // Only this case has a middle point, and it shares the top count and so the top colour.
    if (std::string(c.name) == "several share the highest count") {
      EXPECT_EQ(static_cast<unsigned int>(map.points[1][3]), 0x00FFFFu);
    }
  }
}

TEST(SoundMapColours, EmptyMapGivesNothing) {
  SoundMap map;
  map.genColor();
  // With no counts genColor leaves order and points empty.
  EXPECT_TRUE(map.order.isEmpty());
  EXPECT_TRUE(map.points.isEmpty());
  add(map, {0.1, 0.1, 0.1, 0.1});
  map.genColor();
  EXPECT_EQ(map.points.size(), 1);
  map.counts.clear();
  // Clearing counts after a colouring must also drop the points made from them.
  map.genColor();
  EXPECT_TRUE(map.order.isEmpty());
  EXPECT_TRUE(map.points.isEmpty());
}

TEST(SoundMapColours, CountsSetByHandAreSortedToo) {
  // Counts far apart (no bucket per count) and counts of 0 or less never
  // divide by zero.
  SoundMap map;
  map.counts[key(0.1, 0.1, 0.1)] = INT_MAX;
  map.counts[key(0.2, 0.2, 0.2)] = 1;
  // A negative count must sort below every positive one.
  map.counts[key(0.3, 0.3, 0.3)] = -5;
  map.counts[key(0.4, 0.4, 0.4)] = INT_MAX / 2;
  map.genColor();
  ASSERT_EQ(map.order.size(), 4);
  EXPECT_EQ(map.maxCount, INT_MAX);
  EXPECT_EQ(map.order[0].value(), INT_MAX);
  EXPECT_EQ(map.order[1].value(), INT_MAX / 2);
  EXPECT_EQ(map.order[2].value(), 1);
  EXPECT_EQ(map.order[3].value(), -5);
  // The -5 count against a maximum of INT_MAX comes out pure red.
  EXPECT_EQ(static_cast<unsigned int>(map.points[3][3]), 0xFF0000u);

  SoundMap zero;
  zero.counts[key(0.1, 0.1, 0.1)] = 0;
  zero.counts[key(0.2, 0.2, 0.2)] = -1;
  zero.genColor();
  // All counts at or below zero: maxCount is 0 and the first point still comes out pure red.
  EXPECT_EQ(zero.maxCount, 0);
  EXPECT_EQ(static_cast<unsigned int>(zero.points[0][3]), 0xFF0000u);
}

// ---- the owner changing counts between fills ------------------------------------

// The same steps on a SoundMap and on a plain QMap counted the plain way; after
// every step their counts must agree.
struct Step {
  const char *name;
  // Applies one change to the map and the same change to the reference.
  std::function<void(SoundMap &, Counts &)> run;
};

std::vector<double> block(unsigned seed, int n = 256) {
  std::mt19937 rng(seed);
  // -12 .. 12 over 40 gives 25 values from -0.3 to 0.3 in steps of 0.025, so 256 samples repeat
  // triples often.
  std::uniform_int_distribution<int> u(-12, 12); // few distinct values: many repeats
  std::vector<double> s(n);
  for (double &v : s) v = u(rng) / 40.0;
  return s;
}

// Feeds the seeded block to the map and counts the same block the plain way into ref.
void fill(SoundMap &map, Counts &ref, unsigned seed) {
  std::vector<double> s = block(seed);
  map.addBuffer(s.data(), int(s.size()));
  mapref::addBuffer(ref, s.data(), int(s.size()));
}

TEST(SoundMapOwner, ChangesBetweenFills) {
  const std::vector<Step> scenarios[] = {
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 1); }},
       {"clear", [](SoundMap &m, Counts &r) { m.counts.clear(); r.clear(); }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 2); }}},
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 1); }},
       {"assign a map of the same size with other keys",
        [](SoundMap &m, Counts &r) {
          Counts other;
          // Keys i / 100 apart stay distinct after rounding; the loop stops once the new map has
          // as many entries as counts, so only the keys differ from what was there.
          for (int i = 0; other.size() < m.counts.size(); ++i) other[key(i / 100.0, 0.5, 0.5)] = 1;
          m.counts = other;
          r = other;
        }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 1); }}},
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 3); }},
       {"remove one key, add another",
        [](SoundMap &m, Counts &r) {
          // Copied out before remove, so the key is still valid once its entry is gone.
          const QList<double> gone = m.counts.firstKey();
          m.counts.remove(gone);
          r.remove(gone);
          m.counts[key(0.07, 0.07, 0.07)] = 40;
          r[key(0.07, 0.07, 0.07)] = 40;
        }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 3); }},
       {"count that key", [](SoundMap &m, Counts &r) {
          // Five samples of 0.07 give two triples, added on top of the hand-set count of 40.
          std::vector<double> s(5, 0.07);
          m.addBuffer(s.data(), 5);
          mapref::addBuffer(r, s.data(), 5);
        }}},
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 4); }},
       {"colour in between", [](SoundMap &m, Counts &) { m.genColor(); }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 5); }}},
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 6); }},
       {"assign the map to itself through a copy",
        [](SoundMap &m, Counts &) {
          const SoundMap copy = m;
          // Assigning a copy of itself back must leave counts usable for the next fill.
          m = copy;
        }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 7); }}},
      {{"fill", [](SoundMap &m, Counts &r) { fill(m, r, 8); }},
       {"empty by assigning an empty map", [](SoundMap &m, Counts &r) { m.counts = Counts(); r = Counts(); }},
       {"fill again", [](SoundMap &m, Counts &r) { fill(m, r, 9); }}},
  };
  for (const auto &steps : scenarios) {
    SoundMap map;
    Counts reference;
    std::string trail;
    for (const Step &step : steps) {
      trail += std::string(trail.empty() ? "" : ", ") + step.name;
      SCOPED_TRACE(trail);
      step.run(map, reference);
      // Compared after every step, so a stale entry shows up at the step that left it.
      expectSameCounts(map.counts, reference);
    }
  }
}

TEST(SoundMapOwner, ColoursFollowChangesMadeAfterCounting) {
  const Step changes[] = {
      {"nothing", [](SoundMap &, Counts &) {}},
      {"a count set by hand",
       [](SoundMap &m, Counts &r) {
         // Overwrites the count of the last key directly, after the counting is done.
         m.counts[m.counts.lastKey()] = 500;
         r[r.lastKey()] = 500;
       }},
      {"a key removed",
       [](SoundMap &m, Counts &r) {
         const QList<double> gone = m.counts.firstKey(); // a copy: remove() may free the node
         m.counts.remove(gone);
         r.remove(gone);
       }},
      {"emptied and given one key of its own",
       [](SoundMap &m, Counts &r) {
         m.counts.clear();
         r.clear();
         m.counts[key(0.5, 0.5, 0.5)] = 3;
         r[key(0.5, 0.5, 0.5)] = 3;
       }},
      {"copied, the copy kept",
       [](SoundMap &m, Counts &) {
         // Static, so the copy lives on after the step while the map is coloured.
         static SoundMap keep;
         keep = m;
       }},
  };
  for (const Step &change : changes) {
    SCOPED_TRACE(change.name);
    SoundMap map;
    Counts reference;
    fill(map, reference, 31);
    // Two fills first, so each change meets counts built over several calls.
    fill(map, reference, 32);
    change.run(map, reference);
    expectSameColours(map, reference);
    expectSameCounts(map.counts, reference);
  }
}

TEST(SoundMapOwner, SecondFileLeavesNothingOfTheFirst) {
  SoundMap window, widget;
  add(window, std::vector<double>(300, 0.5));
  window.genColor();
  // The widget holds its own copy of the first file's map and colours.
  widget = window;

  window.counts.clear();
  add(window, std::vector<double>(10, -0.25));
  window.genColor();
  ASSERT_EQ(window.counts.size(), 1);
  // Ten samples give 7 triples, and none of the first file's 297 may remain.
  EXPECT_EQ(window.counts.value(key(-0.25, -0.25, -0.25)), 7);
  ASSERT_EQ(window.points.size(), 1);
  EXPECT_EQ(window.points[0][0], -0.25);

  // The widget's copy still shows the first file, until it is given the second.
  ASSERT_EQ(widget.points.size(), 1);
  EXPECT_EQ(widget.points[0][0], 0.5);
  // 300 samples of 0.5 gave 297 triples of one key.
  EXPECT_EQ(widget.counts.value(key(0.5, 0.5, 0.5)), 297);
  EXPECT_EQ(widget.order[0].value(), 297);
  widget = window;
  EXPECT_EQ(widget.points[0][0], -0.25);
}

TEST(SoundMapOwner, CopiesCountOnIndependently) {
  // A copy shares the counts; each side then counts on by itself. Neither may
  // touch the other's entries, whichever writes first.
  for (bool copyFirst : {true, false}) {
    SCOPED_TRACE(copyFirst ? "copy writes first" : "source writes first");
    SoundMap source;
    Counts sourceRef;
    fill(source, sourceRef, 11);
    SoundMap copy(source);
    Counts copyRef = sourceRef;
    // Right after copying, the counts are either the same shared data or at least equal.
    EXPECT_TRUE(copy.counts.isSharedWith(source.counts) || copy.counts == source.counts);
    // Either side writes first, so a write that reached the other side's counts would show in its
    // comparison.
    if (copyFirst) {
      fill(copy, copyRef, 12);
      fill(source, sourceRef, 13);
    } else {
      fill(source, sourceRef, 13);
      fill(copy, copyRef, 12);
    }
    fill(source, sourceRef, 14);
    fill(copy, copyRef, 15);
    expectSameCounts(source.counts, sourceRef);
    expectSameCounts(copy.counts, copyRef);

    SoundMap assigned;
    fill(assigned, copyRef, 99); // replaced wholesale by the assignment below
    // Assignment must drop everything filled before, or the seed 99 block would remain in its
    // counts.
    assigned = source;
    fill(assigned, sourceRef, 16);
    expectSameCounts(assigned.counts, sourceRef);
  }
}

TEST(SoundMapOwner, MovedMapCountsOn) {
  SoundMap a;
  Counts ref;
  fill(a, ref, 21);
  // The moved-to map must count on from a's counts.
  SoundMap b(std::move(a));
  fill(b, ref, 22);
  expectSameCounts(b.counts, ref);
  a = SoundMap(); // a moved-from map is usable again
  Counts fresh;
  fill(a, fresh, 23);
  expectSameCounts(a.counts, fresh);
}

TEST(SoundMapOwner, CountStopsAtTheTop) {
  SoundMap map;
  // Five samples give count 2, which is then overwritten with INT_MAX - 1.
  add(map, std::vector<double>(5, 0.5));
  map.counts[key(0.5, 0.5, 0.5)] = INT_MAX - 1;
  // Eight samples add 5; the count must stop at INT_MAX rather than wrap around.
  add(map, std::vector<double>(8, 0.5));
  EXPECT_EQ(map.counts.value(key(0.5, 0.5, 0.5)), INT_MAX);
  // 1e9 lies far outside the range of ordinary samples; the same cap holds for such a key.
  add(map, {1e9, 1e9, 1e9, 0});
  map.counts[key(1e9, 1e9, 1e9)] = INT_MAX;
  add(map, {1e9, 1e9, 1e9, 0});
  EXPECT_EQ(map.counts.value(key(1e9, 1e9, 1e9)), INT_MAX);
}

// ---- values that do not pack ------------------------------------------------------

TEST(SoundMapUnpacked, SameAsThePlainWay) {
  const struct {
    const char *name;
    std::vector<double> specials;
  } cases[] = {
      {"infinities", {kInf, -kInf}},
      {"large values", {300.0, -256.0, 255.996, 10485.75, 10485.76, -10485.755, 1e6, -1e300, 4e18}},
      {"NaN", {kNaN}},
      {"all of them", {kNaN, kInf, -kInf, 300.0, 1e6, -0.0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Ordinary samples with the specials sprinkled in, so that special and
    // ordinary triples meet in the same keys and blocks.
    std::mt19937 rng(7);
    // level / 20 gives 13 ordinary values from -0.3 to 0.3.
    std::uniform_int_distribution<int> level(-6, 6);
    std::uniform_int_distribution<int> pick(0, 9);
    SoundMap map;
    Counts reference;
    for (int b = 0; b < 40; ++b) {
      std::vector<double> s(64);
      for (double &v : s) {
        // About one sample in ten is a special, drawn at random from c.specials.
        const int p = pick(rng);
        v = p == 0 ? c.specials[rng() % c.specials.size()] : level(rng) / 20.0;
      }
      map.addBuffer(s.data(), int(s.size()));
      mapref::addBuffer(reference, s.data(), int(s.size()));
      // Checked after each block, so a mismatch shows in the block that caused it.
      expectSameCounts(map.counts, reference);
    }
    expectSameColours(map, reference);
  }
}

TEST(SoundMapUnpacked, LoudKeysBetweenQuietNeighbours) {
  // A new key near full scale finds the next quiet key quickly; a loud key
  // lying between the two must still end up in its place.
  const std::vector<std::vector<double> > blocks[] = {
      {{0.2, 0.0, 0.0, 0}, {0.1, 2.0, 0.0, 0}, {0.1, 1.0, 0.0, 0}},
      {{0.2, 0.0, 0.0, 0}, {0.1, 1.5, 300.0, 0}, {0.1, 1.27, 0.0, 0}, {0.1, 1.28, 0.0, 0}},
      {{0.1, -1.29, 0.0, 0}, {-1.28, 0.5, 0.5, 0}, {-1.29, 0.5, 0.5, 0}, {0.1, -1.28, 0.0, 0}},
      {{-1.28, -1.28, -1.28, 0}, {1.27, 1.27, 1.27, 0}, {1.27, 1.27, 1.26, 0}, {1.27, 1.27, 1.28, 0}},
  };
  for (const auto &steps : blocks) {
    SoundMap map;
    Counts reference;
    for (std::vector<double> b : steps) {
      map.addBuffer(b.data(), 4);
      mapref::addBuffer(reference, b.data(), 4);
      // Each four-sample block is one triple; comparing after each one shows a key filed out of
      // place at once.
      expectSameCounts(map.counts, reference);
    }
    add(map, {0.1, 1.0, 0.0, 0}); // counted again, through its table entry
    mapref::addBuffer(reference, std::vector<double>{0.1, 1.0, 0.0, 0}.data(), 4);
    expectSameCounts(map.counts, reference);
    expectSameColours(map, reference);
  }
}

TEST(SoundMapUnpacked, OnlyOrdinarySamplesStillUseOneKeyEach) {
  SoundMap map;
  add(map, {300.0, 300.0, 300.0, 0.0});
  // 300.004 and 299.996 both round to 300.00, so this is the same key as the first call.
  add(map, {300.004, 299.996, 300.0, 0.0});
  add(map, {kInf, kInf, kInf, 0.0});
  // Infinite samples are kept as they are, and equal infinities meet on one key.
  add(map, {kInf, kInf, kInf, 0.0});
  EXPECT_EQ(map.counts.size(), 2);
  EXPECT_EQ(map.counts.value(key(300.0, 300.0, 300.0)), 2);
  EXPECT_EQ(map.counts.value(key(kInf, kInf, kInf)), 2);
}

// ---- whole recordings ---------------------------------------------------------------

TEST(SoundMapRecording, MusicAndNoiseMatchThePlainWay) {
  // Each case gives a name, music or noise, a channel count, a length in frames and a level.
  const Recording cases[] = {
      {"music, stereo, 6 s", true, 2, 6 * 44100, 1.0},
      {"music, mono, 2 s", true, 1, 2 * 44100, 1.0},
      {"white noise, stereo, 2 s", false, 2, 2 * 44100, 1.0},
      // Beyond +-1.28 keys no longer find their neighbours by presence bits.
      {"white noise at 1.4 times full scale, 1 s", false, 1, 44100, 1.4},
      {"music at twice full scale, 1 s", true, 2, 44100, 2.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SoundMap map;
    Counts reference;
    feed(c, map, reference);
    expectSameCounts(map.counts, reference);
    expectSameColours(map, reference);
    // Again, now from the map alone rather than from the counting's table.
    expectSameColours(map, reference);
  }
}

TEST(SoundMapRecording, MusicThenNoiseInOneMapAfterClearing) {
  SoundMap map, widget;
  Counts reference;
  mapref::MusicLike music(2);
  feed(music, 2, 44100, map, reference);
  map.genColor();
  // The widget keeps a copy of the coloured first file, as the owner would show it.
  widget = map;

  map.counts.clear();
  // Map and reference are cleared together, so the second recording starts from nothing in both.
  reference.clear();
  mapref::WhiteNoise noise(2);
  feed(noise, 2, 44100, map, reference);
  mapref::MusicLike moreMusic(2, 44100.0, 5);
  feed(moreMusic, 2, 44100, map, reference);
  // The counts now hold only the noise and the second music stream.
  expectSameCounts(map.counts, reference);
  expectSameColours(map, reference);
}

} // namespace
