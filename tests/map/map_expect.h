// What the map tests check over and over: that a SoundMap counted and coloured exactly what the
// plain way (map_reference.h) did, and the feeding of generated recordings as the window feeds a
// file.
#pragma once

#include "SoundMap.h"
#include "map_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace mapexpect {

using mapref::Counts;

inline QList<double> key(double x, double y, double z) { return QList<double>() << x << y << z; }

inline std::string describe(const QList<double> &list) {
  std::string s = "(";
  for (int i = 0; i < list.size(); ++i) s += (i ? ", " : "") + std::to_string(list[i]) + (std::signbit(list[i]) ? "[-]" : "");
  return s + ")";
}

// Same keys (bit for bit, sign of zero included), same counts, same order.
inline void expectSameCounts(const Counts &got, const Counts &want) {
  ASSERT_EQ(got.size(), want.size());
  auto g = got.constBegin();
  for (auto w = want.constBegin(); w != want.constEnd(); ++w, ++g) {
    ASSERT_TRUE(mapref::sameList(g.key(), w.key())) << describe(g.key()) << " vs " << describe(w.key());
    ASSERT_EQ(g.value(), w.value()) << describe(w.key());
  }
}

// genColor's results against the plain sort: the same run of counts, and
// within each run of equal counts the same points (their order there is free).
inline void expectSameColours(SoundMap &map, Counts &reference) {
  mapref::Coloured want = mapref::genColor(reference);
  map.genColor();
  ASSERT_EQ(map.points.size(), want.points.size());
  ASSERT_EQ(map.order.size(), want.order.size());
  if (want.points.isEmpty()) return;
  EXPECT_EQ(map.maxCount, want.maxCount);
  // A total order for the comparison only (NaN first), as keys may hold NaN.
  auto byKey = [](const QList<double> &a, const QList<double> &b) {
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
      if (std::isnan(a[i]) != std::isnan(b[i])) return std::isnan(a[i]);
      if (a[i] < b[i]) return true;
      if (b[i] < a[i]) return false;
    }
    return a.size() < b.size();
  };
  int begin = 0;
  while (begin < want.points.size()) {
    const int count = want.order[begin].value();
    int end = begin;
    while (end < want.points.size() && want.order[end].value() == count) ++end;
    std::vector<QList<double> > gotRun, wantRun;
    for (int i = begin; i < end; ++i) {
      ASSERT_EQ(map.order[i].value(), count) << "position " << i;
      // order and points walk the same entries
      QList<double> fromOrder = map.order[i].key();
      fromOrder.append(map.points[i][3]);
      ASSERT_TRUE(mapref::sameList(fromOrder, map.points[i])) << describe(map.points[i]);
      gotRun.push_back(map.points[i]);
      wantRun.push_back(want.points[i]);
    }
    std::sort(gotRun.begin(), gotRun.end(), byKey);
    std::sort(wantRun.begin(), wantRun.end(), byKey);
    for (size_t i = 0; i < gotRun.size(); ++i)
      ASSERT_TRUE(mapref::sameList(gotRun[i], wantRun[i])) << describe(gotRun[i]) << " vs " << describe(wantRun[i]);
    begin = end;
  }
}

// Blocks of 256 frames, each channel in turn, as the window feeds a file: into the map and the
// plain reference alike, each sample times `gain`.
template <class Source>
void feed(Source &source, int channels, int frames, SoundMap &map, Counts &reference, double gain = 1.0) {
  std::vector<std::vector<double> > block;
  for (int done = 0; done < frames; done += 256) {
    source.next(block, 256);
    for (int c = 0; c < channels; ++c) {
      for (double &v : block[c]) v *= gain;
      map.addBuffer(block[c].data(), 256);
      mapref::addBuffer(reference, block[c].data(), 256);
    }
  }
}

// A generated recording: music-like or white noise, `gain` times full scale.
struct Recording {
  const char *name;
  bool music;
  int channels, frames;
  double gain;
};

inline void feed(const Recording &recording, SoundMap &map, Counts &reference) {
  if (recording.music) {
    mapref::MusicLike source(recording.channels);
    feed(source, recording.channels, recording.frames, map, reference, recording.gain);
  } else {
    mapref::WhiteNoise source(recording.channels);
    feed(source, recording.channels, recording.frames, map, reference, recording.gain);
  }
}

} // namespace mapexpect
