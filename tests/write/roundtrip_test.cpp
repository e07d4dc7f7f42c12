// Every header the library writes, with every sample type it accepts, read back three ways: by
// the library itself (the same samples, bit for bit), and by sox and libsndfile, the independent
// judges (the same rate, channels, length and samples).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "write_util.h"

using namespace writetest;

namespace {

struct Format {
  const char *name;
  int type;
  int flags;
  const char *ext;
  std::vector<int> samples; // every sample type the format holds
  bool sox, sndfile;        // which judges read the format at all
  std::vector<int> sox_lacks = {}, sndfile_lacks = {}; // sample types a judge does not read in it
};

bool lacks(const std::vector<int> &list, int samp) { return std::find(list.begin(), list.end(), samp) != list.end(); }

// sox reads CAF and Wave64 only through libsndfile, which is judged on its own below. Neither
// judge reads everything: sox has no μ-law or A-law in AIFC and no A-law in NIST, libsndfile no
// 8-bit, 24-bit or double IRCAM and no 24- or 32-bit NIST.
const std::vector<Format> &formats() {
  static const std::vector<Format> table = {
      {"wave", MUS_RIFF, 0, "wav",
       {MUS_UBYTE, MUS_LSHORT, MUS_L24INT, MUS_LINT, MUS_LFLOAT, MUS_LDOUBLE, MUS_MULAW, MUS_ALAW}, true, true},
      {"rf64", MUS_RIFF, MUS_WRITE_RF64, "wav",
       {MUS_UBYTE, MUS_LSHORT, MUS_L24INT, MUS_LINT, MUS_LFLOAT, MUS_LDOUBLE, MUS_MULAW, MUS_ALAW}, true, true},
      {"wave64", MUS_SOUNDFORGE, 0, "w64",
       {MUS_UBYTE, MUS_LSHORT, MUS_L24INT, MUS_LINT, MUS_LFLOAT, MUS_LDOUBLE, MUS_MULAW, MUS_ALAW}, false, true},
      {"aiff", MUS_AIFF, 0, "aiff", {MUS_BYTE, MUS_BSHORT, MUS_B24INT, MUS_BINT}, true, true},
      {"aifc", MUS_AIFC, 0, "aifc",
       {MUS_BYTE, MUS_BSHORT, MUS_B24INT, MUS_BINT, MUS_LSHORT, MUS_L24INT, MUS_LINT, MUS_BFLOAT, MUS_BDOUBLE, MUS_MULAW,
        MUS_ALAW},
       true, true, {MUS_MULAW, MUS_ALAW}},
      {"next", MUS_NEXT, 0, "au",
       {MUS_MULAW, MUS_BYTE, MUS_BSHORT, MUS_B24INT, MUS_BINT, MUS_BFLOAT, MUS_BDOUBLE, MUS_ALAW}, true, true},
      {"caf", MUS_CAFF, 0, "caf",
       {MUS_BYTE, MUS_BSHORT, MUS_LSHORT, MUS_B24INT, MUS_L24INT, MUS_BINTN, MUS_LINTN, MUS_BFLOAT, MUS_LFLOAT,
        MUS_BDOUBLE, MUS_LDOUBLE, MUS_MULAW, MUS_ALAW},
       false, true},
      {"ircam", MUS_IRCAM, 0, "sf",
       {MUS_BYTE, MUS_BSHORT, MUS_LSHORT, MUS_B24INT, MUS_L24INT, MUS_BINT, MUS_LINT, MUS_BFLOAT, MUS_LFLOAT,
        MUS_BDOUBLE, MUS_LDOUBLE, MUS_MULAW, MUS_ALAW},
       true, true, {}, {MUS_BYTE, MUS_B24INT, MUS_L24INT, MUS_BDOUBLE, MUS_LDOUBLE}},
      {"nist", MUS_NIST, 0, "nist",
       {MUS_BYTE, MUS_MULAW, MUS_ALAW, MUS_BSHORT, MUS_LSHORT, MUS_B24INT, MUS_L24INT, MUS_BINT, MUS_LINT}, true, true,
       {MUS_ALAW}, {MUS_B24INT, MUS_L24INT, MUS_BINT, MUS_LINT}},
      {"raw", MUS_RAW, 0, "raw", {MUS_LSHORT, MUS_BSHORT, MUS_UBYTE, MUS_BYTE, MUS_L24INT, MUS_LFLOAT, MUS_BDOUBLE, MUS_MULAW},
       true, false},
  };
  return table;
}

// How sox is told what a headerless file holds.
std::string sox_raw_options(int samp, int srate, int chans) {
  std::string e;
  switch (samp) {
  case MUS_LSHORT: e = "-e signed -b 16 -L"; break;
  case MUS_BSHORT: e = "-e signed -b 16 -B"; break;
  case MUS_UBYTE: e = "-e unsigned -b 8"; break;
  case MUS_BYTE: e = "-e signed -b 8"; break;
  case MUS_L24INT: e = "-e signed -b 24 -L"; break;
  case MUS_LFLOAT: e = "-e float -b 32 -L"; break;
  case MUS_BDOUBLE: e = "-e float -b 64 -B"; break;
  case MUS_MULAW: e = "-e mu-law -b 8"; break;
  }
  return "-t raw -r " + std::to_string(srate) + " -c " + std::to_string(chans) + " " + e;
}

// The library's 32-bit ints hold 2^23 to the unit; the judges read them as fractions of 2^31.
double judge_scale(int samp) { return samp == MUS_BINT || samp == MUS_LINT ? 1.0 / 256.0 : 1.0; }

// sox carries every sample as a 32-bit integer: floats and doubles pass within one step of it.
double sox_tolerance(int samp) {
  return samp == MUS_BFLOAT || samp == MUS_LFLOAT || samp == MUS_BDOUBLE || samp == MUS_LDOUBLE ? 1.0 / 2147483648.0
                                                                                                  : 0.0;
}

void expect_same(const Channels &want, const Channels &got, double scale, double tolerance, const std::string &who) {
  ASSERT_EQ(want.size(), got.size()) << who;
  for (size_t c = 0; c < want.size(); c++) {
    ASSERT_EQ(want[c].size(), got[c].size()) << who << " channel " << c;
    for (size_t i = 0; i < want[c].size(); i++)
      if (std::fabs(want[c][i] * scale - got[c][i]) > tolerance) {
        ADD_FAILURE() << who << ": channel " << c << " frample " << i << ": wrote " << want[c][i] * scale << ", read "
                      << got[c][i];
        return;
      }
  }
}

} // namespace

TEST(WriteRoundTrip, EveryFormatAndSampleTypeReadsBackTheSameEverywhere) {
  testutil::TempDir dir;
  const int srate = 22050, framples = 1501; // odd: the pad byte of 8-bit mono chunks
  unsigned seed = 1;
  for (const Format &format : formats()) {
    int k = 0;
    for (int samp : format.samples) {
      const int chans = 1 + k++ % 3; // 3 channels: the extensible WAVE header with its mask
      const std::string what = std::string(format.name) + " " + mus_sample_type_name(samp) + " x" + std::to_string(chans);
      SCOPED_TRACE(what);
      const std::string path = dir.file(std::string(format.name) + std::to_string(samp) + "." + format.ext);
      const Channels data = grid_signal(samp, chans, framples, seed++);
      ASSERT_EQ("", write_sound(path, format.type, samp, srate, data, nullptr, format.flags));

      // the library: its own facts and the very samples
      mus_header_set_raw_defaults(srate, chans, samp);
      EXPECT_EQ(format.flags & MUS_WRITE_RF64 ? MUS_RF64 : format.type, mus_sound_header_type(path.c_str()));
      EXPECT_EQ(samp, mus_sound_sample_type(path.c_str()));
      EXPECT_EQ(srate, mus_sound_srate(path.c_str()));
      EXPECT_EQ(chans, mus_sound_chans(path.c_str()));
      EXPECT_EQ(framples, mus_sound_framples(path.c_str()));
      expect_same(data, library_read(path), 1.0, 0.0, "library");

      if (format.sox && !lacks(format.sox_lacks, samp)) {
        Judged j = sox_read(path, format.type == MUS_RAW ? sox_raw_options(samp, srate, chans) : "");
        EXPECT_TRUE(j.ok) << "sox can't read " << path;
        if (!j.ok) continue;
        EXPECT_EQ(srate, j.srate);
        EXPECT_EQ(chans, j.chans);
        EXPECT_EQ(framples, j.framples);
        expect_same(data, j.data, judge_scale(samp), sox_tolerance(samp), "sox");
      }
      if (format.sndfile && !lacks(format.sndfile_lacks, samp)) {
        Judged j = sndfile_read(path);
        EXPECT_TRUE(j.ok) << "libsndfile can't read " << path << ": " << sf_strerror(nullptr);
        if (!j.ok) continue;
        EXPECT_EQ(srate, j.srate);
        EXPECT_EQ(chans, j.chans);
        EXPECT_EQ(framples, j.framples);
        expect_same(data, j.data, judge_scale(samp), 0.0, "libsndfile");
      }
    }
  }
}
