// The audio output's ring, conversions, waits and failures, played on the virtual device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "heard_stream.h"
#include "test_util.h"
#include "virtual_device.h"

using namespace audiotest;

namespace {

class AudioOutput : public ::testing::Test {
protected:
  void SetUp() override { fresh_device(); }
  void TearDown() override {
    mus_audio_close(0);
    mus_audio_virtual_reset();
    mus_audio_virtual_use(false);
    mus_audio_output_properties_mutable(true);
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---------------------------------------------------------------- streams and conversions

struct StreamCase {
  const char *name;
  int chans, srate;                        // the sound
  int dev_chans, dev_srate;                // the device before the open
  std::vector<int> ok_chans, ok_srates;    // what it agrees to (empty: anything)
  bool match;                              // it answers the closest-match query
  int want_chans, want_srate;              // the device's stream after the open
  int copies;                              // frames per sound frame (2: twice the rate; 0: resampled)
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class Streams : public AudioOutput, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, DeviceReceivesTheSoundsFramesConverted) {
  const StreamCase &c = GetParam();
  // Two player blocks per ring buffer, whatever the conversion makes of them.
  uint32_t block = 2 * 256 * 4 * c.want_chans * (c.copies ? c.copies : 1);
  fresh_device(block);
  mus_audio_virtual_set_format(c.dev_chans, c.dev_srate);
  mus_audio_virtual_accept(c.ok_chans.data(), static_cast<int>(c.ok_chans.size()), c.ok_srates.data(),
                           static_cast<int>(c.ok_srates.size()));
  mus_audio_virtual_set_match(c.match);

  // Ten and a half ring buffers: the last one only partly filled.
  std::vector<float> s = signal(256 * 21 + 100, c.chans);
  ASSERT_EQ(play(s, c.chans, c.srate), 0);

  EXPECT_EQ(mus_audio_virtual_channels(), c.want_chans);
  EXPECT_EQ(mus_audio_virtual_srate(), c.want_srate);
  if (c.copies == 0) {
    // Another rate than twice the sound's: resampled, so the sound lasts as long as it should,
    // and every device frame lies between the two sound frames around its moment.
    std::vector<float> got = heard(); // without the silent blocks of a player that fell behind
    const int dc = c.want_chans;
    Heard h = hear(got, got, dc); // just the sounding span
    const double want_frames = (s.size() / c.chans) * static_cast<double>(c.want_srate) / c.srate;
    EXPECT_NEAR(static_cast<double>(h.last - h.first), want_frames, 2.0);
    for (size_t f = h.first; f < h.last; f++) {
      double at = (f - h.first) * static_cast<double>(c.srate) / c.want_srate;
      size_t lo = static_cast<size_t>(at), hi = std::min(lo + 1, s.size() / c.chans - 1);
      for (int k = 0; k < std::min(dc, c.chans); k++) {
        float a = s[lo * c.chans + k], b = s[hi * c.chans + k], v = got[f * dc + k];
        ASSERT_GE(v, std::min(a, b) - 1e-6f) << "frame " << f;
        ASSERT_LE(v, std::max(a, b) + 1e-6f) << "frame " << f;
      }
    }
    return;
  }
  std::vector<float> want = padded(converted(s, c.chans, c.want_chans, c.copies), block / 4);
  std::vector<float> got = heard();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

// Every conversion choice, reached through the open's fallbacks as a device would force them.
INSTANTIATE_TEST_SUITE_P(
    Choices, Streams,
    ::testing::Values(
        // the device runs the sound's stream: its bytes pass through
        StreamCase{"stereo_as_is", 2, 44100, 2, 44100, {}, {}, true, 2, 44100, 1},
        StreamCase{"mono_on_device_taking_mono", 1, 44100, 2, 44100, {}, {}, true, 1, 44100, 1},
        StreamCase{"stereo_48000_switches_device", 2, 48000, 2, 44100, {}, {}, true, 2, 48000, 1},
        // same channels, the device only at twice the rate: each frame twice
        StreamCase{"stereo_22050_doubled", 2, 22050, 2, 44100, {}, {44100}, true, 2, 44100, 2},
        StreamCase{"mono_22050_doubled_by_frame", 1, 22050, 2, 44100, {1}, {44100}, true, 1, 44100, 2},
        // mono on a stereo-only device: heard on both speakers
        StreamCase{"mono_on_stereo_device", 1, 44100, 2, 44100, {2}, {}, true, 2, 44100, 1},
        // mono 22050 on a stereo 44100-only device: spread and doubled
        StreamCase{"mono_22050_on_stereo_44100", 1, 22050, 2, 44100, {2}, {44100}, true, 2, 44100, 2},
        // other channel counts at the same rate, found by the closest match
        StreamCase{"quad_on_stereo_device", 4, 44100, 2, 44100, {2}, {}, true, 2, 44100, 1},
        StreamCase{"mono_on_quad_device", 1, 44100, 2, 44100, {4}, {}, true, 4, 44100, 1},
        // other channel counts and another rate (resampled unless exactly twice)
        StreamCase{"quad_on_stereo_48000", 4, 44100, 2, 48000, {2}, {48000}, true, 2, 48000, 0},
        StreamCase{"three_22050_on_six_44100", 3, 22050, 2, 44100, {6}, {44100}, true, 6, 44100, 2},
        // no closest match: the device's own stream stands, and the conversion follows it
        StreamCase{"quad_no_match_query", 4, 44100, 2, 48000, {2}, {48000}, false, 2, 48000, 0},
        // the same channels at a rate that is not twice: resampled, not doubled
        StreamCase{"stereo_44100_on_48000_only", 2, 44100, 2, 48000, {}, {48000}, true, 2, 48000, 0},
        StreamCase{"mono_48000_on_stereo_44100_only", 1, 48000, 2, 44100, {2}, {44100}, true, 2, 44100, 0}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

TEST_F(AudioOutput, FixedDeviceStreamPlaysTheCallersBytesAsTheyAre) {
  mus_audio_output_properties_mutable(false);
  mus_audio_virtual_accept(nullptr, 0, nullptr, 0);
  // The device stays stereo 44100 although the sound says mono 22050: the caller supplies stereo.
  std::vector<float> s = signal(256 * 9, 2);
  int line = mus_audio_open_output(0, 22050, 1, MUS_LFLOAT, 1024);
  ASSERT_EQ(line, 0);
  for (size_t f = 0; f < s.size() / 2; f += 256)
    ASSERT_EQ(mus_audio_write(line, reinterpret_cast<char *>(s.data() + f * 2), 256 * 8), 0);
  ASSERT_EQ(mus_audio_close(line), 0);
  EXPECT_EQ(mus_audio_virtual_channels(), 2);
  EXPECT_EQ(mus_audio_virtual_srate(), 44100);
  EXPECT_TRUE(heard() == padded(s, 1024));
}

// ---------------------------------------------------------------- the ring's edges

TEST_F(AudioOutput, SoundsShorterThanTheRingAreHeardInFull) {
  // 100 frames (less than one buffer), 2.5 buffers, exactly four buffers, and four and a bit.
  for (int frames : {100, 1280, 2048, 2100}) {
    fresh_device(4096); // 512 stereo frames per buffer
    std::vector<float> s = signal(frames, 2);
    ASSERT_EQ(play(s, 2, 44100), 0) << frames;
    EXPECT_TRUE(heard() == padded(s, 1024)) << frames << " frames";
  }
}

// Whatever the device's blocks, the channel count and the player's writes, every frame is heard
// once, in order, with no silence inside the sound: blocks larger or smaller than a ring buffer,
// blocks that hold no whole number of the player's writes, channel counts that divide nothing,
// and a device that calls back irregularly.
TEST_F(AudioOutput, EveryFrameIsHeardInOrderWhateverTheBlocks) {
  struct {
    int chans;
    uint32_t reported, asked; // bytes; asked 0: as reported
    bool irregular;
  } cases[] = {
      {2, 2048, 4096, false}, {2, 4096, 1000, false}, {5, 12288, 0, false}, {7, 12288, 3000, false},
      {8, 4000, 0, true},     {3, 4092, 6000, true},  {1, 12288, 0, true},
  };
  for (const auto &c : cases) {
    fresh_device(c.reported);
    mus_audio_virtual_set_block(c.reported, c.asked);
    mus_audio_virtual_set_irregular(c.irregular);
    mus_audio_virtual_set_pace(2.0); // the player keeps ahead of the device on a loaded machine
    std::vector<float> s = signal(256 * 23 + 77, c.chans);
    ASSERT_EQ(play(s, c.chans, 44100), 0);
    Heard h = hear(recording(), s, c.chans);
    EXPECT_EQ(h.frames, s.size() / c.chans) << c.chans << " channels, blocks " << c.reported << "/" << c.asked << ": " << h;
    EXPECT_EQ(h.wrong + h.extra, 0u) << c.chans << " channels, blocks " << c.reported << "/" << c.asked << ": " << h;
    // Silence inside the sound only where the player truly fell behind (a loaded machine).
    EXPECT_LE(static_cast<long>(h.holes), mus_audio_virtual_underruns()) << c.chans << " channels: " << h;
  }
}

TEST_F(AudioOutput, WritesLargerThanARingBufferArePlayedWhole) {
  fresh_device(4096);
  std::vector<float> s = signal(1000, 2); // 8000 bytes for 4096-byte ring buffers
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 8000), 0);
  ASSERT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data()), 8000), 0);
  ASSERT_EQ(mus_audio_close(0), 0);
  EXPECT_TRUE(heard() == padded(s, 1024));
}

// A device that stops taking blocks for a while and then goes on (a busy sound server) is waited
// for: the whole sound is heard, and nothing counts as lost.
TEST_F(AudioOutput, StallOfAFewSecondsIsRiddenOut) {
  fresh_device(2048);
  mus_audio_virtual_set_pace(1.0);
  mus_audio_virtual_set_irregular(true);
  std::vector<float> s = signal(44100, 2);
  std::thread staller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mus_audio_virtual_stall_for(2.5);
  });
  int closed = play(s, 2, 44100);
  staller.join();
  EXPECT_EQ(closed, 0);
  EXPECT_STREQ(mus_audio_failure(), "");
  Heard h = hear(recording(), s, 2);
  EXPECT_EQ(h.frames, s.size() / 2) << h;
  EXPECT_EQ(h.wrong + h.extra, 0u) << h;
  EXPECT_LE(static_cast<long>(h.holes), mus_audio_virtual_underruns()) << h;
}

TEST_F(AudioOutput, RingIsReusedOrGrownAcrossOpens) {
  // Large, then smaller (the old ring serves, its old bytes never heard), then larger again.
  for (uint32_t bytes : {8192u, 2048u, 16384u}) {
    fresh_device(bytes);
    std::vector<float> s = signal(256 * 5 + 7, 2);
    ASSERT_EQ(play(s, 2, 44100), 0);
    EXPECT_TRUE(heard() == padded(s, bytes / 4)) << bytes;
  }
}

TEST_F(AudioOutput, NothingWrittenPlaysNothing) {
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  EXPECT_EQ(mus_audio_close(0), 0);
  EXPECT_FALSE(mus_audio_virtual_running());
  EXPECT_EQ(mus_audio_virtual_blocks(), 0);
  EXPECT_EQ(mus_audio_close(0), 0) << "a second close has nothing to do";
}

// ---------------------------------------------------------------- devices that go away

struct Loss {
  const char *name;
  void (*lose)();
};

class LostDevice : public AudioOutput, public ::testing::WithParamInterface<Loss> {};

// Plays ten seconds at real time and loses the device after a moment: the writes stop waiting,
// the close gives up, and nothing hangs.
TEST_P(LostDevice, PlaybackEndsWithinBoundedTime) {
  fresh_device(2048);
  mus_audio_virtual_set_pace(1.0);
  // A device that says it runs but never takes anything again is given up after the output's
  // patience, shortened here; a removed one at once.
  mus_audio_virtual_set_patience(1.0);
  std::vector<float> s = signal(441000, 2);
  std::thread loser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    GetParam().lose();
  });
  auto t0 = std::chrono::steady_clock::now();
  int closed = play(s, 2, 44100);
  double took = seconds_since(t0);
  loser.join();
  EXPECT_EQ(closed, -1);
  EXPECT_LT(took, 4.0);
  EXPECT_EQ(std::string(mus_audio_failure()).rfind("audio output lost: ", 0), 0u) << mus_audio_failure();
  EXPECT_FALSE(mus_audio_virtual_running());
  EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data()), 8), -1) << "closed: nothing to write to";
}

INSTANTIATE_TEST_SUITE_P(Losses, LostDevice,
                         ::testing::Values(Loss{"removed", mus_audio_virtual_remove},
                                           Loss{"hung", mus_audio_virtual_stall}),
                         [](const ::testing::TestParamInfo<Loss> &info) { return std::string(info.param.name); });

TEST_F(AudioOutput, DeviceGoneBeforeStartFailsTheStartingWriteAndTheClose) {
  std::vector<float> s = signal(256 * 3, 2);
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  mus_audio_virtual_remove();
  for (int b = 0; b < 3; b++) // the first two ring buffers fill without the device
    EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data() + 512 * b), 2048), 0);
  EXPECT_EQ(mus_audio_close(0), -1) << "the device could not be started";
  EXPECT_EQ(mus_audio_virtual_blocks(), 0);
}

TEST_F(AudioOutput, StartFailureIsReportedByTheWriteThatFillsTheRing) {
  fresh_device(2048); // one player block per ring buffer
  std::vector<float> s = signal(256 * 6, 2);
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  mus_audio_virtual_remove();
  for (int b = 0; b < 3; b++) EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data() + 512 * b), 2048), 0);
  EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data() + 512 * 3), 2048), -1);
  EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data() + 512 * 4), 2048), -1) << "ring still full";
  EXPECT_EQ(mus_audio_close(0), -1);
}

// ---------------------------------------------------------------- opening fails

TEST_F(AudioOutput, MissingDeviceGivesTheOpenMessageAndMinusOne) {
  struct {
    int status;
    const char *message;
  } cases[] = {
      {560227702, "open audio output err: 560227702 bad device\n"},
      {560492391, "open audio output err: 560492391 device permissions error\n"},
      {2003329396, "open audio output err: 2003329396 unspecified audio hardware error\n"},
      {12345, "open audio output err: 12345 unknown error\n"},
  };
  for (const auto &c : cases) {
    mus_audio_virtual_set_missing(c.status);
    ::testing::internal::CaptureStderr();
    int line = mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, -1);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(std::string(mus_audio_failure()) + "\n", c.message) << "kept for the program to show";
  }
  testutil::ErrorCapture errors;
  float x[2] = {0.5f, 0.5f};
  EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(x), 8), -1);
  EXPECT_EQ(errors.last_code(), MUS_CANT_WRITE_AUDIO);
  EXPECT_EQ(mus_audio_close(0), 0);
}

TEST_F(AudioOutput, ZeroBlockSizeIsABadProperty) {
  mus_audio_virtual_set_block(0, 4096);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "open audio output err: 561211770 bad property\n");
}

TEST_F(AudioOutput, NonsenseArgumentsAreErrors) {
  testutil::ErrorCapture errors;
  EXPECT_EQ(mus_audio_open_output(0, 44100, 0, MUS_LFLOAT, 2048), -1);
  EXPECT_EQ(errors.last_code(), MUS_AUDIO_CHANNELS_NOT_AVAILABLE);
  EXPECT_EQ(mus_audio_open_output(0, -5, 2, MUS_LFLOAT, 2048), -1);
  EXPECT_EQ(errors.last_code(), MUS_AUDIO_SRATE_NOT_AVAILABLE);
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  EXPECT_EQ(mus_audio_write(0, nullptr, 2048), -1);
  EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(errors.codes.data()), -4), -1);
  EXPECT_EQ(errors.last_code(), MUS_AUDIO_WRITE_ERROR);
  EXPECT_EQ(mus_audio_close(0), 0);
}

TEST_F(AudioOutput, OpeningAgainClosesTheOutputFirst) {
  std::vector<float> s = signal(300, 2);
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  ASSERT_EQ(mus_audio_write(0, reinterpret_cast<char *>(s.data()), 300 * 8), 0);
  ASSERT_EQ(mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048), 0);
  EXPECT_TRUE(heard() == padded(s, 1024)) << "what was written before is still played";
  EXPECT_EQ(mus_audio_close(0), 0);
}

// ---------------------------------------------------------------- what the output tells

TEST_F(AudioOutput, PropertiesNameTheBackendAndTheFloatFormat) {
  EXPECT_STREQ(mus_audio_moniker(), "virtual");
  mus_audio_virtual_use(false);
  EXPECT_STREQ(mus_audio_moniker(), "ALSA");
  EXPECT_EQ(mus_audio_compatible_sample_type(0), MUS_LFLOAT);
  EXPECT_EQ(mus_audio_device_sample_type(0), MUS_LFLOAT);
  EXPECT_EQ(mus_audio_device_channels(0), 2);
  EXPECT_FALSE(mus_audio_output_properties_mutable(false));
  EXPECT_TRUE(mus_audio_output_properties_mutable(true));
  EXPECT_EQ(mus_audio_initialize(), 0);
}

} // namespace
