// NeXT/Sun, IRCAM, NIST, CAF and VOC files written at test time by sox and sndfile-convert.
// Each file's header facts are compared with what soxi or sndfile-info report, and its samples,
// decoded by mus_file_read, with sox's own decoding (`sox FILE -t f64 -`).
//
// Scale relations: sox delivers every encoding in [-1, 1). Our 32-bit ints (MUS_BINT, MUS_LINT)
// are scaled by 2^-23 where sox scales by 2^-31, so ours are 256 times sox's; the IRCAM VAX
// float (MUS_LFLOAT_UNSCALED) holds floats in the range of shorts, so ours are sox's times 2^-15
// for the normalised floats that sox writes there. Everything else agrees one to one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mus.h"
#include "test_util.h"

namespace {

using testutil::capture;

std::string shell_quoted(const std::string &s) { return "'" + s + "'"; }

struct Reference {
  int srate = -1;
  int chans = -1;
  long long frames = -1;
};

Reference from_soxi(const std::string &path)
{
  Reference r;
  r.srate = static_cast<int>(std::lround(std::stod("0" + capture("soxi -r " + shell_quoted(path) + " 2>/dev/null"))));
  r.chans = std::stoi("0" + capture("soxi -c " + shell_quoted(path) + " 2>/dev/null"));
  r.frames = std::stoll("0" + capture("soxi -s " + shell_quoted(path) + " 2>/dev/null"));
  return r;
}

// sndfile-info prints "Sample Rate : N", "Frames : N" and "Channels : N" after the header dump;
// the last line of each name is the summary.
Reference from_sndfile_info(const std::string &path)
{
  Reference r;
  std::istringstream in(capture("sndfile-info " + shell_quoted(path) + " 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, line.find_last_not_of(' ', colon - 1) + 1);
    std::string value = line.substr(colon + 1);
    if (key == "Sample Rate") r.srate = std::stoi(value);
    else if (key == "Channels") r.chans = std::stoi(value);
    else if (key == "Frames") r.frames = std::stoll(value);
  }
  return r;
}

// The file's samples as sox decodes them, interleaved.
std::vector<double> sox_samples(const std::string &path)
{
  std::string bytes = capture("sox " + shell_quoted(path) + " -t f64 - 2>/dev/null");
  std::vector<double> v(bytes.size() / sizeof(double));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
  return v;
}

// Interleaved samples as mus_file_read delivers them, from the header's facts.
std::vector<double> our_samples(const std::string &path)
{
  int chans = mus_header_chans();
  mus_long_t frames = mus_header_samples() / chans;
  int fd = mus_file_open_read(path.c_str());
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  EXPECT_EQ(mus_file_open_descriptors(fd, path.c_str(), mus_header_sample_type(),
                                      mus_bytes_per_sample(mus_header_sample_type()),
                                      mus_header_data_location(), chans, mus_header_type()), 0);
  EXPECT_EQ(mus_file_seek_frample(fd, 0), mus_header_data_location());
  std::vector<std::vector<double>> chan(chans, std::vector<double>(frames));
  std::vector<double *> bufs;
  for (auto &c : chan) bufs.push_back(c.data());
  EXPECT_EQ(mus_file_read(fd, 0, frames, chans, bufs.data()), frames);
  mus_file_close(fd);
  std::vector<double> out;
  for (mus_long_t i = 0; i < frames; i++)
    for (int c = 0; c < chans; c++) out.push_back(chan[c][i]);
  return out;
}

// The main comment as the file holds it, up to its first zero byte.
std::string our_comment(const std::string &path)
{
  if (mus_header_comment_end() == 0) return "";
  std::vector<unsigned char> bytes = testutil::read_file(path);
  std::string text;
  for (mus_long_t i = mus_header_comment_start(); i <= mus_header_comment_end() && bytes[i] != 0; i++)
    text += static_cast<char>(bytes[i]);
  return text;
}

enum RefTool { SOXI, SNDFILE_INFO };

// sox reads CAF through libsndfile's integer path: floats come back rescaled by about
// 32767/32768 and doubles as zeros. For those files the same samples are first copied into a
// WAV of the same encoding by sndfile-convert, and sox decodes that.
enum Decoder { SOX, SOX_VIA_WAV };

struct RealFile {
  std::string label;
  std::string make;   // shell command: {m} mono source, {s} stereo source, {out} the file
  std::string ext;
  int header_type;
  int sample_type;
  double factor = 1.0; // ours = sox's × factor
  RefTool facts = SOXI;
  const char *comment = nullptr; // the main comment, where it is checked
  Decoder decoder = SOX;
  int samples_short = 0; // samples that sndfile-info counts beyond the header's length (see the VOC rows)
};

const double INT_FACTOR = 256.0;           // 2^-23 against sox's 2^-31
const double VAX_FLOAT_FACTOR = 1.0 / 32768; // floats in the range of shorts

std::vector<RealFile> real_files()
{
  const std::string sox = "sox {s} ", sox_m = "sox {m} ", snd = "sndfile-convert ", sndbe = "sndfile-convert -endian=big ",
                    sndle = "sndfile-convert -endian=little ";
  return {
    // NeXT/Sun: sox writes "Processed by SoX" between the fields and the samples
    {"next_sox_byte", sox + "-b 8 -e signed {out}", "au", MUS_NEXT, MUS_BYTE, 1, SOXI, "Processed by SoX"},
    {"next_sox_short", sox + "-b 16 {out}", "au", MUS_NEXT, MUS_BSHORT, 1, SOXI, "Processed by SoX"},
    {"next_sox_24", sox + "-b 24 {out}", "au", MUS_NEXT, MUS_B24INT, 1, SOXI, "Processed by SoX"},
    {"next_sox_int", sox + "-b 32 {out}", "au", MUS_NEXT, MUS_BINT, INT_FACTOR, SOXI, "Processed by SoX"},
    {"next_sox_float", sox + "-e float -b 32 {out}", "au", MUS_NEXT, MUS_BFLOAT, 1, SOXI, "Processed by SoX"},
    {"next_sox_double", sox + "-e float -b 64 {out}", "au", MUS_NEXT, MUS_BDOUBLE, 1, SOXI, "Processed by SoX"},
    {"next_sox_alaw", sox + "-e a-law {out}", "au", MUS_NEXT, MUS_ALAW, 1, SOXI, "Processed by SoX"},
    {"next_sox_mulaw", sox + "-e u-law {out}", "au", MUS_NEXT, MUS_MULAW, 1, SOXI, "Processed by SoX"},
    {"next_sox_comment", sox_m + "--comment 'a short note' {out}", "au", MUS_NEXT, MUS_BSHORT, 1, SOXI, "a short note"},
    {"next_snd_byte", snd + "-pcms8 {s} {out}", "au", MUS_NEXT, MUS_BYTE, 1, SOXI, ""},
    {"next_snd_short", snd + "-pcm16 {s} {out}", "snd", MUS_NEXT, MUS_BSHORT, 1, SOXI, ""},
    {"next_snd_24", snd + "-pcm24 {s} {out}", "au", MUS_NEXT, MUS_B24INT, 1, SOXI, ""},
    {"next_snd_int", snd + "-pcm32 {s} {out}", "au", MUS_NEXT, MUS_BINT, INT_FACTOR, SOXI, ""},
    {"next_snd_float", snd + "-float32 {s} {out}", "au", MUS_NEXT, MUS_BFLOAT, 1, SOXI, ""},
    {"next_snd_double", snd + "-float64 {s} {out}", "au", MUS_NEXT, MUS_BDOUBLE, 1, SOXI, ""},
    {"next_snd_alaw", snd + "-alaw {s} {out}", "au", MUS_NEXT, MUS_ALAW, 1, SOXI, ""},
    {"next_snd_mulaw", snd + "-ulaw {s} {out}", "au", MUS_NEXT, MUS_MULAW, 1, SOXI, ""},

    // IRCAM: sox writes VAX (little-endian, magic 0x0001A364) headers with a comment block
    {"ircam_sox_byte", sox + "-b 8 -e signed -t sf {out}", "sf", MUS_IRCAM, MUS_BYTE, 1, SOXI, "Processed by SoX"},
    {"ircam_sox_short", sox + "-b 16 -t sf {out}", "sf", MUS_IRCAM, MUS_LSHORT, 1, SOXI, "Processed by SoX"},
    {"ircam_sox_24", sox + "-b 24 -t sf {out}", "sf", MUS_IRCAM, MUS_L24INT, 1, SOXI, "Processed by SoX"},
    {"ircam_sox_int", sox + "-b 32 -t sf {out}", "sf", MUS_IRCAM, MUS_LINT, INT_FACTOR, SOXI, "Processed by SoX"},
    {"ircam_sox_float", sox + "-e float -b 32 -t sf {out}", "sf", MUS_IRCAM, MUS_LFLOAT_UNSCALED, VAX_FLOAT_FACTOR, SOXI, "Processed by SoX"},
    {"ircam_sox_double", sox + "-e float -b 64 -t sf {out}", "sf", MUS_IRCAM, MUS_LDOUBLE, 1, SOXI, "Processed by SoX"},
    {"ircam_sox_alaw", sox + "-e a-law -t sf {out}", "sf", MUS_IRCAM, MUS_ALAW, 1, SOXI, "Processed by SoX"},
    {"ircam_sox_mulaw", sox + "-e u-law -t sf {out}", "sf", MUS_IRCAM, MUS_MULAW, 1, SOXI, "Processed by SoX"},
    // sndfile writes MIPS (little-endian, 0x0003A364) or Sun (big-endian, 0x0002A364) headers
    {"ircam_snd_short", snd + "-pcm16 {s} {out}", "sf", MUS_IRCAM, MUS_LSHORT, 1, SOXI, ""},
    {"ircam_snd_int", snd + "-pcm32 {s} {out}", "sf", MUS_IRCAM, MUS_LINT, INT_FACTOR, SOXI, ""},
    {"ircam_snd_float", snd + "-float32 {s} {out}", "sf", MUS_IRCAM, MUS_LFLOAT, 1, SOXI, ""},
    {"ircam_snd_alaw", snd + "-alaw {s} {out}", "sf", MUS_IRCAM, MUS_ALAW, 1, SOXI, ""},
    {"ircam_snd_mulaw", snd + "-ulaw {s} {out}", "sf", MUS_IRCAM, MUS_MULAW, 1, SOXI, ""},
    {"ircam_sndbe_short", sndbe + "-pcm16 {s} {out}", "sf", MUS_IRCAM, MUS_BSHORT, 1, SOXI, ""},
    {"ircam_sndbe_int", sndbe + "-pcm32 {s} {out}", "sf", MUS_IRCAM, MUS_BINT, INT_FACTOR, SOXI, ""},
    {"ircam_sndbe_float", sndbe + "-float32 {s} {out}", "sf", MUS_IRCAM, MUS_BFLOAT, 1, SOXI, ""},
    {"ircam_sndbe_mulaw", sndbe + "-ulaw {s} {out}", "sf", MUS_IRCAM, MUS_MULAW, 1, SOXI, ""},

    // NIST: sample_count counts the frames; one-byte samples follow sample_coding
    {"nist_sox_byte", sox + "-b 8 -e signed {out}", "sph", MUS_NIST, MUS_BYTE},
    {"nist_sox_mulaw", sox + "-e u-law {out}", "sph", MUS_NIST, MUS_MULAW},
    {"nist_sox_short", sox + "-b 16 {out}", "sph", MUS_NIST, MUS_LSHORT},
    {"nist_sox_big_short", sox + "-b 16 -B {out}", "sph", MUS_NIST, MUS_BSHORT},
    {"nist_sox_24", sox + "-b 24 {out}", "sph", MUS_NIST, MUS_L24INT},
    {"nist_sox_int", sox + "-b 32 {out}", "sph", MUS_NIST, MUS_LINT, INT_FACTOR},
    {"nist_snd_byte", snd + "-pcms8 {s} {out}", "sph", MUS_NIST, MUS_BYTE},
    {"nist_snd_short", snd + "-pcm16 {s} {out}", "sph", MUS_NIST, MUS_LSHORT},
    {"nist_snd_24", snd + "-pcm24 {s} {out}", "sph", MUS_NIST, MUS_L24INT},
    {"nist_snd_int", snd + "-pcm32 {s} {out}", "sph", MUS_NIST, MUS_LINT, INT_FACTOR},
    {"nist_snd_mulaw", snd + "-ulaw {s} {out}", "sph", MUS_NIST, MUS_MULAW},
    {"nist_sndbe_short", sndbe + "-pcm16 {s} {out}", "sph", MUS_NIST, MUS_BSHORT},

    // CAF: only sndfile writes it; its 32-bit ints are the normalised kind
    {"caff_byte", snd + "-pcms8 {s} {out}", "caf", MUS_CAFF, MUS_BYTE},
    {"caff_short", snd + "-pcm16 {s} {out}", "caf", MUS_CAFF, MUS_BSHORT},
    {"caff_24", snd + "-pcm24 {s} {out}", "caf", MUS_CAFF, MUS_B24INT},
    {"caff_int", snd + "-pcm32 {s} {out}", "caf", MUS_CAFF, MUS_BINTN},
    {"caff_float", snd + "-float32 {s} {out}", "caf", MUS_CAFF, MUS_BFLOAT, 1, SOXI, "", SOX_VIA_WAV},
    {"caff_double", snd + "-float64 {s} {out}", "caf", MUS_CAFF, MUS_BDOUBLE, 1, SOXI, "", SOX_VIA_WAV},
    {"caff_alaw", snd + "-alaw {s} {out}", "caf", MUS_CAFF, MUS_ALAW},
    {"caff_mulaw", snd + "-ulaw {s} {out}", "caf", MUS_CAFF, MUS_MULAW},
    {"caff_little_short", sndle + "-pcm16 {s} {out}", "caf", MUS_CAFF, MUS_LSHORT},
    {"caff_little_24", sndle + "-pcm24 {m} {out}", "caf", MUS_CAFF, MUS_L24INT},
    {"caff_little_int", sndle + "-pcm32 {s} {out}", "caf", MUS_CAFF, MUS_LINTN},
    {"caff_little_float", sndle + "-float32 {s} {out}", "caf", MUS_CAFF, MUS_LFLOAT, 1, SOXI, "", SOX_VIA_WAV},
    {"caff_little_double", sndle + "-float64 {m} {out}", "caf", MUS_CAFF, MUS_LDOUBLE, 1, SOXI, "", SOX_VIA_WAV},

    // VOC: 8-bit mono is a type 1 block, 8-bit stereo a type 8 block before it, 16-bit and the
    // sndfile μ-law and A-law files type 9 blocks. sndfile-info truncates the rate of a time
    // constant as we do (22222 for 22050 mono, 22049 and 22053 for 22050 stereo); soxi rounds it.
    // sox gives its type 9 blocks a length 8 bytes short of what they hold (it counts the
    // 12-byte sub-header as 4). We go by the length, as sox's own decoding does, so the last
    // 8 bytes (4 samples) of a sox-written 16-bit VOC file stay unread; sndfile-info counts them.
    {"voc_sox_byte", sox_m + "-b 8 {out}", "voc", MUS_VOC, MUS_UBYTE, 1, SNDFILE_INFO},
    {"voc_sox_byte_stereo", sox + "-b 8 {out}", "voc", MUS_VOC, MUS_UBYTE, 1, SNDFILE_INFO},
    {"voc_sox_short", sox_m + "-b 16 {out}", "voc", MUS_VOC, MUS_LSHORT, 1, SNDFILE_INFO, nullptr, SOX, 4},
    {"voc_sox_short_stereo", sox + "-b 16 {out}", "voc", MUS_VOC, MUS_LSHORT, 1, SNDFILE_INFO, nullptr, SOX, 4},
    {"voc_snd_short", snd + "-pcm16 {m} {out}", "voc", MUS_VOC, MUS_LSHORT, 1, SNDFILE_INFO},
    {"voc_snd_byte", snd + "-pcmu8 {m} {out}", "voc", MUS_VOC, MUS_UBYTE, 1, SNDFILE_INFO},
    {"voc_snd_byte_stereo", snd + "-pcmu8 {s} {out}", "voc", MUS_VOC, MUS_UBYTE, 1, SNDFILE_INFO},
    {"voc_snd_short_stereo", snd + "-pcm16 {s} {out}", "voc", MUS_VOC, MUS_LSHORT, 1, SNDFILE_INFO},
    {"voc_snd_alaw", snd + "-alaw {s} {out}", "voc", MUS_VOC, MUS_ALAW, 1, SNDFILE_INFO},
    {"voc_snd_mulaw", snd + "-ulaw {m} {out}", "voc", MUS_VOC, MUS_MULAW, 1, SNDFILE_INFO},
  };
}

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

class RealFiles : public ::testing::TestWithParam<RealFile> {
protected:
  // A mono and a stereo 16-bit source at 22050 Hz (a rate that no VOC time constant holds
  // exactly), 441 frames each, shared by every file.
  static void SetUpTestSuite()
  {
    dir_ = new testutil::TempDir;
    ASSERT_TRUE(testutil::run("sox -r 22050 -c 1 -n -b 16 " + shell_quoted(dir_->file("m.wav")) + " synth 441s sine 440 gain -1"));
    ASSERT_TRUE(testutil::run("sox -r 22050 -c 2 -n -b 16 " + shell_quoted(dir_->file("s.wav")) +
                              " synth 441s sine 440 sine 1250 gain -1"));
  }
  static void TearDownTestSuite() { delete dir_; dir_ = nullptr; }

  static testutil::TempDir *dir_;
};

testutil::TempDir *RealFiles::dir_ = nullptr;

TEST_P(RealFiles, FactsAndSamplesAgreeWithTheTools)
{
  const RealFile &f = GetParam();
  std::string path = dir_->file(f.label + "." + f.ext);
  std::string make = replace_all(replace_all(replace_all(f.make, "{m}", shell_quoted(dir_->file("m.wav"))), "{s}",
                                             shell_quoted(dir_->file("s.wav"))), "{out}", shell_quoted(path));
  ASSERT_TRUE(testutil::run(make + " >/dev/null 2>&1")) << make;

  testutil::ErrorCapture errors;
  ASSERT_EQ(mus_header_read(path.c_str()), 0) << errors.last_message();
  EXPECT_EQ(mus_header_type(), f.header_type);
  ASSERT_EQ(mus_header_sample_type(), f.sample_type);

  Reference ref = f.facts == SOXI ? from_soxi(path) : from_sndfile_info(path);
  EXPECT_EQ(mus_header_srate(), ref.srate);
  ASSERT_EQ(mus_header_chans(), ref.chans);
  EXPECT_EQ(mus_header_samples(), ref.frames * ref.chans - f.samples_short);
  if (f.comment) {
    EXPECT_EQ(our_comment(path), f.comment);
  }

  std::vector<double> ours = our_samples(path);
  std::vector<double> theirs;
  if (f.decoder == SOX_VIA_WAV) {
    std::string wav = path + ".wav";
    ASSERT_TRUE(testutil::run("sndfile-convert " + shell_quoted(path) + " " + shell_quoted(wav)));
    theirs = sox_samples(wav);
  } else {
    theirs = sox_samples(path);
  }
  ASSERT_EQ(ours.size(), theirs.size());
  // sox passes floats through 32-bit integers; 2^-26 still tells apart every step of 24 bits
  const double tolerance = 1.0 / (1 << 26);
  int mismatches = 0;
  for (size_t i = 0; i < ours.size() && mismatches < 5; i++)
    if (std::fabs(ours[i] / f.factor - theirs[i]) > tolerance) {
      ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << " (÷" << f.factor << "), sox " << theirs[i];
      mismatches++;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, RealFiles, ::testing::ValuesIn(real_files()),
                         [](const ::testing::TestParamInfo<RealFile> &info) { return info.param.label; });

// sndfile-convert writes A-law NIST files with "sample_coding -s4 alaw", which sox refuses to
// open; the same A-law bytes moved into a WAV by sndfile-convert are what sox decodes here.
TEST(RealFilesNist, AlawCodingAgreesWithSndfile)
{
  testutil::TempDir dir;
  std::string src = dir.file("m.wav"), path = dir.file("alaw.sph"), wav = dir.file("alaw.wav");
  ASSERT_TRUE(testutil::run("sox -r 8000 -c 1 -n -b 16 " + shell_quoted(src) + " synth 200s sine 440 gain -1"));
  ASSERT_TRUE(testutil::run("sndfile-convert -alaw " + shell_quoted(src) + " " + shell_quoted(path)));
  ASSERT_TRUE(testutil::run("sndfile-convert -alaw " + shell_quoted(path) + " " + shell_quoted(wav)));

  testutil::ErrorCapture errors;
  ASSERT_EQ(mus_header_read(path.c_str()), 0) << errors.last_message();
  EXPECT_EQ(mus_header_sample_type(), MUS_ALAW);
  Reference ref = from_sndfile_info(path);
  EXPECT_EQ(mus_header_srate(), ref.srate);
  EXPECT_EQ(mus_header_chans(), ref.chans);
  EXPECT_EQ(mus_header_samples(), ref.frames);
  EXPECT_EQ(our_samples(path), sox_samples(wav));
}

// Only the big-endian ".snd" magic is a NeXT header: the little-endian variant that
// sndfile-convert -endian=little writes (magic "dns.") has no header this reader knows,
// so it reads as raw data.
TEST(RealFilesNext, LittleEndianVariantReadsAsRaw)
{
  testutil::TempDir dir;
  std::string src = dir.file("m.wav"), path = dir.file("le.snd");
  ASSERT_TRUE(testutil::run("sox -r 8000 -c 1 -n -b 16 " + shell_quoted(src) + " synth 100s sine 440"));
  ASSERT_TRUE(testutil::run("sndfile-convert -endian=little -pcm16 " + shell_quoted(src) + " " + shell_quoted(path)));
  ASSERT_EQ(mus_header_read(path.c_str()), 0);
  EXPECT_EQ(mus_header_type(), MUS_RAW);
}

} // namespace
