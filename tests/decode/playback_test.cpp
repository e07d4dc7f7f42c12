// Playback of compressed files: Player::play on the virtual device hands it, block by block, the
// very floats it hands on for the WAVE file a FLAC was made from, and for an Ogg Vorbis file the
// samples its decoder gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QString>

#include "Player.h"
#include "codec_files.h"
#include "wav_file.h"

using namespace audiotest;

namespace {

class CompressedPlayback : public ::testing::Test {
protected:
  void SetUp() override { fresh_device(); }
  void TearDown() override {
    mus_audio_virtual_reset();
    mus_audio_virtual_use(false);
  }
  // What the device heard of the file; empty when it did not open.
  std::vector<float> heardOf(const std::string &path) {
    fresh_device();
    Player sound;
    if (!sound.open(QString::fromStdString(path))) return {};
    EXPECT_TRUE(sound.play());
    sound.close();
    return heard();
  }
  testutil::TempDir dir;
};

TEST_F(CompressedPlayback, FlacPlaysAsTheWaveItWasMadeFrom) {
  const std::string wav = dir.file("s.wav"), flac = dir.file("s.flac");
  const std::vector<short> samples = pcm16(256 * 9 + 100, 2);
  write_wav(wav, samples, 2, 44100);
  ASSERT_TRUE(testutil::run("flac -s -f -o '" + flac + "' '" + wav + "'"));
  const std::vector<float> fromWav = heardOf(wav);
  ASSERT_FALSE(fromWav.empty());
  EXPECT_TRUE(heardOf(flac) == fromWav);
  EXPECT_TRUE(fromWav == padded(as_floats(samples), mus_audio_virtual_block_bytes() / 4));
}

TEST_F(CompressedPlayback, VorbisPlaysItsDecodedSamples) {
  const std::string wav = dir.file("v.wav"), ogg = dir.file("v.ogg");
  write_wav(wav, pcm16(256 * 9 + 100, 2), 2, 44100);
  ASSERT_TRUE(testutil::run("oggenc -Q -o '" + ogg + "' '" + wav + "'"));
  std::vector<double> decoded;
  int chans = 0;
  ASSERT_TRUE(codecfiles::decode_all(ogg, DECODE_VORBIS, decoded, chans));
  const std::vector<float> want(decoded.begin(), decoded.end());
  const std::vector<float> got = heardOf(ogg);
  ASSERT_FALSE(got.empty());
  // The device's blocks: the decoded samples, then silence to the end of the last block. (A
  // block that happens to be silent would be dropped by heard(): none is, in this signal.)
  EXPECT_TRUE(got == padded(want, mus_audio_virtual_block_bytes() / 4));
}

} // namespace
