// Playback through a real sound server: sound files played by the library's player (Player::play,
// the audio output, ALSA's "default") into a server that this test starts, whose sink writes what
// it plays. The same cases run on every road a desktop takes from ALSA's default: PulseAudio and
// PipeWire's pulse server through ALSA's pulse plugin, and PipeWire through its own ALSA plugin.
// Every case compares the frames that arrive with the file's own frames, exactly: the sink runs at
// the file's rate and channel count in 32-bit floats, so nothing on the way may change a sample.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Player.h"
#include "../audio/heard_stream.h"
#include "sanitizer_allowances.h"
#include "sound_server.h"
#include "sound_files.h"

using namespace audiotest;
using namespace soundserver;

namespace {

enum class Act { none, stop, kill_server };

struct Case {
  const char *name;
  int chans, rate, bits;
  double seconds;       // length of the file (frames = seconds x rate, at least 1)
  int sink_rate;        // 0: the file's own
  int busy;             // processes that keep the processors busy meanwhile
  Act act;              // what happens mid-file
  double act_after;     // seconds of sound heard before it happens
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class Playback : public ::testing::TestWithParam<std::tuple<Road, Case>> {};

TEST_P(Playback, ServerPlaysTheFileFrameForFrame) {
  const Road road = std::get<0>(GetParam());
  const Case &c = std::get<1>(GetParam());
  const int sink_rate = c.sink_rate ? c.sink_rate : c.rate;
  SoundServer server(road, sink_rate, c.chans);
  ASSERT_EQ(server.error(), "");

  testutil::TempDir dir;
  const std::string path = dir.file("sound.wav");
  const int frames = std::max(1, static_cast<int>(c.seconds * c.rate));
  const std::vector<float> sound = make_sound(path, frames, c.chans, c.rate, c.bits);
  ASSERT_EQ(sound.size(), static_cast<size_t>(frames) * c.chans) << "sox could not write the test file";

  Player player;
  ASSERT_TRUE(player.open(QString::fromStdString(path)));
  BusyProcesses busy(c.busy);
  std::atomic<bool> done{false};
  std::string failure, in_words;
  std::thread thread([&] {
    player.play();
    failure = mus_audio_failure();
    in_words = mus_audio_device_failure();
    done = true;
  });

  size_t heard_at_act = 0;
  auto acted = std::chrono::steady_clock::now();
  if (c.act != Act::none) {
    // Counted from the first frame that sounds, so leading silence does not shorten the wait.
    EXPECT_TRUE(server.wait_for_frames(1, 10.0));
    const size_t start = server.frames();
    EXPECT_TRUE(server.wait_for_frames(start + static_cast<size_t>(c.act_after * sink_rate), 10.0));
    heard_at_act = server.frames();
    acted = std::chrono::steady_clock::now();
    if (c.act == Act::stop) player.stop = true;
    else server.kill();
  }
  // Bounded: the longest sound plays for ten seconds.
  for (int i = 0; i < 3000 && !done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(done) << "the playback did not end";
  thread.join();
  player.close();
  const double ended_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - acted).count();

  const std::vector<float> stream = server.played(0.3, 5.0, sink_rate);
  const Heard h = hear(stream, sound, c.chans);
  const size_t whole = static_cast<size_t>(frames);
  switch (c.act) {
  case Act::none:
    if (sink_rate == c.rate) {
      // Under the sanitizers a player that fell behind at the very end may also lose the last
      // piece a server held (ALSA's recovery from the underrun starts the stream afresh): there,
      // only a whole start in order is asked for, as with the holes.
      if (!instrumented || h.holes == 0) {
        EXPECT_EQ(h.frames, whole) << h;
      }
      EXPECT_GT(h.frames, 0u) << h;
      EXPECT_EQ(holes_that_count(h.holes) + h.wrong + h.extra, 0u) << h;
    } else {
      // Resampled by the server: compared by length, and no silence inside.
      const double want = frames * static_cast<double>(sink_rate) / c.rate;
      const double got = static_cast<double>(h.last - h.first);
      const size_t gaps = silent_runs(stream, c.chans, h.first, h.last);
      if (gaps == 0 || !instrumented) {
        EXPECT_NEAR(got, want, 0.02 * want) << "sounding frames at " << sink_rate << " Hz";
      }
      EXPECT_EQ(holes_that_count(gaps), 0u);
    }
    EXPECT_EQ(failure, "");
    break;
  case Act::stop: {
    // What was heard is the file's start, and silence came within 150 ms of the stop.
    EXPECT_EQ(holes_that_count(h.holes) + h.wrong + h.extra, 0u) << h;
    EXPECT_GT(h.frames, static_cast<size_t>(c.act_after * c.rate) / 2) << h;
    EXPECT_LT(h.frames, whole) << h;
    EXPECT_LE(h.last, heard_at_act + static_cast<size_t>(0.150 * sink_rate))
        << (h.last - heard_at_act) * 1000.0 / sink_rate << " ms of sound after the stop";
    EXPECT_EQ(failure, "");
    break;
  }
  case Act::kill_server:
    // The playback ends instead of waiting for a server that is gone, and says why: the output's
    // own message, and in words the device and ALSA's reason where ALSA gave one.
    EXPECT_EQ(holes_that_count(h.holes) + h.wrong, 0u) << h;
    EXPECT_LT(h.frames, whole) << h;
    EXPECT_LT(ended_after, 5.0);
    EXPECT_EQ(failure.rfind("audio output lost: ", 0), 0u) << failure;
    if (!in_words.empty()) {
      EXPECT_EQ(in_words.rfind("Sound output \"default\" stopped playing: ", 0), 0u) << in_words;
    }
    break;
  }
  // The figures for the record: frames heard of the file's, and holes (at another sink rate, the
  // sounding frames of the resampled stream).
  if (sink_rate == c.rate)
    std::printf("%s, %s: %zu of %d frames heard in order, %zu holes; ended %.2f s after\n", road_name(road), c.name,
                h.frames, frames, h.holes, c.act == Act::none ? 0.0 : ended_after);
  else
    std::printf("%s, %s: %zu frames at %d Hz for %d at %d Hz, %zu holes\n", road_name(road), c.name, h.last - h.first,
                sink_rate, frames, c.rate, silent_runs(stream, c.chans, h.first, h.last));
}

const Case cases[] = {
    //   name                      chans rate   bits seconds sink   busy act              after
    Case{"mono",                      1, 44100, 16, 0.7,    0,     0, Act::none,        0},
    Case{"stereo",                    2, 44100, 16, 0.7,    0,     0, Act::none,        0},
    Case{"five_channels_24bit_96k",   5, 96000, 24, 0.2,    0,     0, Act::none,        0},
    Case{"eight_channels",            8, 48000, 16, 0.3,    0,     0, Act::none,        0},
    Case{"stereo_8bit",               2, 22050,  8, 0.5,    0,     0, Act::none,        0},
    Case{"stereo_24bit",              2, 44100, 24, 0.5,    0,     0, Act::none,        0},
    Case{"shorter_than_a_block",      2, 44100, 16, 0.002,  0,     0, Act::none,        0},
    Case{"ten_seconds_busy_machine",  2, 44100, 16, 10.0,   0,     2, Act::none,        0},
    Case{"44100_on_48000_sink",       2, 44100, 16, 1.0,    48000, 0, Act::none,        0},
    Case{"stopped_mid_file",          2, 44100, 16, 3.0,    0,     0, Act::stop,        0.5},
    Case{"server_killed_mid_file",    2, 44100, 16, 3.0,    0,     0, Act::kill_server, 0.4},
};

INSTANTIATE_TEST_SUITE_P(
    Sounds, Playback,
    ::testing::Combine(::testing::Values(Road::pulseaudio, Road::pipewire_pulse, Road::pipewire_alsa),
                       ::testing::ValuesIn(cases)),
    [](const ::testing::TestParamInfo<std::tuple<Road, Case>> &info) {
      return std::string(road_name(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

// With no server behind ALSA's default (the road's socket names a server that has gone), the
// playback fails at once and says so twice: the output's own message with its status code, and in
// words the device and ALSA's reason, both on standard error and for the program to show.
struct Missing {
  Road road;
  const char *reason; // ALSA's own text for the failed open on that road
};

void PrintTo(const Missing &m, std::ostream *os) { *os << road_name(m.road); }

class NoServer : public ::testing::TestWithParam<Missing> {};

TEST_P(NoServer, PlaybackFailsAndSaysWhyInWords) {
  {
    SoundServer gone(GetParam().road, 44100, 2);
    ASSERT_EQ(gone.error(), "");
  }
  testutil::TempDir dir;
  const std::string path = dir.file("sound.wav"), errors = dir.file("stderr");
  ASSERT_FALSE(make_sound(path, 4410, 2, 44100, 16).empty());
  Sound player;
  ASSERT_TRUE(player.open(QString::fromStdString(path)));

  std::string failure, in_words;
  fflush(stderr);
  const int saved = dup(2), file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  std::thread thread([&] {
    player.play();
    failure = mus_audio_failure();
    in_words = mus_audio_device_failure();
  });
  thread.join();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  player.close();

  const std::string said = std::string("Sound output \"default\" could not be opened: ") + GetParam().reason;
  EXPECT_EQ(in_words, said);
  EXPECT_EQ(failure.rfind("open audio output err: ", 0), 0u) << failure;
  const std::vector<unsigned char> bytes = testutil::read_file(errors);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find(said + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(failure + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Roads, NoServer,
                         ::testing::Values(Missing{Road::pulseaudio, "Connection refused"},
                                           Missing{Road::pipewire_pulse, "Connection refused"},
                                           Missing{Road::pipewire_alsa, "Host is down"}),
                         [](const ::testing::TestParamInfo<Missing> &info) { return road_name(info.param.road); });

} // namespace
