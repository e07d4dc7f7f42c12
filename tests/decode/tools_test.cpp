// The decoding layer against independent decoders: FLAC, Ogg Vorbis, Opus and MP3 files written
// now by flac, oggenc, opusenc and lame, in mono, stereo and more channels, at several rates and
// bit depths. Facts are compared with soxi and the tools, samples with sox's decode (opusdec's
// for Opus, which sox cannot read), and the info text, the map and --samples of trivorn-info
// with what the same recording gives as a WAVE file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "Sound.h"
#include "codec_files.h"

using codecfiles::capture;

namespace {

using codecfiles::extension;

struct Case {
  const char *label;
  int codec;
  int rate, chans, bits;
  // Largest difference allowed between a sample of ours and the same sample of the other decoder.
  double tolerance;
  // Frames of the other decoder's output that come before our first one (an MP3 decoder that
  // does not remove the encoder's delay).
  bool align;
  const char *options = ""; // the encoder's, beside the usual ones
};

// Why each tolerance is what it is:
// - FLAC is lossless: sox gives the same integers scaled the same way; no difference at all.
// - Vorbis: sox asks libvorbisfile for 16-bit integers, rounded to nearest from its floats; ours
//   come from FFmpeg's Vorbis decoder, whose floats differ from libvorbis's in their last bits:
//   half a step of 2^-15, plus those bits (1e-6).
// - Opus: opusdec --float gives libopus's floats, ours are FFmpeg's decoder's: two
//   implementations of the same standard that round differently (about 1e-5 apart here);
//   allowed 2^-14, the MPEG "full accuracy" bound.
// - More than two channels of Vorbis or Opus: sox and opusdec give them in Vorbis's order, ours
//   come in WAVE's, as ffmpeg gives them; ffmpeg is the reference there.
// - MP3: sox decodes through libmad (fixed point, 28 fractional bits), we through libmpg123
//   (floats). The MPEG audio standard's "full accuracy" decoder may differ from the exact result
//   by 2^-14 of full scale at most; two compliant decoders by twice that.
const double vorbisTolerance = 0.5 / 32768 + 1e-6;
const double opusTolerance = 1.0 / 16384;
const double mp3Tolerance = 2.0 / 16384;

const Case cases[] = {
    {"FLAC mono 8-bit 8 kHz", DECODE_FLAC, 8000, 1, 8, 0, false},
    {"FLAC stereo 16-bit 44.1 kHz", DECODE_FLAC, 44100, 2, 16, 0, false},
    {"FLAC 3 channels 16-bit 11025 Hz", DECODE_FLAC, 11025, 3, 16, 0, false},
    {"FLAC 6 channels 24-bit 96 kHz", DECODE_FLAC, 96000, 6, 24, 0, false},
    {"Vorbis mono 22050 Hz", DECODE_VORBIS, 22050, 1, 16, vorbisTolerance, false},
    {"Vorbis stereo 44.1 kHz", DECODE_VORBIS, 44100, 2, 16, vorbisTolerance, false},
    {"Vorbis 6 channels 48 kHz", DECODE_VORBIS, 48000, 6, 16, vorbisTolerance, false},
    {"Opus mono 48 kHz", DECODE_OPUS, 48000, 1, 16, opusTolerance, false},
    {"Opus stereo 48 kHz from 24 bits", DECODE_OPUS, 48000, 2, 24, opusTolerance, false},
    {"Opus stereo from 44.1 kHz (decoded at 48 kHz)", DECODE_OPUS, 44100, 2, 16, opusTolerance, false},
    {"Opus 6 channels 48 kHz", DECODE_OPUS, 48000, 6, 16, opusTolerance, false},
    {"MP3 stereo 44.1 kHz (MPEG-1)", DECODE_MP3, 44100, 2, 16, mp3Tolerance, true},
    {"MP3 mono 16 kHz (MPEG-2)", DECODE_MP3, 16000, 1, 16, mp3Tolerance, true},
    {"MP3 mono 8 kHz (MPEG-2.5)", DECODE_MP3, 8000, 1, 16, mp3Tolerance, true},
    // Without lame's tag nothing states the delay and padding: the stream is every frame it holds.
    {"MP3 without the encoder tag", DECODE_MP3, 22050, 2, 16, mp3Tolerance, true, "-t"},
};

long soxi(const std::string &option, const std::string &path) {
  return std::atol(capture("soxi " + option + " '" + path + "' 2>/dev/null").c_str());
}

// The other decoder's samples, interleaved, as doubles, in WAVE's channel order.
std::vector<double> other_decode(int codec, int chans, const std::string &path, const std::string &scratch) {
  if ((codec == DECODE_OPUS || codec == DECODE_VORBIS) && chans > 2)
    return codecfiles::doubles_of(capture("ffmpeg -v error -i '" + path + "' -f f64le - 2>/dev/null"));
  if (codec == DECODE_OPUS) {
    if (!testutil::run("opusdec --quiet --float --rate 48000 '" + path + "' '" + scratch + "' 2>/dev/null")) return {};
    return codecfiles::floats_of(capture("cat '" + scratch + "'"));
  }
  return codecfiles::doubles_of(capture("sox '" + path + "' -t f64 - 2>/dev/null"));
}

// Where ours starts in the other decoder's output: the offset (in frames, up to 4000) with the
// smallest squared difference over a stretch of the signal.
long best_offset(const std::vector<double> &ours, const std::vector<double> &theirs, int chans) {
  const size_t stretch = std::min<size_t>(ours.size(), 4096 * static_cast<size_t>(chans));
  long best = 0;
  double least = INFINITY;
  for (long off = 0; off <= 4000; off++) {
    const size_t base = static_cast<size_t>(off) * static_cast<size_t>(chans);
    if (base + stretch > theirs.size()) break;
    double sum = 0;
    for (size_t i = 0; i < stretch && sum < least; i++) sum += (ours[i] - theirs[base + i]) * (ours[i] - theirs[base + i]);
    if (sum < least) {
      least = sum;
      best = off;
    }
  }
  return best;
}

class CodecFiles : public ::testing::Test {
protected:
  testutil::TempDir dir;
};

TEST_F(CodecFiles, FactsAndSamplesAgreeWithTheIndependentDecoders) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string src = dir.file(std::string("src-") + c.label + ".wav");
    const std::string path = dir.file(std::string(c.label) + extension(c.codec));
    ASSERT_TRUE(codecfiles::make_source(src, c.rate, c.chans, c.bits, 1.3));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(c.codec, src, path, "Rising tones", c.options) + " 2>/dev/null"));
    const bool tagless = std::string(c.options) == "-t";
    const long sourceFrames = soxi("-s", src);

    ASSERT_EQ(decode_probe(path.c_str()), c.codec);
    decode_file *f = decode_open(path.c_str(), c.codec);
    ASSERT_NE(f, nullptr);
    const int rate = decode_srate(f), chans = decode_chans(f);
    const mus_long_t frames = decode_framples(f);
    const std::string comment = decode_comment(f) ? decode_comment(f) : "";
    decode_close(f);

    EXPECT_EQ(chans, c.chans);
    EXPECT_NE(comment.find("Rising tones"), std::string::npos) << comment;
    if (c.codec == DECODE_OPUS) {
      EXPECT_EQ(rate, 48000); // Opus decodes at 48 kHz whatever it was made from
    } else {
      EXPECT_EQ(rate, c.rate);
      EXPECT_EQ(rate, soxi("-r", path));
      EXPECT_EQ(chans, soxi("-c", path));
    }
    // Lossless or gapless, the stream is exactly as long as its source when the rate is kept.
    if (rate == c.rate && !tagless) {
      EXPECT_EQ(frames, sourceFrames);
    }
    // Without the tag, every frame of 576 samples (MPEG-2) the stream holds, the encoder's delay
    // and padding included. (soxi and sox give an estimate from the bit rate instead.)
    if (tagless) {
      EXPECT_EQ(frames % 576, 0);
      EXPECT_GE(frames, sourceFrames + 576);
    }
    if (c.codec == DECODE_FLAC || c.codec == DECODE_VORBIS) {
      EXPECT_EQ(frames, soxi("-s", path));
    }
    if (c.codec == DECODE_FLAC) {
      EXPECT_EQ(frames, std::atol(capture("metaflac --show-total-samples '" + path + "'").c_str()));
    }

    std::vector<double> ours;
    int decodedChans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, c.codec, ours, decodedChans));
    ASSERT_EQ(static_cast<mus_long_t>(ours.size()), frames * chans);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.end(), [](double v) { return v >= -1.0 && v < 1.0; }));

    const std::vector<double> theirs = other_decode(c.codec, c.chans, path, dir.file("other.raw"));
    ASSERT_FALSE(theirs.empty());
    const long offset = c.align ? best_offset(ours, theirs, chans) : 0;
    if (!c.align) {
      EXPECT_EQ(theirs.size(), ours.size());
    }
    const size_t base = static_cast<size_t>(offset) * static_cast<size_t>(chans);
    double worst = 0;
    size_t compared = 0;
    for (size_t i = 0; i < ours.size() && base + i < theirs.size(); i++, compared++)
      worst = std::max(worst, std::fabs(ours[i] - theirs[base + i]));
    // (sox's MP3 reader, told the length by lame's tag, keeps the encoder's delay at the start and
    // cuts as much from the end: the overlap is the stream less that delay.)
    EXPECT_GE(compared, ours.size() * 3 / 4) << "offset " << offset << " of " << theirs.size() / static_cast<size_t>(chans);
    EXPECT_LE(worst, c.tolerance) << "offset " << offset;
  }
}

// The info text keeps its lines: the library's name of the format as the header type, the codec
// and its decoded precision as the sample type, the tags as the comment.
TEST_F(CodecFiles, InfoTextNamesTheFormatTheCodecAndItsPrecision) {
  struct Info {
    int codec;
    int bits;
    const char *header, *sample;
  } infos[] = {
      {DECODE_FLAC, 16, "Flac", "FLAC (16 bits)"},
      {DECODE_FLAC, 24, "Flac", "FLAC (24 bits)"},
      {DECODE_VORBIS, 16, "Ogg Vorbis", "Vorbis (32-bit float)"},
      {DECODE_OPUS, 16, "Ogg Opus", "Opus (32-bit float)"},
      {DECODE_MP3, 16, "mpeg", "MPEG layer 3 (32-bit float)"},
  };
  Sound sound;
  for (const Info &in : infos) {
    SCOPED_TRACE(in.sample);
    const std::string src = dir.file("info.wav"), path = dir.file(std::string("info") + extension(in.codec));
    ASSERT_TRUE(codecfiles::make_source(src, 48000, 2, in.bits, 1.5));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(in.codec, src, path, "Info line") + " 2>/dev/null"));
    ASSERT_TRUE(sound.open(QString::fromStdString(path)));
    EXPECT_TRUE(sound.isDecoded());
    const std::string text = sound.asString().toStdString();
    sound.close();
    EXPECT_NE(text.find("sampleRate: 48000\nchans: 2\nlength: 1.500000\nsamples=72000\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("header type: ") + in.header + "\nsample type: " + in.sample + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("comment: "), std::string::npos) << text;
    EXPECT_NE(text.find("Info line"), std::string::npos) << text;
    // The library's own answers for the file are what they always were.
    EXPECT_EQ(mus_sound_sample_type(path.c_str()), MUS_UNKNOWN_SAMPLE);
  }
}

// Blocks read out of order (as a seek would ask for them) start at the frame asked for and give
// what the straight read gave: exactly for FLAC, within a float's last bits for Vorbis and MP3,
// whose decoders restart a little before the target and settle. An Opus decoder's state (its
// energy prediction above all) takes about half a second to settle after a seek, longer than the
// 80 ms that libopusfile decodes ahead: there the block must only line up with the straight read
// (no other shift fits it better) and stay near it.
TEST_F(CodecFiles, BlocksReadOutOfOrderStartWhereAsked) {
  const int codecs[] = {DECODE_FLAC, DECODE_VORBIS, DECODE_OPUS, DECODE_MP3};
  Sound sound;
  for (int codec : codecs) {
    SCOPED_TRACE(decode_codec_name(codec));
    const std::string src = dir.file("seek.wav"), path = dir.file(std::string("seek") + extension(codec));
    ASSERT_TRUE(codecfiles::make_source(src, 48000, 2, 16, 2.0));
    ASSERT_TRUE(testutil::run(codecfiles::encode_command(codec, src, path, "x") + " 2>/dev/null"));
    std::vector<double> straight;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(path, codec, straight, chans, Sound::blockFrames));
    const double tolerance = codec == DECODE_FLAC ? 0.0 : codec == DECODE_OPUS ? 0.25 : 1e-6;
    auto want = [&](long long frame, int c) {
      const size_t at = static_cast<size_t>(frame) * static_cast<size_t>(chans) + static_cast<size_t>(c);
      return frame >= 0 && at < straight.size() ? straight[at] : 0.0;
    };
    ASSERT_TRUE(sound.open(QString::fromStdString(path)));
    for (long long frame : {70000LL, 256LL, 40017LL, 0LL, 95744LL, 12345LL}) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(sound.read(frame), Sound::blockFrames);
      double worst = 0;
      for (int i = 0; i < Sound::blockFrames; i++)
        for (int c = 0; c < chans; c++) worst = std::max(worst, std::fabs(sound.buffers[c][i] - want(frame + i, c)));
      EXPECT_LE(worst, tolerance);
      // No shift of up to 64 frames either way matches the straight read better.
      auto misfit = [&](long long shift) {
        double sum = 0;
        for (int i = 0; i < Sound::blockFrames; i++) sum += std::pow(sound.buffers[0][i] - want(frame + i + shift, 0), 2);
        return sum;
      };
      const double here = misfit(0);
      for (long long shift = -64; shift <= 64; shift++) {
        if (shift != 0 && frame + shift >= 0 && frame + shift + Sound::blockFrames <= 96000) {
          EXPECT_LE(here, misfit(shift)) << "shift " << shift;
        }
      }
    }
    sound.close();
  }
}

std::string info_program() {
  const char *bin = getenv("TRIVORN_BINARY_DIR");
  return std::string(bin ? bin : ".") + "/app/trivorn-info";
}

// Three minutes of stereo 16-bit music-like sound: its FLAC's map, point for point, is the map
// of the WAVE file it was made from, and --samples gives the same bytes.
TEST_F(CodecFiles, ThreeMinuteFlacMapsExactlyAsItsWave) {
  const std::string wav = dir.file("long.wav"), flac = dir.file("long.flac");
  ASSERT_TRUE(testutil::run("sox -D -n -r 44100 -c 2 -b 16 '" + wav +
                            "' synth 180 sine 110-880 pluck 220 vol 0.4 tremolo 3 40 2>/dev/null"));
  ASSERT_TRUE(testutil::run("flac -s -f -o '" + flac + "' '" + wav + "'"));
  const std::string program = info_program();
  const std::string wavMap = capture("'" + program + "' --map '" + wav + "'");
  const std::string flacMap = capture("'" + program + "' --map '" + flac + "'");
  ASSERT_GT(wavMap.size(), 1000u);
  EXPECT_TRUE(wavMap == flacMap) << wavMap.size() << " bytes of map lines against " << flacMap.size();
  EXPECT_TRUE(capture("'" + program + "' --samples '" + wav + "' | md5sum") ==
              capture("'" + program + "' --samples '" + flac + "' | md5sum"));
}

} // namespace
