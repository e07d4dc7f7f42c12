// The ALSA backend end to end on ALSA's "null" device, made the default by a configuration file
// in a home folder of the test's own: the audio thread, its writes, the stop and the release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mus.h"
#include "test_util.h"

TEST(AlsaOutput, PlaysOnTheNullDevice) {
  testutil::TempDir home;
  testutil::write_file(home.file(".asoundrc"), std::string("pcm.!default { type null }\n"));
  setenv("HOME", home.path().c_str(), 1); // read by ALSA at its first open, below

  for (int chans : {1, 2, 3}) { // 3: frames cut by the end of ALSA's block go on in the next one
    ASSERT_EQ(mus_audio_open_output(0, 44100, chans, MUS_LFLOAT, 256 * chans * 4), 0) << chans;
    std::vector<float> block(256 * chans, 0.25f);
    for (int b = 0; b < 40; b++)
      EXPECT_EQ(mus_audio_write(0, reinterpret_cast<char *>(block.data()), 256 * chans * 4), 0);
    EXPECT_EQ(mus_audio_close(0), 0) << chans;
  }
  EXPECT_STREQ(mus_audio_moniker(), "ALSA");
}
