// The live map counted in and out block by block against the same window's map counted from
// scratch, after every block of a sound with silences (so the highest count falls as well as
// rises), exact ties (0.005: rounded to even) and repeated values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "LiveMap.h"
#include "SoundMap.h"

namespace {

using Triple = std::tuple<long, long, long>;
using Counts = std::map<Triple, int>;

long hundredths(double v) { return std::lrint(v * 100.0); }

// The map of the last `window` frames of `frames` (one vector per input channel), counted from
// scratch: every triple whose three samples lie in the window, each channel of the choice apart.
Counts fromScratch(const std::vector<std::vector<float>> &frames, long heard, long window, mapper::Channels ch,
                   int channel, int delay) {
  std::vector<std::vector<double>> tracks;
  const long first = std::max(0L, heard - window);
  auto stretch = [&](auto sampleAt) {
    std::vector<double> t;
    for (long f = first; f < heard; f++) t.push_back(sampleAt(f));
    tracks.push_back(t);
  };
  switch (ch) {
  case mapper::Channels::All:
    for (const auto &c : frames) stretch([&](long f) { return double(c[f]); });
    break;
  case mapper::Channels::One: stretch([&](long f) { return double(frames[channel][f]); }); break;
  case mapper::Channels::Mid: stretch([&](long f) { return (double(frames[0][f]) + double(frames[1][f])) / 2.0; }); break;
  case mapper::Channels::Side: stretch([&](long f) { return (double(frames[0][f]) - double(frames[1][f])) / 2.0; }); break;
  }
  Counts counts;
  for (const auto &t : tracks)
    for (long n = 0; n + 2L * delay < long(t.size()); n++)
      counts[Triple(hundredths(t[n]), hundredths(t[n + delay]), hundredths(t[n + 2 * delay]))]++;
  return counts;
}

// Silence, then values on a coarse grid with exact ties and small offsets, then silence again.
std::vector<std::vector<float>> sound(int chans, long frames, unsigned seed) {
  std::mt19937 random(seed);
  const float offsets[] = {0.0f, 0.004f, 0.005f, -0.005f, 0.015f, -0.0049f};
  std::vector<std::vector<float>> out(chans, std::vector<float>(frames, 0.0f));
  for (int c = 0; c < chans; c++)
    for (long f = 0; f < frames; f++) {
      const bool silent = f < frames / 5 || (f > frames / 2 && f < frames / 2 + frames / 8);
      if (!silent) out[c][f] = float(int(random() % 21) - 10) / 100.0f + offsets[random() % 6];
    }
  return out;
}

} // namespace

TEST(LiveMap, CountingInAndOutEqualsTheWindowCountedFromScratch) {
  struct Row {
    double seconds; int rate; int chans; mapper::Channels ch; int channel; int delay; long block; bool planar;
  };
  using C = mapper::Channels;
  const Row rows[] = {
      {0.01, 1000, 1, C::All, 0, 1, 64, false},   // a window of 10 frames, shorter than a block
      {0.01, 1000, 1, C::All, 0, 5, 3, false},    // no longer than a triple's span: nothing counted
      {0.011, 1000, 2, C::All, 0, 5, 4, true},    // one triple a channel
      {0.1, 1000, 2, C::All, 0, 1, 7, false},
      {0.1, 1000, 2, C::Mid, 0, 3, 1, false},
      {0.05, 1000, 2, C::Side, 0, 1, 33, true},
      {0.5, 1000, 3, C::One, 2, 2, 256, false},
      {0.2, 1000, 2, C::One, 5, 1, 50, false},    // a channel the input lacks: every channel
      {1.0, 1000, 2, C::All, 0, 17, 100, true},
      {0.25, 4000, 1, C::All, 0, 1, 997, false},  // blocks of several windows
  };
  for (const Row &r : rows) {
    SCOPED_TRACE("window " + std::to_string(r.seconds) + " s, " + std::to_string(r.chans) + " channels, delay " +
                 std::to_string(r.delay) + ", blocks of " + std::to_string(r.block));
    live::LiveMapSettings s;
    s.windowSeconds = r.seconds;
    s.rate = r.rate;
    s.inputChannels = r.chans;
    s.channels = r.ch;
    s.channel = r.channel;
    s.delay = r.delay;
    live::LiveMap map(s);
    const mapper::Channels counted = r.ch == C::One && r.channel >= r.chans ? C::All : r.ch;
    EXPECT_EQ(counted, map.countedChannels());
    const long window = std::lround(r.seconds * r.rate);
    EXPECT_EQ(window, map.windowFrames());
    const long total = 4000;
    const auto frames = sound(r.chans, total, unsigned(r.block * 31 + r.delay));
    std::vector<float> xyz, drawnXyz;
    std::vector<int> counts, drawnCounts;
    int fallen = 0, lastMax = 0;
    for (long at = 0; at < total; at += r.block) {
      const long n = std::min(r.block, total - at);
      if (r.planar) {
        std::vector<std::vector<double>> planes(r.chans);
        std::vector<const double *> p;
        for (int c = 0; c < r.chans; c++) {
          planes[c].assign(frames[c].begin() + at, frames[c].begin() + at + n);
          p.push_back(planes[c].data());
        }
        map.add(p.data(), size_t(n));
      } else {
        std::vector<float> interleaved;
        for (long f = at; f < at + n; f++)
          for (int c = 0; c < r.chans; c++) interleaved.push_back(frames[c][f]);
        map.add(interleaved.data(), size_t(n));
      }
      const Counts expected = fromScratch(frames, at + n, window, counted, r.channel, r.delay);
      const int maxCount = map.snapshot(xyz, counts);
      // A drawing's arrays brought up to date by the changed stretches only hold the same.
      ASSERT_EQ(maxCount, map.update(drawnXyz, drawnCounts));
      ASSERT_EQ(xyz, drawnXyz);
      ASSERT_EQ(counts, drawnCounts);
      Counts got;
      long long sum = 0;
      ASSERT_EQ(xyz.size(), 3 * counts.size());
      for (size_t p = 0; p < counts.size(); p++) {
        got[Triple(std::lround(xyz[3 * p] * 100.0), std::lround(xyz[3 * p + 1] * 100.0), std::lround(xyz[3 * p + 2] * 100.0))] +=
            counts[p];
        sum += counts[p];
      }
      ASSERT_EQ(expected, got) << "after " << at + n << " frames";
      ASSERT_EQ(counts.size(), got.size()) << "a triple listed twice";
      int expectedMax = 0;
      for (const auto &e : expected) expectedMax = std::max(expectedMax, e.second);
      ASSERT_EQ(expectedMax, maxCount) << "after " << at + n << " frames";
      ASSERT_EQ(expectedMax, map.maxCount());
      ASSERT_EQ(sum, map.triples());
      fallen += maxCount < lastMax;
      lastMax = maxCount;
    }
    if (window > 2 * r.delay && r.block < window) {
      EXPECT_GT(fallen, 0) << "the highest count never fell";
    }

    // The same window as a SoundMap, as the map is compared with a file's.
    SoundMap soundMap;
    map.toSoundMap(soundMap);
    const Counts expected = fromScratch(frames, total, window, counted, r.channel, r.delay);
    ASSERT_EQ(expected.size(), size_t(soundMap.counts.size()));
    for (const auto &e : expected) {
      const QList<double> key{std::get<0>(e.first) / 100.0, std::get<1>(e.first) / 100.0, std::get<2>(e.first) / 100.0};
      EXPECT_EQ(e.second, soundMap.counts.value(key)) << std::get<0>(e.first) << "," << std::get<1>(e.first);
    }
    EXPECT_EQ(expected.empty() ? 0 : map.maxCount(), soundMap.maxCount);

    // A reset starts afresh.
    map.clear();
    EXPECT_EQ(0u, map.points());
    EXPECT_EQ(0, map.maxCount());
    EXPECT_EQ(0, map.triples());
  }
}
