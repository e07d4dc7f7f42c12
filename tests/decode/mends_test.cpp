// Files shaped like the ones that used to read wrongly, each made here by the codec's own tool:
// an MP3 cut short after lame's tag, an MP3 with only an ID3v1 tag, Ogg streams whose last
// granule position is forged huge, FLAC cut short, and chained Ogg streams whose middle link has
// another format. The references are mpg123, ffmpeg and the codecs' own decoders.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_files.h"

using codecfiles::capture;

namespace {

std::string said; // the library's last message
void remember(int, char *msg) { said = msg ? msg : ""; }

class Mends : public ::testing::Test {
protected:
  Mends() {
    mus_sound_initialize();
    old = mus_error_set_handler(remember);
    said.clear();
  }
  ~Mends() override { mus_error_set_handler(old); }
  // The first `bytes` bytes of `from` as `to`.
  void cut(const std::string &from, const std::string &to, long bytes) {
    std::string data = capture("cat '" + from + "'");
    data.resize(static_cast<size_t>(std::max(0L, bytes)));
    FILE *out = fopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(data.data(), 1, data.size(), out);
    fclose(out);
  }
  long size_of(const std::string &path) { return std::atol(capture("stat -c %s '" + path + "'").c_str()); }
  mus_error_handler_t *old;
  testutil::TempDir dir;
};

double worst_difference(const std::vector<double> &a, const std::vector<double> &b) {
  double worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// A cut MP3 starts where the whole one does (lame's delay left out, as its tag says), and is as
// long as mpg123 finds it; the file whose last frame is gone is shorter than the whole one.
TEST_F(Mends, AnMp3CutShortStartsWhereTheWholeOneDoes) {
  const std::string src = dir.file("src.wav"), whole = dir.file("whole.mp3");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 2.0));
  ASSERT_TRUE(testutil::run(codecfiles::encode_command(DECODE_MP3, src, whole, "t") + " 2>/dev/null"));
  std::vector<double> full;
  int chans = 0;
  ASSERT_TRUE(codecfiles::decode_all(whole, DECODE_MP3, full, chans));
  EXPECT_EQ(full.size(), 2u * 88200u);
  const long bytes = size_of(whole);
  // (A 128 kbit/s frame at 44.1 kHz is 417 or 418 bytes.)
  for (long keep : {bytes * 95 / 100, bytes * 99 / 100, bytes - 418}) {
    SCOPED_TRACE(keep);
    const std::string path = dir.file("cut.mp3");
    cut(whole, path, keep);
    std::vector<double> ours;
    ASSERT_TRUE(codecfiles::decode_all(path, DECODE_MP3, ours, chans));
    const std::vector<double> theirs = codecfiles::floats_of(capture("mpg123 -q -e f32 -s '" + path + "' 2>/dev/null"));
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LT(ours.size(), full.size());
    EXPECT_LE(worst_difference(ours, theirs), 1e-7);
    // The same samples as the whole file's, up to the last frame or two (whose overlap is gone).
    std::vector<double> head(ours.begin(), ours.end() - std::min<long>(static_cast<long>(ours.size()), 2 * 2304));
    EXPECT_LE(worst_difference(head, full), 1e-7);
  }
}

// An APE tag (version 2): items "Title" and "Comment", and its 32-byte footer.
std::string ape_tag() {
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto item = [&](const std::string &key, const std::string &value) { return le32(uint32_t(value.size())) + le32(0) + key + '\0' + value; };
  const std::string items = item("Title", "An APE title") + item("Comment", "x");
  return items + "APETAGEX" + le32(2000) + le32(uint32_t(items.size() + 32)) + le32(2) + le32(0) + std::string(8, '\0');
}

// A file with only an ID3v1 tag, as lame writes it, shows its title and artist; so does one
// with an APE tag before the ID3v1 tag.
TEST_F(Mends, AnMp3WithOnlyAnId3v1TagShowsIt) {
  const std::string src = dir.file("src.wav"), path = dir.file("v1.mp3");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 0.5));
  ASSERT_TRUE(testutil::run("lame --quiet --id3v1-only --tt 'One title' --ta 'An artist' '" + src + "' '" + path + "'"));
  const std::string plain = capture("cat '" + path + "'");
  for (bool ape : {false, true}) {
    SCOPED_TRACE(ape ? "APE and ID3v1" : "ID3v1");
    std::string bytes = plain;
    if (ape) bytes.insert(bytes.size() - 128, ape_tag());
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    decode_file *f = decode_open(path.c_str(), DECODE_MP3);
    ASSERT_NE(f, nullptr);
    const std::string comment = decode_comment(f) ? decode_comment(f) : "";
    decode_close(f);
    EXPECT_NE(comment.find("TITLE=One title"), std::string::npos) << comment;
    EXPECT_NE(comment.find("ARTIST=An artist"), std::string::npos) << comment;
    EXPECT_EQ(capture("mpg123 -t '" + path + "' 2>&1 | grep -c 'Title: *One title'"), "1\n");
  }
}

// The Ogg page checksum (polynomial 0x04C11DB7, no reflection), over the page with its own
// checksum field zeroed.
uint32_t ogg_crc(const unsigned char *p, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; i++) {
    crc ^= static_cast<uint32_t>(p[i]) << 24;
    for (int k = 0; k < 8; k++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The last page's granule position set to `granule`, its checksum made right again.
void forge_last_granule(std::string &data, int64_t granule) {
  const size_t at = data.rfind("OggS");
  ASSERT_NE(at, std::string::npos);
  unsigned char *page = reinterpret_cast<unsigned char *>(&data[at]);
  for (int i = 0; i < 8; i++) page[6 + i] = static_cast<unsigned char>(static_cast<uint64_t>(granule) >> (8 * i));
  for (int i = 0; i < 4; i++) page[22 + i] = 0;
  const uint32_t crc = ogg_crc(page, data.size() - at);
  for (int i = 0; i < 4; i++) page[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

// A 5.1 Opus and an 8-channel Vorbis stream whose last granule position is forged huge: the
// stated length stays within what the file can hold, so frames times channels is a number, and
// reading ends where the stream does.
TEST_F(Mends, AForgedHugeLengthIsBoundedAndReadingFindsTheEnd) {
  struct Forged {
    int codec, chans;
    const char *options;
  } cases[] = {{DECODE_OPUS, 6, ""}, {DECODE_VORBIS, 8, ""}};
  for (const Forged &c : cases) {
    for (int64_t granule : {INT64_MAX - 1, INT64_MAX / 3, int64_t(1) << 53}) {
      SCOPED_TRACE(std::string(decode_codec_name(c.codec)) + " " + std::to_string(granule));
      const std::string src = dir.file("src.wav"), path = dir.file(std::string("f") + codecfiles::extension(c.codec));
      ASSERT_TRUE(codecfiles::make_source(src, 48000, c.chans, 16, 0.5));
      ASSERT_TRUE(testutil::run(codecfiles::encode_command(c.codec, src, path, "t", c.options) + " 2>/dev/null"));
      std::string data = capture("cat '" + path + "'");
      forge_last_granule(data, granule);
      FILE *out = fopen(path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(data.data(), 1, data.size(), out);
      fclose(out);

      decode_file *f = decode_open(path.c_str(), c.codec);
      if (!f) continue; // refused with a message: as good
      const mus_long_t stated = decode_framples(f);
      EXPECT_GE(stated, 0);
      EXPECT_LE(stated, INT64_MAX / c.chans);
      EXPECT_LE(stated, static_cast<mus_long_t>(data.size()) * 8192);
      decode_close(f);
      std::vector<double> ours;
      int chans = 0;
      ASSERT_TRUE(codecfiles::decode_all(path, c.codec, ours, chans, 4096));
      // Every frame the stream holds (its end no longer trimmed by the forged granule).
      EXPECT_GE(ours.size(), 24000u * static_cast<size_t>(c.chans));
      EXPECT_LE(ours.size(), (24000u + 5760u) * static_cast<size_t>(c.chans));
    }
  }
}

std::string info_program() {
  const char *bin = getenv("TRIVORN_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/app/trivorn-info";
}

// FLAC and Ogg FLAC cut to 60 %: trivorn-info --samples gives what ffmpeg gives, says on
// standard error where the stream ends, and its exit status says the file was short; --map too.
TEST_F(Mends, AFlacCutShortSaysSoAndExitsWithAFailure) {
  for (const char *options : {"", "--ogg"}) {
    SCOPED_TRACE(options);
    const std::string src = dir.file("src.wav"), whole = dir.file("whole.flac"), path = dir.file("cut.flac");
    ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 2.0));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(DECODE_FLAC, src, whole, "t", options) + " 2>/dev/null"));
    cut(whole, path, size_of(whole) * 6 / 10);
    const std::string err = dir.file("err.txt"), samples = dir.file("samples.raw");
    const std::string info = "'" + info_program() + "'";
    EXPECT_FALSE(testutil::run(info + " --samples '" + path + "' >'" + samples + "' 2>'" + err + "'"));
    const std::string message = capture("cat '" + err + "'");
    EXPECT_NE(message.find("stream ends at frame"), std::string::npos) << message;
    EXPECT_NE(message.find("of the 88200 its header states"), std::string::npos) << message;
    const std::vector<double> ours = codecfiles::doubles_of(capture("cat '" + samples + "'"));
    const std::vector<double> theirs = codecfiles::doubles_of(capture("ffmpeg -v quiet -i '" + path + "' -f f64le - 2>/dev/null"));
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(worst_difference(ours, theirs), 0.0);
    EXPECT_FALSE(testutil::run(info + " --map '" + path + "' >/dev/null 2>'" + err + "'"));
    EXPECT_NE(capture("cat '" + err + "'").find("stream ends at frame"), std::string::npos);
    // The whole file reads without a word and with success.
    EXPECT_TRUE(testutil::run(info + " --samples '" + whole + "' >/dev/null 2>'" + err + "'"));
    EXPECT_EQ(capture("cat '" + err + "'"), "");
  }
}

// Matroska, WebM and ASF (WMA) cut to 60 %: their headers still state the whole length, which
// FFmpeg's counting would quietly replace by what is there. trivorn-info says where the stream
// ends, gives ffmpeg's samples and exits with a failure, as for FLAC; the whole files read without
// a word, and so does a video whose sound ends a second before its picture (the container's
// length is the picture's there).
TEST_F(Mends, AMatroskaOrAsfFileCutShortSaysSoAndExitsWithAFailure) {
  struct Kind {
    const char *file, *options, *codec;
  };
  const Kind kinds[] = {
      {"vorbis.mka", "-c:a libvorbis", "Vorbis"},
      {"opus.webm", "-c:a libopus", "Opus"},
      {"aac.mka", "-c:a aac", "AAC"},
      {"wma.wma", "-c:a wmav2", "WMA 2"},
  };
  const std::string src = dir.file("src.wav"), err = dir.file("err.txt"), samples = dir.file("samples.raw");
  ASSERT_TRUE(codecfiles::make_source(src, 48000, 2, 16, 6.0));
  const std::string info = "'" + info_program() + "'";
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.file);
    const std::string whole = dir.file(k.file), path = dir.file(std::string("cut-") + k.file);
    ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' " + k.options + " '" + whole + "'"));
    EXPECT_TRUE(testutil::run(info + " --samples '" + whole + "' >/dev/null 2>'" + err + "'"));
    EXPECT_EQ(capture("cat '" + err + "'"), "");
    cut(whole, path, size_of(whole) * 6 / 10);
    EXPECT_FALSE(testutil::run(info + " --samples '" + path + "' >'" + samples + "' 2>'" + err + "'"));
    const std::string message = capture("cat '" + err + "'");
    EXPECT_NE(message.find(std::string(k.codec) + " stream ends at frame"), std::string::npos) << message;
    EXPECT_NE(message.find("its header states"), std::string::npos) << message;
    const std::vector<double> ours = codecfiles::doubles_of(capture("cat '" + samples + "'"));
    const std::vector<double> theirs = codecfiles::doubles_of(capture("ffmpeg -v quiet -i '" + path + "' -f f64le - 2>/dev/null"));
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(worst_difference(ours, theirs), 1e-6);
  }
  const std::string video = dir.file("video.mkv");
  ASSERT_TRUE(testutil::run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=7 -i '" + src +
                            "' -c:v mpeg4 -c:a libvorbis '" + video + "'"));
  EXPECT_TRUE(testutil::run(info + " --samples '" + video + "' >/dev/null 2>'" + err + "'"));
  EXPECT_EQ(capture("cat '" + err + "'"), "");
}

// An MP4 file whose index comes last (ffmpeg's way, and most phones'), cut short: its sound cannot
// be found, and saying so is the answer, not the compressed bytes read as raw 16-bit samples with
// exit status 0. Cut anywhere, even inside its first box; the whole file reads.
TEST_F(Mends, AnMp4FileCutBeforeItsIndexCannotBeOpenedAndSaysWhy) {
  const std::string src = dir.file("src.wav"), err = dir.file("err.txt"), out = dir.file("out.txt");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 3.0));
  const std::string info = "'" + info_program() + "'";
  const struct {
    const char *file, *command;
  } kinds[] = {
      {"aac.m4a", "-c:a aac"},
      {"alac.m4a", "-c:a alac"},
      {"video.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:duration=3 -c:v mpeg4 -c:a aac -shortest"},
  };
  for (const auto &k : kinds) {
    SCOPED_TRACE(k.file);
    const std::string whole = dir.file(k.file);
    ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' " + k.command + " '" + whole + "'"));
    ASSERT_TRUE(testutil::run(info + " '" + whole + "' >'" + out + "' 2>'" + err + "'")) << capture("cat '" + err + "'");
    for (const long size : {size_of(whole) * 9 / 10, size_of(whole) / 2, 20L}) {
      SCOPED_TRACE(size);
      const std::string path = dir.file(std::string("cut-") + k.file);
      cut(whole, path, size);
      EXPECT_FALSE(testutil::run(info + " '" + path + "' >'" + out + "' 2>'" + err + "'"));
      const std::string message = capture("cat '" + err + "'");
      EXPECT_NE(message.find("an MP4 file without its index (no moov box)"), std::string::npos) << message;
      EXPECT_EQ(capture("grep -c raw '" + out + "'"), "0\n");
      EXPECT_FALSE(testutil::run(info + " --samples '" + path + "' >'" + out + "' 2>/dev/null"));
      EXPECT_EQ(size_of(out), 0);
    }
  }
}

// A chained Ogg stream whose middle link has another format (mono at another rate): the message
// says so, and the links that keep the first one's format are read, one after the other, as the
// same links read alone.
TEST_F(Mends, AChainedOggReadsEveryLinkThatKeepsTheFormat) {
  for (int codec : {DECODE_VORBIS, DECODE_OPUS}) {
    SCOPED_TRACE(decode_codec_name(codec));
    const std::string ext = codecfiles::extension(codec);
    const std::string stereo = dir.file("stereo.wav"), mono = dir.file("mono.wav");
    ASSERT_TRUE(codecfiles::make_source(stereo, 48000, 2, 16, 1.5));
    ASSERT_TRUE(codecfiles::make_source(mono, 22050, 1, 16, 0.4));
    const std::string a = dir.file("a" + ext), m = dir.file("m" + ext), b = dir.file("b" + ext), chain = dir.file("chain" + ext);
    // Serial numbers of their own: a chain's links must differ in them.
    const std::string serial = codec == DECODE_OPUS ? "--serial " : "-s ";
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(codec, stereo, a, "a", serial + "11") + " 2>/dev/null"));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(codec, mono, m, "m", serial + "12") + " 2>/dev/null"));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(codec, stereo, b, "b", serial + "13") + " 2>/dev/null"));
    ASSERT_TRUE(testutil::run("cat '" + a + "' '" + m + "' '" + b + "' > '" + chain + "'"));

    std::vector<double> first, second, ours;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(a, codec, first, chans));
    ASSERT_TRUE(codecfiles::decode_all(b, codec, second, chans));
    said.clear();
    ASSERT_TRUE(codecfiles::decode_all(chain, codec, ours, chans));
    EXPECT_NE(said.find("1 of the 3 links"), std::string::npos) << said;
    EXPECT_EQ(chans, 2);
    std::vector<double> both = first;
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(ours.size(), both.size());
    // The links alone are decoded by FFmpeg, the chain by the codec's own library.
    EXPECT_LE(worst_difference(ours, both), codec == DECODE_OPUS ? 1.0 / 16384 : 1e-6);
  }
}

} // namespace
