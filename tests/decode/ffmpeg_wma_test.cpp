// WMA 1 and 2 in ASF, whose header states the length only to the millisecond: the length given at
// open must be exactly the frames that decoding the whole file gives, for files that ffmpeg writes
// at every rate the codecs take, mono and stereo, from no whole frame to a few seconds, at a few
// bit rates. The same file read after a seek near its end gives what a straight read gives there.
// A file with packets gone from its middle (its time stamps jump, its header still states the
// whole length) and WMA in another container are counted frame by frame, exactly too.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_files.h"

using codecfiles::capture;

namespace {

struct Case {
  const char *codec; // ffmpeg's encoder
  int rate, chans;
  double seconds;
  const char *bitrate; // ffmpeg's -b:a, or its default
};

// Every rate with both codecs and both channel counts among the rows; lengths from less than one
// codec frame (nothing decodes) and two or three frames to several seconds, none a whole number of
// frames; 512-frame codec frames up to 16 kHz, 1024 to 22.05 kHz (and WMA 1 at 32 kHz), 2048 above.
const Case cases[] = {
    {"wmav1", 8000, 1, 0.01, ""},      {"wmav2", 8000, 2, 2.5, ""},       {"wmav1", 11025, 2, 0.05, ""},
    {"wmav2", 11025, 1, 1.7, "32k"},   {"wmav1", 16000, 1, 3.1, ""},      {"wmav2", 16000, 2, 0.1, ""},
    {"wmav1", 22050, 2, 0.61, "64k"},  {"wmav2", 22050, 1, 4.0, ""},      {"wmav1", 32000, 1, 2.2, ""},
    {"wmav2", 32000, 2, 0.15, ""},     {"wmav1", 44100, 2, 5.3, "192k"},  {"wmav2", 44100, 1, 0.08, ""},
    {"wmav2", 44100, 2, 7.77, "128k"}, {"wmav1", 48000, 1, 1.3, ""},      {"wmav2", 48000, 2, 3.05, "32k"},
    {"wmav1", 48000, 2, 0.2, "96k"},
};

class FfmpegWma : public ::testing::Test {
protected:
  FfmpegWma() { mus_sound_initialize(); }

  // The file ffmpeg writes from a sox recording of the case's shape.
  bool make(const Case &c, const std::string &path) {
    const std::string src = dir.file("src.wav");
    const std::string bitrate = *c.bitrate ? std::string(" -b:a ") + c.bitrate : "";
    return codecfiles::make_source(src, c.rate, c.chans, 16, c.seconds) &&
           testutil::run("ffmpeg -v error -y -i '" + src + "' -c:a " + c.codec + bitrate + " '" + path + "'");
  }

  testutil::TempDir dir;
};

std::vector<double> ffmpeg_samples(const std::string &path) {
  return codecfiles::doubles_of(capture("ffmpeg -v error -i '" + path + "' -f f64le - 2>/dev/null"));
}

// The length at open, the frames read to the end and ffmpeg's frames are one number, and the
// samples are ffmpeg's.
void expect_exact(const std::string &path, int chans) {
  decode_file *f = decode_open(path.c_str(), DECODE_FFMPEG);
  ASSERT_NE(f, nullptr);
  const mus_long_t atOpen = decode_framples(f);
  decode_close(f);
  std::vector<double> ours;
  int read = 0;
  ASSERT_TRUE(codecfiles::decode_all(path, DECODE_FFMPEG, ours, read, 1000));
  ASSERT_EQ(read, chans);
  const std::vector<double> theirs = ffmpeg_samples(path);
  EXPECT_EQ(atOpen * chans, static_cast<mus_long_t>(theirs.size()));
  ASSERT_EQ(ours.size(), theirs.size());
  double worst = 0;
  for (size_t i = 0; i < ours.size(); i++) worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
  EXPECT_LE(worst, 1e-7);
}

TEST_F(FfmpegWma, LengthAtOpenIsWhatDecodingTheWholeFileGives) {
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate) + " Hz " + std::to_string(c.chans) + " ch " +
                 std::to_string(c.seconds) + " s " + c.bitrate);
    const std::string path = dir.file("x.wma");
    ASSERT_TRUE(make(c, path));
    expect_exact(path, c.chans);
  }
}

// The last 300 frames read after a seek, and 300 from a little past the middle, are those of a
// straight read.
TEST_F(FfmpegWma, ASeekNearTheEndReadsWhatReadingThroughGives) {
  const Case picked[] = {cases[1], cases[10], cases[14]};
  for (const Case &c : picked) {
    SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate));
    const std::string path = dir.file("x.wma");
    ASSERT_TRUE(make(c, path));
    std::vector<double> straight;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, DECODE_FFMPEG, straight, chans, 4096));
    const mus_long_t frames = static_cast<mus_long_t>(straight.size()) / chans;
    decode_file *f = decode_open(path.c_str(), DECODE_FFMPEG);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(decode_framples(f), frames);
    for (mus_long_t at : {frames - 300, frames * 3 / 5, frames - 300}) {
      SCOPED_TRACE(at);
      ASSERT_EQ(codecfiles::worst_after_seek(f, at, 300, straight, chans), 0.0);
    }
    std::vector<std::vector<double>> planes(static_cast<size_t>(chans), std::vector<double>(300));
    std::vector<double *> bufs;
    for (auto &p : planes) bufs.push_back(p.data());
    EXPECT_EQ(decode_read(f, 300, chans, bufs.data()), 0);
    decode_close(f);
  }
}

// Two ASF packets cut out of the middle, or just after the first: the stream decodes on past the
// gap, so the frames are fewer than the whole file's, while the stamps at both ends and the header
// still agree with the whole length. The packets no longer keep time with their bytes, and the
// frames are counted. WMA in Matroska is counted as every stream there is.
TEST_F(FfmpegWma, WhereTheStampsCannotBeTrustedTheFramesAreCounted) {
  const Case c = {"wmav2", 44100, 2, 3.0, ""};
  const std::string whole = dir.file("whole.wma"), gap = dir.file("gap.wma"), mka = dir.file("wma.mka");
  ASSERT_TRUE(make(c, whole));
  const std::string bytes = capture("cat '" + whole + "'");
  // The data object's packets follow its 50 bytes; each is as long as the file properties' least
  // (and greatest) packet size says, 92 bytes into that object.
  const std::string data("\x36\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
  const std::string properties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
  const size_t d = bytes.find(data), p = bytes.find(properties);
  ASSERT_NE(d, std::string::npos);
  ASSERT_NE(p, std::string::npos);
  size_t packet = 0;
  for (int i = 3; i >= 0; i--) packet = packet << 8 | static_cast<unsigned char>(bytes[p + 92 + static_cast<size_t>(i)]);
  ASSERT_GT(packet, 0u);
  const size_t first = d + 50, packets = (bytes.size() - first) / packet;
  ASSERT_GE(packets, 8u);
  const size_t wholeSize = ffmpeg_samples(whole).size();
  for (size_t from : {packets / 2, size_t{1}}) {
    SCOPED_TRACE("packets gone from " + std::to_string(from));
    std::string cut = bytes;
    cut.erase(first + from * packet, 2 * packet);
    testutil::write_file(gap, cut);
    expect_exact(gap, 2);
    EXPECT_LT(ffmpeg_samples(gap).size(), wholeSize);
  }

  ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + whole + "' -c copy '" + mka + "'"));
  expect_exact(mka, 2);
}

} // namespace
