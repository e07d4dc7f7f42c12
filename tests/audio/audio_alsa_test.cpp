// The ALSA backend on a machine without sound: the open fails cleanly, with its message and the
// reason in words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mus.h"
#include "test_util.h"

TEST(AlsaOutput, NoSoundDeviceFailsTheOpenWithTheMessage) {
  ASSERT_STREQ(mus_audio_moniker(), "ALSA");
  ::testing::internal::CaptureStderr();
  int line = mus_audio_open_output(0, 44100, 2, MUS_LFLOAT, 2048);
  std::string err = ::testing::internal::GetCapturedStderr();
  if (line == 0) {
    mus_audio_close(line);
    GTEST_SKIP() << "this machine has a sound device";
  }
  EXPECT_EQ(line, -1);
  // Two lines, and nothing from ALSA itself: in words, the device and ALSA's reason; then the
  // output's own message.
  const std::string words = mus_audio_device_failure();
  EXPECT_EQ(words.rfind("Sound output \"default\" could not be opened: ", 0), 0u) << words;
  EXPECT_GT(words.size(), std::string("Sound output \"default\" could not be opened: ").size()) << words;
  EXPECT_EQ(err.rfind(words + "\nopen audio output err: ", 0), 0u) << err;
  EXPECT_EQ(err.find('\n', words.size() + 1), err.size() - 1) << "two lines, and nothing from ALSA itself: " << err;
  // Playing on regardless does no harm.
  testutil::ErrorCapture errors;
  std::vector<float> block(512, 0.25f);
  EXPECT_EQ(mus_audio_write(line, reinterpret_cast<char *>(block.data()), 2048), -1);
  EXPECT_EQ(errors.last_code(), MUS_CANT_WRITE_AUDIO);
  EXPECT_EQ(mus_audio_close(line), 0);
}
