// The player on the virtual device: what reaches the device is the file's samples as
// interleaved floats, block by block, for every stream the device may force on them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Player.h"
#include "wav_file.h"

using namespace audiotest;

namespace {

class Playback : public ::testing::Test {
protected:
  void SetUp() override { fresh_device(); }
  void TearDown() override {
    mus_audio_virtual_reset();
    mus_audio_virtual_use(false);
  }
  // Plays a fresh file of these samples and returns what play returned.
  bool playFile(const std::vector<short> &samples, int chans, int srate) {
    std::string path = dir.file("s" + std::to_string(files++) + ".wav");
    write_wav(path, samples, chans, srate);
    Player sound;
    if (!sound.open(QString::fromStdString(path))) return false;
    bool played = sound.play();
    sound.close();
    return played;
  }
  testutil::TempDir dir;
  int files = 0;
};

struct FileCase {
  const char *name;
  int chans, srate;                    // the file
  std::vector<int> ok_chans, ok_rates; // what the device agrees to (it starts stereo 44100)
  int dev_chans, copies;               // what it then plays: channels, frames per file frame
};

class PlaybackStreams : public Playback, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PlaybackStreams, DeviceGetsTheFilesSamples) {
  const FileCase &c = GetParam();
  uint32_t block = 2 * 256 * 4 * c.dev_chans * c.copies; // two of the player's blocks
  fresh_device(block);
  mus_audio_virtual_accept(c.ok_chans.data(), static_cast<int>(c.ok_chans.size()), c.ok_rates.data(),
                           static_cast<int>(c.ok_rates.size()));
  std::vector<short> samples = pcm16(256 * 13 + 77, c.chans);
  ASSERT_TRUE(playFile(samples, c.chans, c.srate));
  std::vector<float> want = padded(converted(as_floats(samples), c.chans, c.dev_chans, c.copies), block / 4);
  std::vector<float> got = heard();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlaybackStreams,
    ::testing::Values(FileCase{"mono", 1, 44100, {}, {}, 1, 1},                 // choice 0
                      FileCase{"stereo", 2, 44100, {}, {}, 2, 1},               // choice 0
                      FileCase{"stereo_22050", 2, 22050, {}, {44100}, 2, 2},    // choice 1
                      FileCase{"mono_stereo_device", 1, 44100, {2}, {}, 2, 1},  // choice 2
                      FileCase{"mono_22050", 1, 22050, {2}, {44100}, 2, 2},     // choice 3
                      FileCase{"quad", 4, 44100, {2}, {}, 2, 1},                // choice 4
                      FileCase{"quad_22050", 4, 22050, {2}, {44100}, 2, 2}),    // choice 5
    [](const ::testing::TestParamInfo<FileCase> &info) { return std::string(info.param.name); });

TEST_F(Playback, FileShorterThanOneBufferIsHeardInFull) {
  fresh_device(8192); // 1024 stereo frames per ring buffer; the file has 300 (blocks of 256 and 44)
  std::vector<short> samples = pcm16(300, 2);
  ASSERT_TRUE(playFile(samples, 2, 44100));
  EXPECT_TRUE(heard() == padded(as_floats(samples), 2048));
}

TEST_F(Playback, EmptyFileOpensNoOutput) {
  mus_audio_virtual_set_missing(560227702); // an open would say so on standard error
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(playFile({}, 2, 44100));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Playback, StopBeforeTheFirstBlockOpensNoOutput) {
  std::string path = dir.file("s.wav");
  write_wav(path, pcm16(5000, 2), 2, 44100);
  Player sound;
  ASSERT_TRUE(sound.open(QString::fromStdString(path)));
  sound.stop = true; // the window clears it when it starts the thread, never play itself
  EXPECT_TRUE(sound.play());
  EXPECT_EQ(mus_audio_virtual_blocks(), 0);
  EXPECT_TRUE(sound.stop);
}

TEST_F(Playback, NoOutputEndsThePlaybackWithTheMessage) {
  mus_audio_virtual_set_missing(560227702);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(playFile(pcm16(5000, 2), 2, 44100));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "open audio output err: 560227702 bad device\n");
  EXPECT_EQ(mus_audio_virtual_blocks(), 0);
}

TEST_F(Playback, UnopenedSoundPlaysNothing) {
  Player sound;
  EXPECT_FALSE(sound.play());
  EXPECT_FALSE(sound.open(QString::fromStdString(dir.file("missing.wav"))));
  EXPECT_FALSE(sound.play());
  EXPECT_EQ(mus_audio_virtual_blocks(), 0);
}

} // namespace

namespace {

// A looped range of a file, as the library reads it and as the decoding layer does (sox makes the
// FLAC of the same samples): each turn of the loop moves the reader back to the range's start, and
// the device gets the range again and again with nothing between, then stops at its end.
class PlaybackRange : public Playback, public ::testing::WithParamInterface<const char *> {};

TEST_P(PlaybackRange, LoopedRangeReachesTheDeviceWholeEachTime) {
  const int chans = 2, srate = 44100;
  const std::vector<short> samples = pcm16(srate, chans);
  const std::string wav = dir.file("range.wav"), path = dir.file(std::string("range.") + GetParam());
  write_wav(wav, samples, chans, srate);
  if (path != wav) {
    ASSERT_TRUE(testutil::run("sox '" + wav + "' '" + path + "'"));
  }
  const long long a = 1000 + 3, b = 5000 + 77, len = b - a;

  Player player;
  ASSERT_TRUE(player.open(QString::fromStdString(path)));
  PlayControl control;
  control.setLoop(true);
  std::atomic<bool> done{false};
  std::thread thread([&] {
    player.play(PlayRange{a, b}, control);
    done = true;
  });
  while (heard().size() < static_cast<size_t>(2.5 * len * chans) && !done)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  control.setLoop(false);
  thread.join();
  EXPECT_EQ(control.heardFrame(), -1) << "after the end";

  const std::vector<float> floats = as_floats(samples);
  const std::vector<float> once(floats.begin() + a * chans, floats.begin() + b * chans);
  std::vector<float> got = heard(), want;
  while (!got.empty() && got.back() == 0.0f) got.pop_back(); // the last block's silence
  while (want.size() < got.size()) want.insert(want.end(), once.begin(), once.end());
  EXPECT_GE(got.size() / once.size(), 3u);
  ASSERT_EQ(got.size(), want.size()) << "not a whole number of turns";
  EXPECT_TRUE(got == want);
}

INSTANTIATE_TEST_SUITE_P(Files, PlaybackRange, ::testing::Values("wav", "flac"));

} // namespace
