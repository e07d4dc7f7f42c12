// The player on the virtual device: what reaches the device is the file's samples as
// interleaved floats, block by block, for every stream the device may force on them.
#include <gtest/gtest.h>

#include <string>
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
