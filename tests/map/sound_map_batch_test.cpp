// SoundMap's batch (beginBatch .. endBatch / genColor): whole recordings and hostile samples
// counted to exactly the map of the plain way, counts lagging only until the batch ends, what
// was there before the batch, the owner changing counts during it, copies, NaN, saturation.
#include "SoundMap.h"

#include "map_expect.h"
#include "map_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using mapref::Counts;
using namespace mapexpect;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

void both(SoundMap &map, Counts &reference, std::vector<double> samples) {
  map.addBuffer(samples.data(), int(samples.size()));
  mapref::addBuffer(reference, samples.data(), int(samples.size()));
}

// ---- whole recordings --------------------------------------------------------------

TEST(SoundMapBatch, RecordingsCountAsThePlainWay) {
  const Recording cases[] = {
      {"music, stereo, 4 s", true, 2, 4 * 44100, 1.0},
      {"white noise, stereo, 2 s", false, 2, 2 * 44100, 1.0},
      // Partly outside the box of +-1.28: those triples take the usual way meanwhile.
      {"white noise at 1.4 times full scale, 1 s", false, 1, 44100, 1.4},
      {"music at twice full scale, 1 s", true, 2, 44100, 2.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SoundMap map;
    Counts reference;
    map.beginBatch();
    feed(c, map, reference);
    expectSameColours(map, reference);
    expectSameCounts(map.counts, reference);
  }
}

// Rounding at the edges of the box and of zero, each sample once before and once after the
// other, so that the first occurrence decides the sign a key keeps.
TEST(SoundMapBatch, EdgesOfTheBoxAndSignsOfZero) {
  const double samples[] = {-1.285, -1.28, -1.2849, -1.2851, 1.27, 1.274, 1.275, 1.2751, 0.0,
                            -0.0,   -0.004, 0.004, -0.005, 0.005, -0.0051, 1e-300, -1e-300, 0.125,
                            0.375,  0.996, -1.0, 300.0, kInf, -kInf};
  const int n = int(std::size(samples));
  std::vector<double> all;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      all.push_back(samples[i]);
      all.push_back(samples[j]);
      all.push_back(samples[(i + j) % n]);
    }
  SoundMap map;
  Counts reference;
  map.beginBatch();
  for (size_t at = 0; at + 256 <= all.size(); at += 200) both(map, reference, {all.begin() + at, all.begin() + at + 256});
  map.endBatch();
  expectSameCounts(map.counts, reference);
  EXPECT_TRUE(mapref::sameList(map.counts.firstKey(), reference.firstKey()));
}

// ---- counts during and after a batch --------------------------------------------------

TEST(SoundMapBatch, CountsLagUntilTheBatchEnds) {
  SoundMap map;
  Counts reference;
  map.beginBatch();
  both(map, reference, {0.5, 0.5, 0.5, 0.5, 0.5, 2.0, 2.0, 2.0, 0.0});
  // Only the triples outside the box are in counts so far.
  EXPECT_EQ(map.counts.size(), 3);
  EXPECT_FALSE(map.counts.contains(key(0.5, 0.5, 0.5)));
  map.endBatch();
  expectSameCounts(map.counts, reference);
  EXPECT_EQ(map.counts.value(key(0.5, 0.5, 0.5)), 3);

  // After the batch every call counts straight into the map again.
  both(map, reference, {0.5, 0.5, 0.5, 0.25});
  expectSameCounts(map.counts, reference);
  EXPECT_EQ(map.counts.value(key(0.5, 0.5, 0.5)), 4);
}

TEST(SoundMapBatch, GenColorEndsTheBatch) {
  SoundMap map;
  Counts reference;
  map.beginBatch();
  both(map, reference, {0.1, 0.1, 0.1, 0.1, 0.1, 0.2, 0.3});
  expectSameColours(map, reference);
  ASSERT_EQ(map.points.size(), 2); // (0.1, 0.1, 0.1) three times, (0.1, 0.1, 0.2) once
  EXPECT_EQ(map.order[0].value(), 3);
  EXPECT_EQ(map.points[0][3], double(0x00FFFF));
  // No longer batching: counted straight in.
  both(map, reference, {0.7, 0.7, 0.7, 0.7});
  expectSameCounts(map.counts, reference);
}

// A map not emptied first: the batch adds to the entries already there, keeps their keys
// (the first -0.0 stays) and stops at the top of a count.
TEST(SoundMapBatch, AddsToWhatWasThere) {
  SoundMap map;
  Counts reference;
  both(map, reference, {-0.001, 0.3, 0.3, 0.3, 0.3, 0.0, 0.9});
  map.counts[key(0.4, 0.4, 0.4)] = INT_MAX - 2;
  reference[key(0.4, 0.4, 0.4)] = INT_MAX - 2;
  map.counts[key(-0.5, 2.0, 0.0)] = 7; // outside the box, set by hand
  reference[key(-0.5, 2.0, 0.0)] = 7;
  const int before = map.counts.size();

  map.beginBatch();
  both(map, reference, {0.0, 0.3, 0.3, 0.3, 0.3, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.4, 0.0});
  both(map, reference, {-0.5, -0.5, -0.5, 0.0, -0.5, 2.0, 0.0, 0.1});
  EXPECT_GE(map.counts.size(), before);
  map.endBatch();
  expectSameCounts(map.counts, reference);
  EXPECT_EQ(map.counts.value(key(0.4, 0.4, 0.4)), INT_MAX);
  // The key first seen as -0.001 keeps its -0.0.
  EXPECT_TRUE(std::signbit(map.counts.find(key(0.0, 0.3, 0.3)).key()[0]));
  expectSameColours(map, reference);
}

// ---- the owner and copies ----------------------------------------------------------------

TEST(SoundMapBatch, ChangingCountsDropsWhatWasKeptAside) {
  SoundMap map;
  Counts reference;
  map.beginBatch();
  std::vector<double> first(64, 0.25);
  map.addBuffer(first.data(), 64);
  // A new file without ending the batch: what was counted on the old contents goes with them.
  map.counts.clear();
  both(map, reference, {0.6, 0.6, 0.6, 0.6, 0.6});
  map.genColor();
  expectSameCounts(map.counts, reference);
  EXPECT_FALSE(map.counts.contains(key(0.25, 0.25, 0.25)));

  // The same when the counts are changed after the last call, right before the batch ends.
  SoundMap other;
  other.beginBatch();
  other.addBuffer(first.data(), 64);
  other.counts[key(0.1, 0.1, 0.1)] = 1;
  other.endBatch();
  ASSERT_EQ(other.counts.size(), 1);
  EXPECT_EQ(other.counts.firstKey(), key(0.1, 0.1, 0.1));
}

TEST(SoundMapBatch, CopiesTakeTheCountsAsTheyStand) {
  SoundMap map;
  map.beginBatch();
  std::vector<double> samples(10, 0.25);
  map.addBuffer(samples.data(), 10);
  SoundMap copy = map;
  EXPECT_TRUE(copy.counts.isEmpty());
  // The copy is not batching: it counts straight into its counts.
  copy.addBuffer(samples.data(), 10);
  EXPECT_EQ(copy.counts.value(key(0.25, 0.25, 0.25)), 7);
  // The original still has its batch, untouched by the copy.
  map.endBatch();
  EXPECT_EQ(map.counts.value(key(0.25, 0.25, 0.25)), 7);

  // A moved map takes its batch along.
  SoundMap source;
  source.beginBatch();
  source.addBuffer(samples.data(), 10);
  SoundMap moved(std::move(source));
  moved.addBuffer(samples.data(), 10);
  moved.genColor();
  EXPECT_EQ(moved.counts.value(key(0.25, 0.25, 0.25)), 14);
}

// ---- NaN ------------------------------------------------------------------------------------

// A NaN key is filed by the map's own lookup, which depends on what the map holds: what was
// kept aside goes in first. Every triple is still counted once, and every key that no NaN key
// can be taken for (one differing from each NaN key where neither holds a NaN) exactly.
TEST(SoundMapBatch, NaNEndsTheKeepingAside) {
  SoundMap map;
  map.beginBatch();
  mapref::WhiteNoise noise(1, 7);
  std::vector<std::vector<double> > block;
  Counts ordinary;
  long long triples = 0;
  for (int b = 0; b < 40; ++b) {
    noise.next(block, 256);
    if (b == 20) {
      // A run of triples outside the box right before the NaN, counted before it.
      block[0][97] = 5.0;
      block[0][98] = -7.0;
      block[0][100] = kNaN;
    }
    map.addBuffer(block[0].data(), 256);
    triples += 253;
    for (int i = 0; i + 3 < 256; ++i)
      if (!std::isnan(block[0][i]) && !std::isnan(block[0][i + 1]) && !std::isnan(block[0][i + 2]))
        mapref::addBuffer(ordinary, block[0].data() + i, 4);
  }
  map.genColor();
  auto hasNaN = [](const QList<double> &k) { return std::isnan(k[0]) || std::isnan(k[1]) || std::isnan(k[2]); };
  std::vector<QList<double> > nanKeys;
  long long total = 0;
  for (auto it = map.counts.constBegin(); it != map.counts.constEnd(); ++it) {
    total += it.value();
    if (hasNaN(it.key())) nanKeys.push_back(it.key());
  }
  EXPECT_EQ(total, triples);
  EXPECT_FALSE(nanKeys.empty());
  EXPECT_EQ(map.points.size(), map.counts.size());
  auto mayBeTakenFor = [](const QList<double> &k, const QList<double> &n) {
    for (int i = 0; i < 3; ++i)
      if (!std::isnan(n[i]) && n[i] != k[i]) return false;
    return true;
  };
  int checked = 0;
  for (auto it = ordinary.constBegin(); it != ordinary.constEnd(); ++it) {
    bool clear = true;
    for (const QList<double> &n : nanKeys) clear = clear && !mayBeTakenFor(it.key(), n);
    if (!clear) continue;
    EXPECT_EQ(map.counts.value(it.key()), it.value()) << describe(it.key());
    ++checked;
  }
  EXPECT_GT(checked, 9000);
}

// A build that is dropped asks to stop while it puts the counts into the map and colours them:
// told to stop at any of its questions, genColor stops at once and says so, and the map it
// leaves can be thrown away. Never told to stop, it colours exactly as genColor() does.
TEST(SoundMapBatch, ADroppedColouringStopsAtItsNextQuestion) {
  // Two seconds of stereo noise, as the window feeds it: blocks of 256 frames, channel by channel.
  mapref::WhiteNoise noise(2);
  std::vector<std::vector<double> > blocks, block;
  for (int done = 0; done < 2 * 44100; done += 256) {
    noise.next(block, 256);
    blocks.insert(blocks.end(), block.begin(), block.end());
  }
  auto counted = [&blocks](SoundMap &map) {
    map.beginBatch();
    for (std::vector<double> &b : blocks) map.addBuffer(b.data(), int(b.size()));
  };

  SoundMap whole, plain;
  counted(whole);
  counted(plain);
  int questions = 0;
  ASSERT_TRUE(whole.genColor([&questions] { return ++questions, false; }));
  plain.genColor();
  ASSERT_EQ(whole.points.size(), plain.points.size());
  for (int i = 0; i < whole.points.size(); ++i) {
    ASSERT_EQ(whole.order[i].value(), plain.order[i].value()) << i;
    ASSERT_EQ(whole.points[i][3], plain.points[i][3]) << i;
  }
  EXPECT_EQ(whole.counts, plain.counts);
  ASSERT_GT(questions, 16);

  for (int j = 0; j <= 8; ++j) {
    const int stopAt = std::min(questions, questions * j / 8 + 1);
    SCOPED_TRACE("stopped at question " + std::to_string(stopAt) + " of " + std::to_string(questions));
    SoundMap dropped;
    counted(dropped);
    int asked = 0;
    EXPECT_FALSE(dropped.genColor([&] { return ++asked >= stopAt; }));
    EXPECT_EQ(asked, stopAt);
  }
}

// Counts set by hand far apart (no bucket per count, so sorted digit by digit) and many of them
// equal: ordered exactly as the plain sort orders them.
TEST(SoundMapBatch, CountsFarApartSortAsThePlainWay) {
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> anyCount(-1000, INT_MAX), fewCounts(0, 40), coord(-100, 100);
  SoundMap map;
  Counts reference;
  for (int i = 0; i < 20000; ++i) {
    const QList<double> k = key(coord(rng) / 100.0, coord(rng) / 100.0, coord(rng) / 100.0);
    // Half of them share a few dozen counts spread over the whole range.
    const int count = i % 2 ? anyCount(rng) : INT_MAX - fewCounts(rng) * 50000000;
    map.counts[k] = count;
    reference[k] = count;
  }
  expectSameColours(map, reference);
}

} // namespace
