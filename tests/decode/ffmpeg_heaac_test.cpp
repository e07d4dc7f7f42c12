// HE-AAC (AAC with spectral band replication) read through FFmpeg's libraries, in two kinds of
// file. First, as a muxer signals HE-AAC: ffmpeg encodes AAC-LC at half the rate into ADTS,
// mkvmerge muxes it marked as SBR (the AudioSpecificConfig then names SBR and the doubled output
// rate) into .mka, and ffmpeg copies that into .m4a. These frames carry no SBR data, so the decoder
// runs its SBR stage on an empty high band: output at twice the core rate, 2048 frames to each AAC
// frame, the SBR filter bank's delay, and a mono core given out as stereo (FFmpeg allows for
// parametric stereo wherever the configuration does not rule it out). Facts and samples against
// ffmpeg's own decoding, reads from the middle, and files cut short. Second, streams with real SBR
// data and no signalling at all, written here (HeAacWithSbrData, below).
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

// The file through the decoding layer: its rate and channels as expected, every frame read (both
// ways, decode_all), as many as it states, and the same samples as ffmpeg's decoding. The samples
// (interleaved), for what else a test looks at; empty after a failure.
std::vector<double> read_as_ffmpeg_does(const std::string &file, int rate, int chans) {
  EXPECT_EQ(decode_probe(file.c_str()), DECODE_FFMPEG);
  decode_file *f = decode_open(file.c_str(), DECODE_FFMPEG);
  if (!f) {
    ADD_FAILURE() << file << " does not open";
    return {};
  }
  EXPECT_EQ(decode_srate(f), rate);
  EXPECT_EQ(decode_chans(f), chans);
  EXPECT_STREQ(decode_sample_type_name(f), "AAC (32-bit float)");
  const mus_long_t frames = decode_framples(f);
  decode_close(f);
  std::vector<double> ours;
  int read = 0;
  if (!codecfiles::decode_all(file, DECODE_FFMPEG, ours, read, 1000)) return {};
  EXPECT_EQ(static_cast<mus_long_t>(ours.size()), frames * read);
  const std::vector<double> theirs = ffmpeg_samples(file);
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_LE(worst_difference(ours, theirs), 1e-7);
  return ours;
}

// The root mean square of the samples.
double rms(const std::vector<double> &samples) {
  double power = 0;
  for (double v : samples) power += v * v;
  return std::sqrt(power / static_cast<double>(std::max<size_t>(samples.size(), 1)));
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
    const int chans = std::atoi(probe(file, "channels").c_str());

    const std::vector<double> ours = read_as_ffmpeg_does(file, 2 * h.coreRate, chans);
    ASSERT_FALSE(ours.empty());
    // Whole SBR frames of 2048, the core's priming frame among them: ffmpeg's length to the frame.
    EXPECT_EQ(ours.size() / static_cast<size_t>(chans) % 2048, 0u);
    EXPECT_TRUE(std::all_of(ours.begin(), ours.end(), [](double v) { return v >= -1.0 && v < 1.0; }));
    // The tones are there at the level they were made (sines at half of full scale), not lost or
    // doubled in the SBR stage.
    EXPECT_NEAR(rms(ours), 0.5 / std::sqrt(2.0), 0.05);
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
    for (mus_long_t frame : {frames / 2, mus_long_t{256}, frames - 300, mus_long_t{0}, frames / 3 + 17, mus_long_t{12345}}) {
      SCOPED_TRACE(frame);
      // Without noise substitution the decoder's state after the preroll is what it was on the
      // way through: the samples are the same, where a shift by a frame would show at once.
      EXPECT_LE(codecfiles::worst_after_seek(f, frame, 256, straight, chans), 1e-6);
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

// Real SBR data. The files are written here, bit by bit, since no encoder at hand writes any: ADTS
// frames of AAC-LC whose core is silent (a single channel with no bands) and whose fill element
// carries an SBR header and SBR data: one envelope and one noise floor band, so that every value
// is a plain number and no Huffman code is needed. The decoder finds the SBR data in the first
// frame, where nothing signals it (as in most HE-AAC broadcasts and old files), and from it makes
// all of the sound: the envelope's energy and the noise floor above the crossover, twice the core's
// rate, and (the stream not ruling it out) parametric stereo, two channels of one. So the format is
// known only once a frame is decoded. ffmpeg copies the stream into .m4a and .mka, whose headers
// then state the core's rate and its one channel.
class BitWriter {
public:
  void put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; i--) bits_.push_back((value >> i) & 1);
  }
  size_t size() const { return bits_.size(); }
  std::string bytes() const {
    std::string out((bits_.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits_.size(); i++)
      if (bits_[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
  }

private:
  std::vector<int> bits_;
};

struct SbrStream {
  const char *label;
  int rateIndex;  // the core's rate in ADTS's table: 6 = 24000, 7 = 22050, 8 = 16000 Hz
  int coreRate;
  int startFreq, stopFreq; // an SBR range that these rates' tables accept
};

const SbrStream sbrStreams[] = {
    {"SBR 22.05 -> 44.1 kHz", 7, 22050, 9, 4},
    {"SBR 24 -> 48 kHz", 6, 24000, 9, 4},
    {"SBR 16 -> 32 kHz", 8, 16000, 9, 0},
};

// One ADTS frame: the silent core, the SBR extension (its envelope at `energy`, in steps of
// 1.5 dB), the end.
std::string sbr_frame(const SbrStream &s, unsigned energy) {
  BitWriter sbr;
  sbr.put(0xD, 4); // extension type: SBR data
  sbr.put(1, 1);   // a header follows
  sbr.put(1, 1);   // amplitude resolution (1.5 dB all the same, for one envelope of fixed frames)
  sbr.put(static_cast<unsigned>(s.startFreq), 4);
  sbr.put(static_cast<unsigned>(s.stopFreq), 4);
  sbr.put(0, 3); // crossover band
  sbr.put(0, 2); // reserved
  sbr.put(1, 1); // extra header 1: frequency scale 0 (linear), alter scale 1, noise bands 0 (one)
  sbr.put(0, 1); // no extra header 2
  sbr.put(0, 2);
  sbr.put(1, 1);
  sbr.put(0, 2);
  sbr.put(0, 1); // single channel element: no extra data
  sbr.put(0, 2); // grid: fixed frame, one envelope, low frequency resolution (one band)
  sbr.put(0, 2);
  sbr.put(0, 1);
  sbr.put(0, 1); // envelope and noise coded along frequency
  sbr.put(0, 1);
  sbr.put(0, 2);       // inverse filtering off
  sbr.put(energy, 7);  // the envelope's one band
  sbr.put(5, 5);       // the noise floor's one band
  sbr.put(0, 1);       // no added sinusoids
  sbr.put(0, 1);       // no extended data
  const std::string payload = sbr.bytes();

  BitWriter raw;
  raw.put(0, 3);   // single channel element
  raw.put(0, 4);   // its tag
  raw.put(100, 8); // global gain
  raw.put(0, 1);   // ics: reserved, one long window, window shape, no bands, no prediction
  raw.put(0, 2);
  raw.put(0, 1);
  raw.put(0, 6);
  raw.put(0, 1);
  raw.put(0, 3); // no pulse data, no TNS, no gain control
  raw.put(6, 3); // fill element with the SBR extension
  raw.put(static_cast<unsigned>(payload.size()), 4);
  for (char c : payload) raw.put(static_cast<unsigned char>(c), 8);
  raw.put(7, 3); // end
  const std::string body = raw.bytes();

  BitWriter adts;
  adts.put(0xFFF, 12);
  adts.put(0, 1); // MPEG-4
  adts.put(0, 2);
  adts.put(1, 1); // no CRC
  adts.put(1, 2); // AAC-LC
  adts.put(static_cast<unsigned>(s.rateIndex), 4);
  adts.put(0, 1);
  adts.put(1, 3); // one channel
  adts.put(0, 4);
  adts.put(static_cast<unsigned>(body.size() + 7), 13);
  adts.put(0x7FF, 11);
  adts.put(0, 2);
  return adts.bytes() + body;
}

TEST(HeAacWithSbrData, RateChannelsLengthAndSamplesAreTheDecodersAfterItsFirstFrame) {
  mus_sound_initialize();
  testutil::TempDir dir;
  for (const SbrStream &s : sbrStreams) {
    std::string stream;
    // The envelope rises and falls, so that the sound changes from frame to frame.
    for (unsigned i = 0; i < 120; i++) stream += sbr_frame(s, 30 + (i % 24 < 12 ? i % 24 : 24 - i % 24));
    const std::string adts = dir.file("sbr.aac");
    testutil::write_file(adts, stream);
    for (const char *kind : {".aac", ".m4a", ".mka"}) {
      SCOPED_TRACE(std::string(s.label) + " in " + kind);
      std::string file = adts;
      if (std::string(kind) != ".aac") {
        file = dir.file(std::string("sbr") + kind);
        ASSERT_TRUE(testutil::run("ffmpeg -v error -y -i '" + adts + "' -c copy '" + file + "'"));
      }
      const std::vector<double> ours = read_as_ffmpeg_does(file, 2 * s.coreRate, 2);
      // The core is silent: what sounds is the SBR stage's own.
      EXPECT_GT(rms(ours), 0.005);
    }
  }
}

} // namespace
