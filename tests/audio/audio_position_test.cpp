// Where the listener is, on the virtual device: mus_audio_position through the output's conversions
// (a device at twice the sound's rate, one at another rate), and mus_audio_discard. A real sound
// server (tests/soundserver) shows the position against the moment a frame is played; here the
// device's stream differs from the caller's, which a server matched to the file never shows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "heard_stream.h"
#include "test_util.h"
#include "virtual_device.h"

using namespace audiotest;

namespace {

class AudioPosition : public ::testing::Test {
protected:
  void SetUp() override { fresh_device(); }
  void TearDown() override {
    mus_audio_close(0);
    mus_audio_virtual_reset();
    mus_audio_virtual_use(false);
  }
};

// Device frames of sound the device was given (the signal is never 0; its silence is).
size_t sounding_frames(int dev_chans) {
  const std::vector<float> r = recording();
  size_t n = 0;
  for (size_t f = 0; f < r.size() / dev_chans; f++) n += silent(&r[f * dev_chans], dev_chans) ? 0 : 1;
  return n;
}

// Writes `s` in the player's 256-frame writes, counting each write before it is made.
void write_all(const std::vector<float> &s, int chans, std::atomic<long long> &written) {
  for (size_t f = 0; f < s.size() / chans; f += 256) {
    const size_t n = std::min<size_t>(256, s.size() / chans - f);
    written += static_cast<long long>(n);
    mus_audio_write(0, reinterpret_cast<char *>(const_cast<float *>(&s[f * chans])), static_cast<int>(n * chans * 4));
  }
}

// Samples the position until it has stood still for a while (the device took all it was given).
long long settled_position() {
  long long last = -2;
  for (int still = 0, i = 0; still < 20 && i < 2000; i++) {
    const long long now = mus_audio_position(0);
    still = now == last ? still + 1 : 0;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return last;
}

struct Conversion {
  const char *name;
  int dev_srate;
  double device_per_frame; // device frames per frame of the sound
};

class PositionThroughConversion : public AudioPosition, public ::testing::WithParamInterface<Conversion> {};

TEST_P(PositionThroughConversion, CountsTheCallersFramesHeardNeverMoreNorBackwards) {
  const Conversion c = GetParam();
  const int rate = 44100, chans = 2;
  const int dev_rates[] = {c.dev_srate};
  mus_audio_virtual_set_format(2, c.dev_srate);
  mus_audio_virtual_accept(nullptr, 0, dev_rates, 1);
  EXPECT_EQ(mus_audio_position(0), -1) << "no output is open";

  ASSERT_EQ(mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 0), 0);
  ASSERT_EQ(mus_audio_virtual_srate(), c.dev_srate);
  EXPECT_EQ(mus_audio_position(0), 0);
  // A whole number of the ring's buffers, so that everything is queued without the close.
  const int frames = static_cast<int>(64 * 512 / c.device_per_frame);
  const std::vector<float> s = signal(frames, chans);
  std::atomic<long long> written{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    write_all(s, chans, written);
    done = true;
  });
  long long last = 0, samples = 0;
  while (!done) {
    const long long p = mus_audio_position(0);
    const long long bound = written.load(); // read after: the writer counts each write before making it
    EXPECT_GE(p, last) << "the position went backwards";
    EXPECT_LE(p, bound) << "more heard than written";
    last = p;
    samples++;
  }
  writer.join();
  EXPECT_GT(samples, 10);

  // Once the device has played what it took, that is what was heard, in the sound's frames.
  const long long settled = settled_position();
  const size_t device_frames = sounding_frames(2);
  EXPECT_GT(device_frames, 0u);
  EXPECT_NEAR(static_cast<double>(settled), device_frames / c.device_per_frame, 1.0);
  EXPECT_LE(settled, frames);
  EXPECT_EQ(mus_audio_close(0), 0);
  EXPECT_EQ(mus_audio_position(0), -1) << "closed";
}

INSTANTIATE_TEST_SUITE_P(Streams, PositionThroughConversion,
                         ::testing::Values(Conversion{"same_rate", 44100, 1.0}, Conversion{"doubled", 88200, 2.0},
                                           Conversion{"resampled", 48000, 48000.0 / 44100.0}),
                         [](const ::testing::TestParamInfo<Conversion> &i) { return std::string(i.param.name); });

// The position moves with the device's clock between its blocks: a device at real time, sampled
// against the wall clock from the moment it started.
TEST_F(AudioPosition, FollowsTheDeviceClockBetweenBlocks) {
  mus_audio_virtual_set_pace(1.0);
  const int rate = 44100, chans = 2;
  ASSERT_EQ(mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 0), 0);
  const std::vector<float> s = signal(rate, chans);
  std::atomic<long long> written{0};
  std::thread writer([&] { write_all(s, chans, written); });
  while (mus_audio_virtual_blocks() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  std::vector<int64_t> stamps(1);
  mus_audio_virtual_block_stamps(stamps.data(), 1);
  // Half a second in, between two blocks (each 512 frames, 11.6 ms).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long long p = mus_audio_position(0);
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  const double expected = (now - stamps[0]) * 1e-9 * rate;
  // Within two blocks: the device's own thread may be a turn late on a busy machine.
  EXPECT_NEAR(static_cast<double>(p), expected, 2 * 512.0);
  writer.join();
  mus_audio_drop(0);
}

// A discard drops what is queued, keeps the output open and starts the stream afresh: the position
// is 0 again, and the device goes on with what is written next, nothing of the old stream after it.
TEST_F(AudioPosition, DiscardStartsTheStreamAfresh) {
  const int rate = 44100, chans = 2;
  mus_audio_virtual_set_pace(4.0);
  ASSERT_EQ(mus_audio_open_output(0, rate, chans, MUS_LFLOAT, 0), 0);
  const std::vector<float> before = signal(rate, chans);
  std::vector<float> after = signal(rate / 2, chans);
  for (float &v : after) v = -v; // told apart from `before` sample by sample
  std::atomic<long long> written{0};
  write_all(before, chans, written);
  EXPECT_GT(mus_audio_position(0), 0);

  EXPECT_EQ(mus_audio_discard(0), 0);
  EXPECT_EQ(mus_audio_position(0), 0);
  // The device stopped at the discard: what it played of `before` is all it will ever play of it.
  const size_t heard_before = sounding_frames(2);
  EXPECT_LT(heard_before, before.size() / chans) << "the device should still have had some of it queued";
  write_all(after, chans, written);
  EXPECT_EQ(mus_audio_close(0), 0);

  // What the device played: the start of `before`, as far as it had come at the discard, then all
  // of `after`, frame for frame.
  const std::vector<float> r = heard();
  const Heard first = hear(r, before, chans);
  EXPECT_EQ(first.frames, heard_before);
  std::vector<float> rest(r.begin() + static_cast<long>(first.frames * chans), r.end());
  const Heard second = hear(rest, after, chans);
  EXPECT_EQ(second.frames, after.size() / chans) << second;
  EXPECT_EQ(second.wrong + second.extra, 0u) << second;
  EXPECT_EQ(mus_audio_discard(0), -1) << "no output is open";
}

} // namespace
