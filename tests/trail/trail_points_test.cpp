// The trail at a moment of a file against the file's frames before it as sox reads them: sox
// writes a stereo WAVE and a FLAC of it and dumps the samples as raw doubles, and the expected
// triples are formed here from those, for a table of moments, channels and delays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

#include "SoundPart.h"
#include "Trail.h"
#include "test_util.h"

namespace {

struct SoxFiles {
  testutil::TempDir dir;
  std::string wav, flac;
  std::vector<double> samples; // interleaved, two channels
  long long frames = 0;
  bool ok = false;

  SoxFiles() {
    wav = dir.file("sine-noise.wav");
    flac = dir.file("sine-noise.flac");
    const std::string raw = dir.file("samples.f64");
    // A sine on the left and noise on the right, so that mid and side differ from both.
    ok = testutil::run("sox -R -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1.3 sine 220 whitenoise vol 0.9") &&
         testutil::run("sox -R '" + wav + "' '" + flac + "'") &&
         testutil::run("sox -R '" + wav + "' -t f64 '" + raw + "'");
    if (!ok) return;
    const std::vector<unsigned char> bytes = testutil::read_file(raw);
    samples.resize(bytes.size() / sizeof(double));
    memcpy(samples.data(), bytes.data(), samples.size() * sizeof(double));
    frames = static_cast<long long>(samples.size() / 2);
  }
};

SoxFiles &files() {
  static SoxFiles f;
  return f;
}

float hundredths(double v) { return static_cast<float>(std::rint(v * 100.0) / 100.0); }

// The triples (s[j-2d], s[j-d], s[j]) for every j among the `window` frames before `at`, oldest
// first, each channel of a moment in turn.
std::vector<trail::TrailPoint> expected(const std::vector<double> &s, long long at, long long window, int d,
                                        const std::string &channel) {
  std::vector<trail::TrailPoint> out;
  auto value = [&](long long frame, int track) {
    const double l = s[2 * frame], r = s[2 * frame + 1];
    if (channel == "mid") return (l + r) / 2.0;
    if (channel == "side") return (l - r) / 2.0;
    if (channel == "1") return l;
    if (channel == "2") return r;
    return track == 0 ? l : r; // every channel (also for a channel the file lacks)
  };
  const int tracks = channel == "all" || channel == "3" ? 2 : 1;
  for (long long j = std::max(0LL, at - window); j < at; j++) {
    if (j - 2 * d < 0) continue;
    for (int t = 0; t < tracks; t++)
      out.push_back({hundredths(value(j - 2 * d, t)), hundredths(value(j - d, t)), hundredths(value(j, t)), 0.0f});
  }
  return out;
}

TEST(TrailPoints, EqualTheTriplesOfSoxsSamplesBeforeTheMoment) {
  SoxFiles &f = files();
  ASSERT_TRUE(f.ok) << "sox could not write or read the test files";
  const long long window = trail::trailFrames(100, 44100);
  ASSERT_EQ(window, 4410);

  struct Case {
    long long at;
    std::string channel;
    int delay;
  };
  const long long end = f.frames;
  const std::vector<Case> cases = {
      {0, "all", 1},           // nothing heard yet
      {1, "all", 1},           // one frame: no triple
      {100, "all", 1},         // fewer frames than the window
      {22050, "all", 1},       // a block boundary
      {30001, "all", 1},       // inside a block
      {end, "all", 1},         // the last frame heard
      {30001, "1", 7},         // one channel, a small delay
      {30001, "2", 300},       // a delay past a block
      {4410 + 600, "mid", 300}, // the window and its delays just fit
      {4410 + 599, "side", 300},
      {end, "mid", 5},
      {200, "side", 150}, // delays longer than the frames before: no triple
      {30001, "3", 2},    // a channel the file lacks: every channel, as the map counts
  };
  for (const std::string &path : {f.wav, f.flac}) {
    Sound sound;
    ASSERT_TRUE(sound.open(QString::fromStdString(path))) << path;
    ASSERT_EQ(sound.frames, f.frames) << path;
    for (const Case &c : cases) {
      SCOPED_TRACE(path + " at " + std::to_string(c.at) + ", channel " + c.channel + ", delay " +
                   std::to_string(c.delay));
      mapper::SoundPart part;
      ASSERT_TRUE(mapper::parseChannel(c.channel, part));
      part.delay = c.delay;
      std::vector<trail::TrailPoint> got;
      ASSERT_TRUE(trail::trailAt(sound, part, c.at, window, got));
      const std::vector<trail::TrailPoint> want = expected(f.samples, c.at, window, c.delay, c.channel);
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); i++) {
        ASSERT_EQ(got[i].x, want[i].x) << "triple " << i;
        ASSERT_EQ(got[i].y, want[i].y) << "triple " << i;
        ASSERT_EQ(got[i].z, want[i].z) << "triple " << i;
        // Newest last: ages fall towards 0, and are 0 and 1 at the two ends of a full window.
        ASSERT_GE(got[i].age, 0.0f);
        ASSERT_LE(got[i].age, 1.0f);
        if (i > 0) {
          ASSERT_LE(got[i].age, got[i - 1].age);
        }
      }
      if (!got.empty()) {
        EXPECT_EQ(got.back().age, 0.0f);
      }
      if (c.at - window - 2 * c.delay >= 0) {
        EXPECT_EQ(got.front().age, 1.0f);
      }
    }
  }
}

TEST(TrailPoints, AMomentOutsideTheSoundIsRefused) {
  SoxFiles &f = files();
  ASSERT_TRUE(f.ok);
  Sound sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(f.wav)));
  std::vector<trail::TrailPoint> got{{0, 0, 0, 0}};
  EXPECT_FALSE(trail::trailAt(sound, mapper::SoundPart(), -1, 4410, got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(trail::trailAt(sound, mapper::SoundPart(), f.frames + 1, 4410, got));
  Sound closed;
  EXPECT_FALSE(trail::trailAt(closed, mapper::SoundPart(), 0, 4410, got));
}

TEST(TrailPoints, FramesOfMilliseconds) {
  EXPECT_EQ(trail::trailFrames(100, 44100), 4410);
  EXPECT_EQ(trail::trailFrames(20, 48000), 960);
  EXPECT_EQ(trail::trailFrames(1000, 8000), 8000);
  EXPECT_EQ(trail::trailFrames(1, 100), 1); // a tenth of a frame: still one
  EXPECT_EQ(trail::trailFrames(0, 44100), 1);
}

} // namespace
