// The envelope, fed as the map reader reads (blocks of 256 frames, channel after channel, the
// last block padded with zeros), against sox's own minimum and maximum of time windows of a
// file sox writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Envelope.h"
#include "mus.h"
#include "test_util.h"

namespace {

struct Extremes {
  double min = 1, max = -1;
};

// sox's "stat" of channel (from 1) over frames [start, start + length), or up to the end when
// length is 0.
Extremes soxStat(const std::string &path, int channel, long long start, long long length) {
  std::string command = "sox '" + path + "' -n remix " + std::to_string(channel) + " trim " + std::to_string(start) + "s";
  if (length > 0) command += " " + std::to_string(length) + "s";
  command += " stat 2>&1";
  Extremes e;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return e;
  char line[256];
  while (fgets(line, sizeof line, p)) {
    double v;
    if (sscanf(line, "Maximum amplitude: %lf", &v) == 1) e.max = v;
    if (sscanf(line, "Minimum amplitude: %lf", &v) == 1) e.min = v;
  }
  pclose(p);
  return e;
}

// The envelope of a file read through the sound library in the map reader's blocks.
analysis::Envelope readEnvelope(const std::string &path) {
  const int chans = mus_sound_chans(path.c_str());
  const mus_long_t frames = mus_sound_framples(path.c_str());
  analysis::Envelope env(chans, frames);
  const int fd = mus_sound_open_input(path.c_str());
  if (fd < 0) return env;
  std::vector<std::vector<mus_float_t>> storage(size_t(chans), std::vector<mus_float_t>(256));
  std::vector<mus_float_t *> bufs;
  for (auto &s : storage) bufs.push_back(s.data());
  for (mus_long_t frame = 0; frame < frames; frame += 256) {
    if (mus_file_read(fd, frame, 256, chans, bufs.data()) == -1) break;
    for (int c = 0; c < chans; c++) env.add(c, frame, bufs[size_t(c)], 256);
  }
  mus_sound_close_input(fd);
  return env;
}

} // namespace

// 13 s of 8 kHz stereo (104,000 frames, so 26 frames a bucket and a last block of 64 frames):
// a rising sweep that fades in on the left, a sine lifted to lie between 0.35 and 0.7 on the
// right (so that a last block's zeros, were they counted, would show as the end's minimum).
TEST(Envelope, WindowsAgainstSoxStat) {
  mus_sound_initialize();
  testutil::TempDir dir;
  const std::string path = dir.file("sweep.wav");
  ASSERT_TRUE(testutil::run("sox -n -r 8000 -b 16 -c 2 '" + path + "' synth 13 sine 200-3000 sine 77 75 fade t 3"));
  const analysis::Envelope env = readEnvelope(path);
  ASSERT_EQ(env.frames(), 104000);
  ASSERT_EQ(env.bucketFrames(), 26);

  struct Window {
    int channel;          // from 1, as sox counts
    long long start, length; // frames; length 0: to the end
    int columns;          // each column checked against its own part of the window
  };
  const Window windows[] = {
      {1, 0, 26 * 100, 1},          // the fade's start: near silence
      {1, 26 * 1000, 26 * 37, 1},    // mid fade
      {1, 26 * 2000, 26 * 400, 4},   // full scale, four columns of 100 buckets
      {2, 0, 0, 1},                  // the whole channel
      {2, 26 * 3950, 0, 1},          // the last 50 buckets, the padded block among them
      {2, 26 * 3999, 0, 1},          // the last bucket alone
      {2, 26 * 10, 26 * 3, 3},       // a column per bucket
  };
  for (const Window &w : windows) {
    const long long end = w.length ? w.start + w.length : env.frames();
    const std::vector<analysis::MinMax> cols = env.columns(w.channel - 1, w.start, end, w.columns);
    ASSERT_EQ(cols.size(), size_t(w.columns));
    for (int i = 0; i < w.columns; i++) {
      const long long a = w.start + (end - w.start) * i / w.columns, b = w.start + (end - w.start) * (i + 1) / w.columns;
      SCOPED_TRACE("channel " + std::to_string(w.channel) + ", frames " + std::to_string(a) + " to " + std::to_string(b));
      const Extremes sox = soxStat(path, w.channel, a, b == env.frames() ? 0 : b - a);
      ASSERT_LE(sox.min, sox.max) << "sox gave no figures";
      // sox prints six decimals.
      EXPECT_NEAR(cols[size_t(i)].min, sox.min, 1e-6);
      EXPECT_NEAR(cols[size_t(i)].max, sox.max, 1e-6);
    }
  }
  EXPECT_GT(env.range(1, 26 * 3950, env.frames()).min, 0.3f) << "a last block's zeros were counted";

  // A window whose edges fall inside buckets shows the buckets it touches: never less than the
  // samples in it, never more than the next bucket edges out.
  const long long a = 26 * 1500 + 7, b = 26 * 1600 - 5;
  const analysis::MinMax inside = env.range(0, a, b);
  const Extremes exact = soxStat(path, 1, a, b - a), outer = soxStat(path, 1, 26 * 1500, 26 * 100);
  EXPECT_LE(inside.min, exact.min + 1e-6);
  EXPECT_GE(inside.max, exact.max - 1e-6);
  EXPECT_NEAR(inside.min, outer.min, 1e-6);
  EXPECT_NEAR(inside.max, outer.max, 1e-6);
}

// Bucket sizes keep memory bounded and cover every frame, for short, long and many-channel
// files; ranges and columns outside what was fed are empty, never read out of bounds.
TEST(Envelope, BucketsAndEmptyAnswers) {
  struct Case {
    int chans;
    long long frames;
  };
  const Case cases[] = {{1, 1}, {2, 1000}, {2, 4097}, {2, 44100LL * 180}, {2, 44100LL * 36000}, {8192, 48000LL * 3600}, {1, 1LL << 40}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.chans) + " channels, " + std::to_string(c.frames) + " frames");
    analysis::Envelope env(c.chans, c.frames);
    EXPECT_LE(env.buckets(), analysis::kEnvelopeBuckets);
    EXPECT_LE(env.buckets() * env.chans(), analysis::kEnvelopeCells + 0LL);
    EXPECT_GE(env.buckets() * env.bucketFrames(), c.frames);
    EXPECT_LT((env.buckets() - 1) * env.bucketFrames(), c.frames);
  }

  analysis::Envelope env(2, 1000);
  const double nan = std::nan("");
  const double block[4] = {0.5, nan, 0.75, 2.0};
  env.add(1, 997, block, 4); // the last sample lies past the end
  env.add(2, 0, block, 4);   // no such channel
  env.add(0, -2, block, 4);  // the first two before the start
  EXPECT_EQ(env.range(1, 0, 1000).min, 0.5f);
  EXPECT_EQ(env.range(1, 0, 1000).max, 0.75f);
  EXPECT_EQ(env.range(0, 0, 1000).min, 0.75f);
  EXPECT_TRUE(env.range(0, 500, 600).empty());
  EXPECT_TRUE(env.range(5, 0, 1000).empty());
  EXPECT_TRUE(env.range(0, 600, 500).empty());
  EXPECT_TRUE(env.columns(0, 0, 1000, 0).empty());
  // More columns than frames: each column shows the frame it lies in; a frame that is not a
  // number shows nothing.
  const std::vector<analysis::MinMax> cols = env.columns(1, 996, 1000, 8);
  ASSERT_EQ(cols.size(), 8u);
  EXPECT_TRUE(cols[0].empty() && cols[1].empty());
  EXPECT_EQ(cols[2].max, 0.5f);
  EXPECT_TRUE(cols[4].empty() && cols[5].empty());
  EXPECT_EQ(cols[7].min, 0.75f);
  // NaNs among many samples of one bucket are left out too, whichever way they are compared.
  analysis::Envelope wide(1, 100000);
  std::vector<double> samples(100, nan);
  samples[13] = -0.5, samples[70] = 0.25;
  wide.add(0, 0, samples.data(), 100);
  EXPECT_EQ(wide.range(0, 0, 100).min, -0.5f);
  EXPECT_EQ(wide.range(0, 0, 100).max, 0.25f);
  EXPECT_TRUE(analysis::Envelope().columns(0, 0, 10, 3)[1].empty());
}
