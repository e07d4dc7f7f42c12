// The kinds of sound read through FFmpeg's libraries (AAC in .m4a and ADTS, ALAC, WMA, AC-3,
// E-AC-3, the sound of .mp4, .mkv and .webm videos), in files that ffmpeg writes now from a
// signal sox makes: facts and samples against ffmpeg's own decoding, ALAC against its source
// WAVE exactly, reads out of order, the info text, and damaged files of every kind.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "codec_files.h"

using codecfiles::capture;

namespace {

struct Kind {
  const char *label;
  const char *file;    // the name written; its extension picks ffmpeg's container
  const char *options; // ffmpeg's, between the source and the output
  int rate, chans, bits;
  // Frames: the source's exactly (a container that states the encoder's priming and padding:
  // MP4's edit list, Ogg's granules) or what ffmpeg gives (-1).
  bool sourceLength;
  // Largest difference from ffmpeg's samples: the same decoder, so only the last bits of the
  // conversion to double where ffmpeg's own goes another way (none, in practice).
  bool exactSource; // lossless: every sample equals the source WAVE's
  const char *codec;  // the codec as the info text's sample type names it
};

const Kind kinds[] = {
    {"AAC-LC stereo 44.1 kHz in .m4a", "aac.m4a", "-c:a aac -b:a 128k", 44100, 2, 16, true, false, "AAC (32-bit float)"},
    {"AAC-LC mono 8 kHz in .m4a", "aac8k.m4a", "-c:a aac -b:a 24k", 8000, 1, 16, true, false, "AAC (32-bit float)"},
    {"AAC-LC 5.1 48 kHz in .m4a", "aac51.m4a", "-c:a aac -b:a 320k", 48000, 6, 16, true, false, "AAC (32-bit float)"},
    {"AAC in ADTS 22.05 kHz", "adts.aac", "-c:a aac -b:a 64k", 22050, 2, 16, false, false, "AAC (32-bit float)"},
    {"ALAC stereo 16-bit 44.1 kHz", "alac.m4a", "-c:a alac", 44100, 2, 16, true, true, "ALAC (16 bits)"},
    {"ALAC 5.1 24-bit 96 kHz", "alac51.m4a", "-c:a alac", 96000, 6, 24, true, true, "ALAC (24 bits)"},
    {"WMA 2 stereo 44.1 kHz", "wma.wma", "-c:a wmav2 -b:a 128k", 44100, 2, 16, false, false, "WMA 2 (32-bit float)"},
    {"AC-3 5.1 48 kHz", "ac3.ac3", "-c:a ac3", 48000, 6, 16, false, false, "AC-3 (32-bit float)"},
    {"E-AC-3 stereo 32 kHz in .mka", "eac3.mka", "-c:a eac3", 32000, 2, 16, false, false, "E-AC-3 (32-bit float)"},
    {".mp4 video with AAC sound", "video.mp4", "-c:v mpeg4 -c:a aac -shortest", 44100, 2, 16, true, false, "AAC (32-bit float)"},
    {".mkv video with Vorbis sound", "video.mkv", "-c:v mpeg4 -c:a libvorbis -shortest", 44100, 2, 16, false, false, "Vorbis (32-bit float)"},
    {".webm video with Opus sound", "video.webm", "-c:v libvpx -b:v 50k -deadline realtime -c:a libopus -shortest", 48000, 2, 16, false, false, "Opus (32-bit float)"},
};

// The source recording and the file ffmpeg makes of it (a small moving picture beside the
// sound for the videos).
bool make(const Kind &k, const std::string &src, const std::string &path) {
  if (!codecfiles::make_source(src, k.rate, k.chans, k.bits, 1.3)) return false;
  const std::string video = strstr(k.file, "video") ? "-f lavfi -i testsrc=size=64x48:rate=10:duration=1.3 " : "";
  // sox names no speakers: ffmpeg is told the usual layout of the channel count.
  const std::string layout = k.chans == 6 ? "-channel_layout 5.1 " : "";
  return testutil::run("ffmpeg -v error -y " + video + layout + "-i '" + src + "' " + k.options + " '" + path + "'");
}

std::vector<double> ffmpeg_samples(const std::string &path) {
  return codecfiles::doubles_of(capture("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f f64le - 2>/dev/null"));
}

class FfmpegFiles : public ::testing::Test {
protected:
  FfmpegFiles() { mus_sound_initialize(); }
  testutil::TempDir dir;
};

TEST_F(FfmpegFiles, FactsAndSamplesAgreeWithFfmpegAndLosslessWithTheSource) {
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.label);
    const std::string src = dir.file("src.wav"), path = dir.file(k.file);
    ASSERT_TRUE(make(k, src, path));
    ASSERT_EQ(decode_probe(path.c_str()), DECODE_FFMPEG);

    std::vector<double> ours;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, DECODE_FFMPEG, ours, chans, 1000));
    decode_file *f = decode_open(path.c_str(), DECODE_FFMPEG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(decode_srate(f), k.rate);
    EXPECT_EQ(decode_chans(f), k.chans);
    EXPECT_STREQ(decode_sample_type_name(f), k.codec);
    const mus_long_t frames = decode_framples(f);
    decode_close(f);
    ASSERT_EQ(static_cast<mus_long_t>(ours.size()), frames * chans);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.end(), [](double v) { return v >= -1.0 && v < 1.0; }));

    // ffmpeg's program leaves MP4's trailing padding in (its edit list says where the sound ends);
    // everywhere else its length is ours.
    const std::vector<double> theirs = ffmpeg_samples(path);
    const long sourceFrames = std::atol(capture("soxi -s '" + src + "'").c_str());
    if (k.sourceLength) {
      EXPECT_EQ(frames, sourceFrames);
      EXPECT_GE(theirs.size(), ours.size());
    } else {
      EXPECT_EQ(ours.size(), theirs.size());
    }
    double worst = 0;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); i++) worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
    EXPECT_LE(worst, 1e-7);

    if (k.exactSource) {
      std::vector<double> wave = codecfiles::doubles_of(capture("sox '" + src + "' -t f64 - 2>/dev/null"));
      EXPECT_TRUE(wave == ours) << "ALAC differs from the WAVE it was made from";
    }
  }
}

// Reads of 256 frames anywhere in the file give what a straight read gives there.
TEST_F(FfmpegFiles, BlocksReadOutOfOrderStartWhereAsked) {
  const Kind *picked[] = {&kinds[0], &kinds[3], &kinds[4], &kinds[6], &kinds[7]};
  Sound sound;
  for (const Kind *k : picked) {
    SCOPED_TRACE(k->label);
    const std::string src = dir.file("src.wav"), path = dir.file(k->file);
    ASSERT_TRUE(make(*k, src, path));
    std::vector<double> straight;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, DECODE_FFMPEG, straight, chans, Sound::blockFrames));
    const long long frames = static_cast<long long>(straight.size()) / chans;
    // The lossy codecs' overlapped windows start over after a seek: the first block may differ a
    // little, never by a shift.
    const double tolerance = k->exactSource ? 0.0 : 0.05;
    ASSERT_TRUE(sound.open(QString::fromStdString(path)));
    for (long long frame : {frames / 2, 256LL, frames - 300, 0LL, frames / 3 + 17, 12345LL}) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(sound.read(frame), Sound::blockFrames);
      double worst = 0;
      for (int i = 0; i < Sound::blockFrames; i++)
        for (int c = 0; c < chans; c++) {
          const size_t at = static_cast<size_t>(frame + i) * static_cast<size_t>(chans) + static_cast<size_t>(c);
          worst = std::max(worst, std::fabs(sound.buffers[c][i] - (at < straight.size() ? straight[at] : 0.0)));
        }
      EXPECT_LE(worst, tolerance);
    }
    sound.close();
  }
}

// The window's and trivorn-info's view: the container as the header type, the codec as the
// sample type, the tags as the comment; the library's own answers unchanged.
TEST_F(FfmpegFiles, InfoTextNamesTheContainerTheCodecAndTheTags) {
  struct Info {
    const Kind &kind;
    const char *header;
  } infos[] = {{kinds[0], "QuickTime / MOV"}, {kinds[6], "ASF (Advanced / Active Streaming Format)"}, {kinds[8], "Matroska / WebM"}};
  Sound sound;
  for (const Info &in : infos) {
    SCOPED_TRACE(in.kind.label);
    const std::string src = dir.file("src.wav"), path = dir.file(in.kind.file);
    ASSERT_TRUE(codecfiles::make_source(src, in.kind.rate, in.kind.chans, 16, 1.5));
    ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' " + in.kind.options + " -metadata title='Info line' '" + path + "'"));
    static std::string said;
    mus_error_handler_t *old = mus_error_set_handler([](int, char *msg) { said = msg ? msg : ""; });
    const int libraryType = mus_sound_header_type(path.c_str()), librarySampleType = mus_sound_sample_type(path.c_str());
    ASSERT_TRUE(sound.open(QString::fromStdString(path))) << said;
    mus_error_set_handler(old);
    EXPECT_TRUE(sound.isDecoded());
    const std::string text = sound.asString().toStdString();
    // The facts stay once the file is closed, the container's name too, though its decoder has
    // gone (the fuzzer found that name read from freed memory).
    sound.close();
    EXPECT_EQ(sound.asString().toStdString(), text);
    EXPECT_NE(text.find("sampleRate: " + std::to_string(in.kind.rate) + "\nchans: 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("header type: ") + in.header + "\nsample type: " + in.kind.codec + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TITLE=Info line"), std::string::npos) << text;
    EXPECT_EQ(mus_sound_header_type(path.c_str()), libraryType);
    EXPECT_EQ(mus_sound_sample_type(path.c_str()), librarySampleType);
  }
}

// A file cut short or damaged anywhere opens with a message or reads as far as it can: never a
// crash, a hang or a sample outside [-1, 1); a cut MP4 that keeps its index says where it ends.
TEST_F(FfmpegFiles, DamagedFilesOfEveryKindEndInAMessage) {
  mus_error_handler_t *old = mus_error_set_handler([](int, char *) {});
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.label);
    const std::string src = dir.file("src.wav"), path = dir.file(k.file);
    ASSERT_TRUE(make(k, src, path));
    const std::string whole = capture("cat '" + path + "'");
    const std::string bad = dir.file(std::string("bad-") + k.file);
    // Cut at twelve lengths, and a run of bytes overwritten at twelve places.
    for (int step = 0; step < 24; step++) {
      std::string bytes = whole;
      const size_t at = whole.size() * static_cast<size_t>(step % 12) / 12 + 7;
      if (step < 12) bytes.resize(std::min(at, bytes.size()));
      else
        for (size_t i = at; i < at + 64 && i < bytes.size(); i++) bytes[i] = static_cast<char>(bytes[i] * 31 + 101);
      FILE *out = fopen(bad.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      decode_file *f = decode_open(bad.c_str(), DECODE_FFMPEG);
      if (!f) continue;
      const int chans = decode_chans(f);
      const mus_long_t stated = decode_framples(f);
      EXPECT_GE(stated, 0);
      std::vector<std::vector<double>> planes(static_cast<size_t>(chans), std::vector<double>(4096));
      std::vector<double *> bufs;
      for (auto &p : planes) bufs.push_back(p.data());
      mus_long_t read = 0, got;
      while ((got = decode_read(f, 4096, chans, bufs.data())) > 0) {
        read += got;
        for (auto &p : planes) ASSERT_TRUE(std::all_of(p.begin(), p.end(), [](double v) { return v >= -1.0 && v < 1.0; }));
        ASSERT_LE(read, stated);
      }
      EXPECT_EQ(decode_framples(f), read);
      decode_close(f);
    }
  }
  mus_error_set_handler(old);
}

// An MP4 whose index comes first (as players stream them), cut at 60 %: the length its index
// states, the frames that are there, and the library's message that says where it ends.
TEST_F(FfmpegFiles, ACutMp4SaysWhereItEnds) {
  static std::string last;
  mus_error_handler_t *old = mus_error_set_handler([](int, char *msg) { last = msg ? msg : ""; });
  const std::string src = dir.file("src.wav"), path = dir.file("fast.m4a"), cut = dir.file("cut.m4a");
  ASSERT_TRUE(codecfiles::make_source(src, 44100, 2, 16, 3.0));
  ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + src + "' -c:a aac -movflags +faststart '" + path + "'"));
  const std::string whole = capture("cat '" + path + "'");
  FILE *out = fopen(cut.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(whole.data(), 1, whole.size() * 6 / 10, out);
  fclose(out);
  std::vector<double> ours;
  int chans = 0;
  ASSERT_TRUE(codecfiles::decode_all(cut, DECODE_FFMPEG, ours, chans, 4096));
  EXPECT_NE(last.find("ends at frame " + std::to_string(ours.size() / 2) + " of the 132300"), std::string::npos) << last;
  const std::vector<double> theirs = ffmpeg_samples(cut);
  ASSERT_EQ(ours.size(), theirs.size());
  double worst = 0;
  for (size_t i = 0; i < ours.size(); i++) worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
  EXPECT_LE(worst, 1e-7);
  mus_error_set_handler(old);
}

} // namespace

namespace {

// Vorbis and Opus streams of ten seconds and more are decoded by FFmpeg's decoders (the codecs'
// own libraries still read their facts): the same length as oggdec's and opusdec's, the same
// samples within the two implementations' difference, and a read from the middle where asked.
TEST_F(FfmpegFiles, LongVorbisAndOpusDecodeThroughFfmpegAsTheirOwnTools) {
  struct Long {
    int codec;
    const char *reference; // the codec's own tool, writing raw 32-bit floats or 16-bit integers to $OUT
    double tolerance;
  } longs[] = {
      // oggdec writes 16-bit integers rounded from libvorbis's floats: half a step and a little.
      {DECODE_VORBIS, "oggdec -Q -R -o '$OUT' '$IN'", 0.5 / 32768 + 1e-6},
      // libopus's floats against FFmpeg's: 2^-14 (see tools_test.cpp).
      {DECODE_OPUS, "opusdec --quiet --float --rate 48000 '$IN' '$OUT'", 1.0 / 16384},
  };
  for (const Long &l : longs) {
    SCOPED_TRACE(decode_codec_name(l.codec));
    const std::string src = dir.file("long.wav"), path = dir.file(std::string("long") + codecfiles::extension(l.codec));
    ASSERT_TRUE(codecfiles::make_source(src, 48000, 2, 16, 12.0));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(l.codec, src, path, "long") + " 2>/dev/null"));
    std::string command = l.reference;
    command.replace(command.find("$IN"), 3, path);
    const std::string raw = dir.file("reference.raw");
    command.replace(command.find("$OUT"), 4, raw);
    ASSERT_TRUE(testutil::run(command + " 2>/dev/null"));
    const std::string bytes = capture("cat '" + raw + "'");
    std::vector<double> theirs;
    if (l.codec == DECODE_OPUS) {
      theirs = codecfiles::floats_of(bytes);
    } else {
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        theirs.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8) / 32768.0);
    }
    std::vector<double> ours;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, l.codec, ours, chans, 4096));
    EXPECT_EQ(ours.size(), 2u * 576000u);
    ASSERT_EQ(ours.size(), theirs.size());
    double worst = 0;
    for (size_t i = 0; i < ours.size(); i++) worst = std::max(worst, std::fabs(ours[i] - theirs[i]));
    EXPECT_LE(worst, l.tolerance);

    decode_file *f = decode_open(path.c_str(), l.codec);
    ASSERT_NE(f, nullptr);
    std::vector<double> left(256), right(256);
    double *bufs[] = {left.data(), right.data()};
    for (mus_long_t frame : {300000LL, 1000LL, 575000LL}) {
      ASSERT_EQ(decode_seek(f, frame), 0);
      ASSERT_EQ(decode_read(f, 256, 2, bufs), 256);
      double off = 0;
      for (size_t i = 0; i < 256; i++) off = std::max(off, std::fabs(left[i] - ours[2 * (static_cast<size_t>(frame) + i)]));
      EXPECT_LE(off, 0.05) << "at " << frame;
    }
    decode_close(f);
  }
}

} // namespace
