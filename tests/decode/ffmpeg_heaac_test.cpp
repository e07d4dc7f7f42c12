// HE-AAC (AAC with spectral band replication) read through FFmpeg's libraries. No encoder at hand
// writes SBR data, so the files are made as a muxer signals HE-AAC: ffmpeg encodes AAC-LC at half
// the rate into ADTS, mkvmerge muxes it marked as SBR (the AudioSpecificConfig then names SBR and
// the doubled output rate) into .mka, and ffmpeg copies that into .m4a. The decoder runs its SBR
// stage on an empty high band: output at twice the core rate, 2048 frames to each AAC frame, the
// SBR filter bank's delay, and a mono core given out as stereo (FFmpeg allows for parametric
// stereo wherever the configuration does not rule it out). Facts and samples against ffmpeg's own
// decoding, reads from the middle, and files cut short.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec_files.h"

using codecfiles::capture;

namespace {

struct HeAac {
  const char *label;
  const char *file; // .m4a or .mka
  int coreRate;     // the AAC-LC core's rate; the sound comes out at twice it
  int chans;        // the source's
  const char *bitrate;
};

// ffmpeg's encoder fills some bands with noise at these rates (perceptual noise substitution); the
// decoder draws that noise from a generator that a seek does not set back, so those bands would
// differ after a seek by as much as the noise is loud. Without it, a read from the middle must
// give exactly the straight read's samples.
const char *const encoderOptions = "-aac_pns 0";

const HeAac cases[] = {
    {"HE-AAC stereo 44.1 kHz in .m4a", "stereo.m4a", 22050, 2, "48k"},
    {"HE-AAC stereo 44.1 kHz in .mka", "stereo.mka", 22050, 2, "48k"},
    {"HE-AAC mono 48 kHz in .m4a", "mono.m4a", 24000, 1, "32k"},
    {"HE-AAC mono 48 kHz in .mka", "mono.mka", 24000, 1, "32k"},
    {"HE-AAC stereo 32 kHz in .m4a", "stereo32k.m4a", 16000, 2, "32k"},
};

// The .m4a keeps its index at the front, as players stream them, so that a cut file still states
// its whole length.
bool make(const HeAac &h, const std::string &dir) {
  const std::string base = dir + "/" + h.file, src = base + ".wav", core = base + ".aac", mka = base + ".mka";
  if (!codecfiles::make_source(src, h.coreRate, h.chans, 16, 1.3)) return false;
  if (!testutil::run("ffmpeg -v error -y -i '" + src + "' -c:a aac " + encoderOptions + " -b:a " + h.bitrate + " '" + core + "'")) return false;
  const std::string out = dir + "/" + h.file;
  const bool matroska = out.compare(out.size() - 4, 4, ".mka") == 0;
  if (!testutil::run("mkvmerge -q -o '" + (matroska ? out : mka) + "' --aac-is-sbr 0:1 '" + core + "'")) return false;
  return matroska || testutil::run("ffmpeg -v error -y -i '" + mka + "' -c copy -movflags +faststart '" + out + "'");
}

// ffmpeg's decoding, limited to [-1, 1) as the decoding layer limits every lossy codec's floats
// (the AAC encoder overshoots the start of a tone at low rates).
std::vector<double> ffmpeg_samples(const std::string &path) {
  std::vector<double> samples = codecfiles::doubles_of(capture("ffmpeg -v error -i '" + path + "' -map 0:a:0 -f f64le - 2>/dev/null"));
  for (double &v : samples) v = std::min(std::max(v, -1.0), static_cast<double>(0.99999994f));
  return samples;
}

// ffprobe's word for one fact of the first audio stream.
std::string probe(const std::string &path, const std::string &entry) {
  std::string s = capture("ffprobe -v error -select_streams a:0 -show_entries stream=" + entry + " -of csv=p=0 '" + path + "'");
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

double worst_difference(const std::vector<double> &a, const std::vector<double> &b) {
  double worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) worst = std::max(worst, std::fabs(a[i] - b[i]));
  return worst;
}

class HeAacFiles : public ::testing::Test {
protected:
  // The files are made once for the three tests.
  static void SetUpTestSuite() {
    mus_sound_initialize();
    if (!testutil::run("command -v mkvmerge >/dev/null 2>&1")) return;
    dir_ = std::make_unique<testutil::TempDir>();
    for (const HeAac &h : cases) made_ = made_ && make(h, dir_->path());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "mkvmerge (mkvtoolnix) is missing: no HE-AAC file can be made";
    ASSERT_TRUE(made_) << "ffmpeg or mkvmerge failed to write the HE-AAC files";
  }
  static std::string path(const HeAac &h) { return dir_->file(h.file); }

  static std::unique_ptr<testutil::TempDir> dir_;
  static bool made_;
};

std::unique_ptr<testutil::TempDir> HeAacFiles::dir_;
bool HeAacFiles::made_ = true;

TEST_F(HeAacFiles, RateChannelsLengthAndSamplesAgreeWithFfmpeg) {
  for (const HeAac &h : cases) {
    SCOPED_TRACE(h.label);
    const std::string file = path(h);
    // The file is what it should be: the doubled rate is the SBR signalling at work.
    ASSERT_EQ(probe(file, "codec_name"), "aac");
    ASSERT_EQ(probe(file, "sample_rate"), std::to_string(2 * h.coreRate));
    const int theirChans = std::atoi(probe(file, "channels").c_str());

    ASSERT_EQ(decode_probe(file.c_str()), DECODE_FFMPEG);
    decode_file *f = decode_open(file.c_str(), DECODE_FFMPEG);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(decode_srate(f), 2 * h.coreRate);
    EXPECT_EQ(decode_chans(f), theirChans);
    EXPECT_STREQ(decode_sample_type_name(f), "AAC (32-bit float)");
    const mus_long_t frames = decode_framples(f);
    decode_close(f);

    std::vector<double> ours;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(file, DECODE_FFMPEG, ours, chans, 1000));
    ASSERT_EQ(static_cast<mus_long_t>(ours.size()), frames * chans);
    // Whole SBR frames of 2048, the core's priming frame among them: ffmpeg's length to the frame.
    EXPECT_EQ(frames % 2048, 0);
    const std::vector<double> theirs = ffmpeg_samples(file);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(worst_difference(ours, theirs), 1e-7);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.end(), [](double v) { return v >= -1.0 && v < 1.0; }));
    // The tones are there at the level they were made (sines at half of full scale), not lost or
    // doubled in the SBR stage.
    double power = 0;
    for (double v : ours) power += v * v;
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(ours.size())), 0.5 / std::sqrt(2.0), 0.05);
    // A mono core in both channels alike.
    if (h.chans == 1 && chans == 2) {
      for (size_t i = 0; i + 1 < ours.size(); i += 2) ASSERT_EQ(ours[i], ours[i + 1]) << "frame " << i / 2;
    }
  }
}

// Reads of 256 frames anywhere in the file give what a straight read gives there: by time stamp
// in the .m4a, from the start in the .mka (whose time stamps are milliseconds).
TEST_F(HeAacFiles, ReadsFromTheMiddleStartWhereAsked) {
  for (const HeAac &h : cases) {
    SCOPED_TRACE(h.label);
    const std::string file = path(h);
    std::vector<double> straight;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(file, DECODE_FFMPEG, straight, chans, 4096));
    const mus_long_t frames = static_cast<mus_long_t>(straight.size()) / chans;
    decode_file *f = decode_open(file.c_str(), DECODE_FFMPEG);
    ASSERT_NE(f, nullptr);
    std::vector<std::vector<double>> planes(static_cast<size_t>(chans), std::vector<double>(256));
    std::vector<double *> bufs;
    for (auto &p : planes) bufs.push_back(p.data());
    for (mus_long_t frame : {frames / 2, mus_long_t{256}, frames - 300, mus_long_t{0}, frames / 3 + 17, mus_long_t{12345}}) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(decode_seek(f, frame), 0);
      ASSERT_EQ(decode_read(f, 256, chans, bufs.data()), 256);
      double worst = 0;
      for (size_t i = 0; i < 256; i++)
        for (size_t c = 0; c < static_cast<size_t>(chans); c++)
          worst = std::max(worst, std::fabs(planes[c][i] - straight[(static_cast<size_t>(frame) + i) * static_cast<size_t>(chans) + c]));
      // Without noise substitution the decoder's state after the preroll is what it was on the
      // way through: the samples are the same, where a shift by a frame would show at once.
      EXPECT_LE(worst, 1e-6);
    }
    decode_close(f);
  }
}

// Cut at 60 %: the .m4a, whose index states the whole length, says where its sound ends; the
// .mka, whose length is counted, is as long as what is there. Both give ffmpeg's samples. Cut
// anywhere else: a message or as much as is there, never a crash or a sample out of range.
TEST_F(HeAacFiles, ACutFileEndsInAMessage) {
  testutil::ErrorCapture errors;
  for (const HeAac &h : cases) {
    SCOPED_TRACE(h.label);
    const std::string whole = capture("cat '" + path(h) + "'");
    const std::string cut = dir_->file(std::string("cut-") + h.file);
    const bool mp4 = std::string(h.file).find(".m4a") != std::string::npos;

    testutil::write_file(cut, whole.substr(0, whole.size() * 6 / 10));
    errors.clear();
    std::vector<double> ours;
    int chans = 0;
    ASSERT_TRUE(codecfiles::decode_all(cut, DECODE_FFMPEG, ours, chans, 4096));
    const std::vector<double> theirs = ffmpeg_samples(cut);
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_LE(worst_difference(ours, theirs), 1e-7);
    if (mp4) {
      const std::string stated = probe(path(h), "duration_ts");
      const std::string said = "ends at frame " + std::to_string(ours.size() / static_cast<size_t>(chans)) + " of the " + stated;
      EXPECT_TRUE(std::any_of(errors.messages.begin(), errors.messages.end(), [&](const std::string &m) { return m.find(said) != std::string::npos; }))
          << "no message says \"" << said << "\"; the last: " << errors.last_message();
    }

    for (int twelfth = 0; twelfth < 12; twelfth++) {
      testutil::write_file(cut, whole.substr(0, whole.size() * static_cast<size_t>(twelfth) / 12 + 7));
      errors.clear();
      decode_file *f = decode_open(cut.c_str(), DECODE_FFMPEG);
      if (!f) {
        EXPECT_GT(errors.count(), 0) << "refused without a message at " << twelfth << "/12";
        continue;
      }
      const int n = decode_chans(f);
      const mus_long_t stated = decode_framples(f);
      std::vector<std::vector<double>> planes(static_cast<size_t>(n), std::vector<double>(4096));
      std::vector<double *> bufs;
      for (auto &p : planes) bufs.push_back(p.data());
      mus_long_t read = 0, got;
      while ((got = decode_read(f, 4096, n, bufs.data())) > 0) {
        read += got;
        for (auto &p : planes)
          ASSERT_TRUE(std::all_of(p.begin(), p.begin() + got, [](double v) { return v >= -1.0 && v < 1.0; }));
        ASSERT_LE(read, stated);
      }
      EXPECT_EQ(decode_framples(f), read);
      decode_close(f);
    }
  }
}

} // namespace
