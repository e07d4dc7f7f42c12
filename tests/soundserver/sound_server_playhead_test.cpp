// Playback that knows where the listener is, against a real PulseAudio server started by the test,
// whose sink is paced by the system clock and written out as it plays (sound_server.h): the
// position the player reports (PlayControl::heardFrame) against the moment each frame reaches the
// sink, a seek, a selection played once and looped, and the frames heard last (heardSamples). The
// sink runs at the file's rate and channel count in 32-bit floats, so every frame is compared
// exactly with sox's decoding of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "../audio/heard_stream.h"
#include "sanitizer_allowances.h"
#include "sound_server.h"
#include "sound_files.h"

using namespace audiotest;
using namespace soundserver;

namespace {

const int rate = 44100, chans = 2;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A file of `seconds` of the test signal, played by a Player on a thread of its own through a
// PulseAudio server of the test's.
class Playhead : public ::testing::Test {
protected:
  void make(double seconds) {
    path = dir.file("sound.wav");
    sound = make_sound(path, static_cast<int>(seconds * rate), chans, rate, 16);
    ASSERT_FALSE(sound.empty()) << "sox could not write the test file";
    ASSERT_TRUE(player.open(QString::fromStdString(path)));
  }
  void start(PlayRange range) {
    control.reset();
    thread = std::thread([this, range] {
      player.play(range, control);
      done = true;
    });
  }
  void finish() {
    for (int i = 0; i < 3000 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(done) << "the playback did not end";
    thread.join();
  }
  void TearDown() override {
    if (thread.joinable()) {
      control.requestStop();
      thread.join();
    }
  }
  // The file's frame f, as the sink plays it.
  const float *frame(long long f) const { return &sound[static_cast<size_t>(f) * chans]; }

  testutil::TempDir dir;
  std::string path;
  std::vector<float> sound;
  Player player;
  PlayControl control;
  std::atomic<bool> done{false};
  std::thread thread;
};

// The sounding frames of what the sink played, silence before, after and (counted) between left out.
std::vector<float> sounding(const std::vector<float> &stream, size_t *gaps = nullptr) {
  std::vector<float> out;
  size_t runs = 0;
  bool in_sound = false;
  for (size_t f = 0; f < stream.size() / chans; f++) {
    if (silent(&stream[f * chans], chans)) {
      if (in_sound) runs++;
      in_sound = false;
      continue;
    }
    in_sound = true;
    out.insert(out.end(), &stream[f * chans], &stream[f * chans] + chans);
  }
  if (gaps) *gaps = runs > 0 ? runs - (in_sound ? 0 : 1) : 0;
  return out;
}

class PlayheadAgainstSink : public Playhead, public ::testing::WithParamInterface<int> {};

// Ten seconds, sampled every 20 ms: the frame reported as heard reached the sink within 50 ms of
// the report, also with both processors kept busy by other work.
TEST_P(PlayheadAgainstSink, ReportedFrameIsTheOneTheSinkPlays) {
  SoundServer server(Road::pulseaudio, rate, chans);
  ASSERT_EQ(server.error(), "");
  make(10.0);
  BusyProcesses busy(GetParam());
  EXPECT_EQ(control.heardFrame(), -1);
  start(PlayRange{});
  std::vector<std::pair<double, long long>> reports;
  while (!done) {
    const long long f = control.heardFrame();
    const double t = now_seconds();
    if (f >= 0) reports.emplace_back(t, f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  finish();
  EXPECT_EQ(control.heardFrame(), -1) << "after the end";

  const std::vector<float> stream = server.played(0.3, 5.0, rate);
  const Heard h = hear(stream, sound, chans);
  ASSERT_GT(h.frames, 0u) << h;
  ASSERT_GT(reports.size(), 300u);
  std::vector<double> errors;
  long long previous = -1;
  for (const auto &r : reports) {
    EXPECT_GE(r.second, previous) << "the playhead went backwards";
    previous = r.second;
    // Holes (a player that fell behind) would shift the sink's frames: only the stretch before one.
    if (static_cast<size_t>(r.second) >= h.frames) break;
    errors.push_back(std::fabs(r.first - server.frame_time(h.first + static_cast<size_t>(r.second))));
  }
  if (!instrumented) {
    EXPECT_EQ(h.holes, 0u) << h;
  }
  ASSERT_FALSE(errors.empty());
  std::sort(errors.begin(), errors.end());
  const double median = errors[errors.size() / 2] * 1000.0, worst = errors.back() * 1000.0;
  std::printf("playhead against the sink, %d busy: median %.1f ms, worst %.1f ms over %zu reports\n", GetParam(),
              median, worst, errors.size());
  EXPECT_LT(worst, 50.0) << "median " << median << " ms";
}

INSTANTIATE_TEST_SUITE_P(Load, PlayheadAgainstSink, ::testing::Values(0, 2),
                         [](const ::testing::TestParamInfo<int> &i) { return i.param ? "busy" : "idle"; });

// A seek to frame k is heard from frame k: the sink plays the file from its start, then (after at
// most a pause) the file from k to its end, exactly.
TEST_F(Playhead, SeekIsHeardFromTheFrameSought) {
  SoundServer server(Road::pulseaudio, rate, chans);
  ASSERT_EQ(server.error(), "");
  make(4.0);
  const long long k = static_cast<long long>(2.5 * rate) + 7;
  start(PlayRange{});
  for (int i = 0; i < 1000 && server.first_sound_from(0) < 0 && !done; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const long long first = server.first_sound_from(0);
  ASSERT_GE(first, 0) << "nothing heard";
  ASSERT_TRUE(server.wait_for_frames(static_cast<size_t>(first + rate), 10.0));
  control.requestSeek(k);
  finish();

  size_t gaps = 0;
  const std::vector<float> got = sounding(server.played(0.3, 5.0, rate), &gaps);
  const size_t n = got.size() / chans;
  size_t before = 0; // frames of the file's start heard before the jump
  while (before < n && memcmp(&got[before * chans], frame(static_cast<long long>(before)), 4 * chans) == 0) before++;
  EXPECT_GT(before, static_cast<size_t>(rate / 2));
  EXPECT_LT(before, static_cast<size_t>(k));
  const std::vector<float> want(sound.begin() + k * chans, sound.end());
  const std::vector<float> after(got.begin() + static_cast<long>(before * chans), got.end());
  const Heard h = hear(after, want, chans);
  EXPECT_EQ(h.frames, want.size() / chans) << h;
  EXPECT_EQ(h.wrong + h.extra, 0u) << h;
  EXPECT_EQ(after.size(), want.size()) << "something besides the file from the frame sought";
}

struct Selection {
  const char *name;
  bool loop;
};

class PlayedSelection : public Playhead, public ::testing::WithParamInterface<Selection> {};

// A selection is heard bit-exact and nothing outside it; looped, the loop point carries its last
// frame followed by its first, nothing between. While it loops, the frames heard last are the
// file's, in the order heard, across the loop point too.
TEST_P(PlayedSelection, IsHeardExactlyAndLoopsWithoutAGap) {
  const Selection c = GetParam();
  SoundServer server(Road::pulseaudio, rate, chans);
  ASSERT_EQ(server.error(), "");
  make(3.0);
  const long long a = rate / 2 + 3, b = static_cast<long long>(1.2 * rate) + 11, len = b - a;
  control.setLoop(c.loop);
  start(PlayRange{a, b});

  int checked = 0;
  if (c.loop) {
    // The frames heard last, for a table of lengths: the last one on its own, a stretch inside the
    // selection, and one longer than the selection, which crosses the loop point.
    const long long lengths[] = {1, 1000, len + 500};
    for (int i = 0; i < 1000 && server.first_sound_from(0) < 0 && !done; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(server.first_sound_from(0), 0) << "nothing heard";
    const size_t from = server.frames();
    while (server.frames() < from + static_cast<size_t>(2.3 * len)) {
      for (long long want : lengths) {
        std::vector<double> got;
        int got_chans = 0;
        long long last = -1;
        const long long n = control.heardSamples(want, got, &got_chans, &last);
        ASSERT_LE(n, want);
        if (n == 0) continue;
        ASSERT_EQ(got_chans, chans);
        ASSERT_GE(last, a);
        ASSERT_LT(last, b);
        for (long long i = 0; i < n; i++) {
          // Backwards from the last frame, wrapping within [a, b).
          const long long f = a + (((last - a - (n - 1 - i)) % len) + len) % len;
          for (int ch = 0; ch < chans; ch++)
            ASSERT_EQ(static_cast<float>(got[static_cast<size_t>(i * chans + ch)]), frame(f)[ch])
                << "frame " << i << " of " << n << ", the file's " << f;
        }
        checked += n == want ? 1 : 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(37));
    }
    control.setLoop(false); // ends at the selection's next end
  }
  finish();
  if (c.loop) {
    EXPECT_GT(checked, 10);
  }

  size_t gaps = 0;
  const std::vector<float> got = sounding(server.played(0.3, 5.0, rate), &gaps);
  std::vector<float> once(sound.begin() + a * chans, sound.begin() + b * chans), want;
  const size_t times = c.loop ? got.size() / once.size() : 1;
  if (c.loop) {
    EXPECT_GE(times, 3u);
  }
  for (size_t i = 0; i < times; i++) want.insert(want.end(), once.begin(), once.end());
  if (!instrumented) {
    EXPECT_EQ(gaps, 0u) << "silence inside the selection";
  }
  ASSERT_EQ(got.size(), want.size()) << "frames heard besides the selection's, " << times << " times";
  EXPECT_TRUE(got == want) << "the sink played other frames than the selection's";
}

INSTANTIATE_TEST_SUITE_P(Selections, PlayedSelection, ::testing::Values(Selection{"once", false}, Selection{"looped", true}),
                         [](const ::testing::TestParamInfo<Selection> &i) { return std::string(i.param.name); });

} // namespace
