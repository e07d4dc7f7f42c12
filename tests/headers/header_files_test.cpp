// Real files written by sox and libsndfile at test time: the header facts agree with what
// sndfile-info reports, and the samples decoded from the reader's data location agree with sox's
// own decoding to doubles, read in several block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_util.h"
#include "wave_aiff.h"

namespace {

using testutil::capture;

// True when the shell's "command -v" finds the program; its output is discarded, so only the exit
// status counts.
bool have(const char *program) { return testutil::run(std::string("command -v ") + program + " >/dev/null 2>&1"); }

// One numeric field of sndfile-info's summary ("Channels    : 2").
long long sndfile_info_field(const std::string &info, const std::string &field) {
  // The search starts after the last dashed rule, so only the summary block below it is scanned;
  // without a rule the whole text is searched.
  size_t summary = info.rfind("----------");
  // The leading newline ties the match to the start of a line, so a field name inside another
  // line's text is not taken.
  size_t at = info.find("\n" + field, summary == std::string::npos ? 0 : summary);
  if (at == std::string::npos) return -1;
  size_t colon = info.find(':', at);
  // atoll skips the blanks after the colon and stops at the first non-digit, so "Sample Rate :
  // 11025" gives 11025; -1 means the field or its colon was not found.
  return colon == std::string::npos ? -1 : atoll(info.c_str() + colon + 1);
}

// One generated file: the command that makes it, the header and sample types the reader must
// report, and how its decoded values relate to sox's.
struct RealFile {
  const char *label;
  const char *name;
  const char *command; // $SRC (stereo) or $MONO in, $OUT out
  int header_type;
  int sample_type;
  // Each expected value is sox's double times this, so with 256 a sox value of 0.5 must come back
  // as 128.
  double scale;        // the reader's value / sox's value (32-bit ints are read as fractions of 2^23)
  const char *comment; // text the comment must contain, or null
  bool via_pcm16 = false; // sox cannot decode it: libsndfile turns it into 16-bit PCM first (exact for the 8-bit laws)
};

// Each row becomes one test instance, and its label also becomes the instance's name.
const RealFile files[] = {
    {"WAV 8 bits", "w8.wav", "sox $SRC -b 8 $OUT", MUS_RIFF, MUS_UBYTE, 1, nullptr},
    {"WAV 16 bits", "w16.wav", "sox $SRC -b 16 $OUT", MUS_RIFF, MUS_LSHORT, 1, nullptr},
    {"WAV 24 bits", "w24.wav", "sox $SRC -b 24 $OUT", MUS_RIFF, MUS_L24INT, 1, nullptr},
    {"WAV 32 bits", "w32.wav", "sox $SRC -b 32 $OUT", MUS_RIFF, MUS_LINT, 256, nullptr},
    {"WAV float", "wf.wav", "sox $SRC -e floating-point -b 32 $OUT", MUS_RIFF, MUS_LFLOAT, 1, nullptr},
    {"WAV double", "wd.wav", "sox $SRC -e floating-point -b 64 $OUT", MUS_RIFF, MUS_LDOUBLE, 1, nullptr},
    {"WAV A-law", "wa.wav", "sox $SRC -e a-law $OUT", MUS_RIFF, MUS_ALAW, 1, nullptr},
    {"WAV mu-law", "wu.wav", "sox $SRC -e u-law $OUT", MUS_RIFF, MUS_MULAW, 1, nullptr},
    {"WAV extensible 24 bits", "wx.wavex", "sndfile-convert -pcm24 $SRC $OUT", MUS_RIFF, MUS_L24INT, 1, nullptr},
    {"WAV extensible float", "wxf.wavex", "sndfile-convert -float32 $SRC $OUT", MUS_RIFF, MUS_LFLOAT, 1, nullptr},
    {"WAV with LIST/INFO", "wi.wav", "sndfile-metadata-set --str-title Song --str-comment 'hello there' $SRC $OUT", MUS_RIFF,
     MUS_LSHORT, 1, "hello there"},
    {"RIFX 16 bits", "x16.wav", "sox $SRC -t wav -B $OUT", MUS_RIFF, MUS_BSHORT, 1, nullptr},
    {"RIFX 24 bits", "x24.wav", "sndfile-convert -endian=big -pcm24 $SRC $OUT", MUS_RIFF, MUS_B24INT, 1, nullptr},
    {"RF64", "r.rf64", "sndfile-convert $SRC $OUT", MUS_RF64, MUS_LSHORT, 1, nullptr},
    {"RF64 float", "rf.rf64", "sndfile-convert -float32 $SRC $OUT", MUS_RF64, MUS_LFLOAT, 1, nullptr},
    {"AIFF 8 bits", "a8.aiff", "sox $SRC -b 8 $OUT", MUS_AIFF, MUS_BYTE, 1, nullptr},
    {"AIFF 16 bits", "a16.aiff", "sox $SRC -b 16 $OUT", MUS_AIFF, MUS_BSHORT, 1, nullptr},
    {"AIFF 24 bits", "a24.aiff", "sox $SRC -b 24 $OUT", MUS_AIFF, MUS_B24INT, 1, nullptr},
    {"AIFF 32 bits", "a32.aiff", "sox $SRC -b 32 $OUT", MUS_AIFF, MUS_BINT, 256, nullptr},
    {"AIFF with a comment", "ac.aiff", "sox $SRC --comment 'hi aiff' $OUT", MUS_AIFF, MUS_BSHORT, 1, "hi aiff"},
    {"AIFC sowt", "cs.aif", "sndfile-convert -endian=little $SRC $OUT", MUS_AIFC, MUS_LSHORT, 1, nullptr},
    {"AIFC fl32", "cf.aifc", "sox $SRC -t aifc -e floating-point -b 32 $OUT", MUS_AIFC, MUS_BFLOAT, 1, nullptr},
    {"AIFC fl64", "cd.aifc", "sox $SRC -t aifc -e floating-point -b 64 $OUT", MUS_AIFC, MUS_BDOUBLE, 1, nullptr},
    {"AIFC ulaw", "cu.aif", "sndfile-convert -ulaw $SRC $OUT", MUS_AIFC, MUS_MULAW, 1, nullptr, true},
    {"AIFC alaw", "ca.aif", "sndfile-convert -alaw $SRC $OUT", MUS_AIFC, MUS_ALAW, 1, nullptr, true},
    {"8SVX", "s.8svx", "sox $MONO -t 8svx $OUT", MUS_SVX, MUS_BYTE, 1, nullptr},
};

std::string expand(std::string command, const std::string &src, const std::string &mono, const std::string &out) {
  // Placeholders are replaced in this order, each occurrence wrapped in single quotes so the shell
  // sees one argument: "sox $SRC -b 8 $OUT" becomes "sox 'src' -b 8 'out'" for those paths.
  for (auto [key, value] : {std::pair<std::string, std::string>{"$SRC", src}, {"$MONO", mono}, {"$OUT", out}}) {
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), "'" + value + "'");
  }
  return command;
}

// mus_header_initialize runs once before the suite's first test.
class RealFiles : public fixture::HeaderTest, public ::testing::WithParamInterface<RealFile> {
protected:
  static void SetUpTestSuite() { mus_header_initialize(); }
};

// Decodes every frame of the file from the reader's facts, num frames per mus_file_read.
std::vector<std::vector<double>> decode(const std::string &path, long long frames, int chans, int block) {
  std::vector<std::vector<double>> out(chans);
  int fd = mus_file_open_read(path.c_str());
  EXPECT_GE(fd, 0);
  if (fd < 0) return out;
  // The sample type, data location and header type come from the header state, so this file must
  // have been read by mus_header_read just before the call.
  EXPECT_EQ(0, mus_file_open_descriptors(fd, path.c_str(), mus_header_sample_type(), mus_bytes_per_sample(mus_header_sample_type()),
                                         mus_header_data_location(), chans, mus_header_type()));
  // Frame 0 must map to the first byte of sample data.
  EXPECT_EQ(mus_header_data_location(), mus_file_seek_frample(fd, 0));
  std::vector<std::vector<double>> bufs(chans, std::vector<double>(block));
  // mus_file_read takes one buffer pointer per channel.
  std::vector<double *> ptrs(chans);
  for (int c = 0; c < chans; c++) ptrs[c] = bufs[c].data();
  // The last block may be short: with 1000 frames and a block of 256, the fourth read asks for 232
  // frames.
  for (long long done = 0; done < frames; done += block) {
    long long n = std::min<long long>(block, frames - done);
    EXPECT_EQ(n, mus_file_read(fd, done, n, chans, ptrs.data()));
    // Only the first n values of each buffer are appended, so leftovers from an earlier, longer
    // block are never copied.
    for (int c = 0; c < chans; c++) out[c].insert(out[c].end(), bufs[c].begin(), bufs[c].begin() + n);
  }
  mus_file_close(fd);
  return out;
}

TEST_P(RealFiles, FactsAndSamplesAgreeWithTheOtherPrograms) {
  // The test is skipped, not failed, on machines without these tools.
  if (!have("sox") || !have("sndfile-convert") || !have("sndfile-info")) GTEST_SKIP() << "sox or libsndfile programs missing";
  const RealFile &f = GetParam();
  std::string src = dir.file("src.wav"), mono = dir.file("mono.wav"), out = dir.file(f.name);
  // A stereo source of two sines serves most rows; the mono one serves the 8SVX row, whose command
  // takes $MONO.
  ASSERT_TRUE(testutil::run("sox -n -r 11025 -c 2 -b 16 '" + src + "' synth 0.3 sine 440 sine 1003 gain -2 2>/dev/null"));
  ASSERT_TRUE(testutil::run("sox -n -r 8000 -c 1 -b 16 '" + mono + "' synth 0.2 sine 300 gain -1 2>/dev/null"));
  ASSERT_TRUE(testutil::run(expand(f.command, src, mono, out) + " >/dev/null 2>&1")) << f.command;

  // Errors raised during the read are caught so a failed assertion can print the last message.
  testutil::ErrorCapture errors;
  ASSERT_EQ(0, mus_header_read(out.c_str())) << errors.last_message();
  EXPECT_EQ(f.header_type, mus_header_type());
  EXPECT_EQ(f.sample_type, mus_header_sample_type());

  std::string info = capture("sndfile-info '" + out + "' 2>/dev/null");
  int chans = mus_header_chans();
  // Samples count every channel, so frames are samples over channels; max keeps a zero channel
  // count from dividing by zero.
  long long frames = mus_header_samples() / std::max(chans, 1);
  EXPECT_EQ(sndfile_info_field(info, "Channels"), chans);
  EXPECT_EQ(sndfile_info_field(info, "Sample Rate"), mus_header_srate());
  EXPECT_EQ(sndfile_info_field(info, "Frames"), frames);
  ASSERT_GT(frames, 0);
  ASSERT_GT(mus_header_data_location(), 0);
  // Every sample the header claims must lie inside the file: the data location plus their byte
  // size may not pass the true length.
  ASSERT_LE(mus_header_data_location() + mus_samples_to_bytes(f.sample_type, mus_header_samples()), mus_header_true_length());

  if (f.comment) {
    mus_long_t starts[4], ends[4];
    // All four aux-comment ranges are handed over; which reader is used depends on the header
    // type, and its text is released with free.
    for (int i = 0; i < 4; i++) starts[i] = mus_header_aux_comment_start(i), ends[i] = mus_header_aux_comment_end(i);
    char *text = f.header_type == MUS_RIFF ? mus_header_riff_aux_comment(out.c_str(), starts, ends)
                                           : mus_header_aiff_aux_comment(out.c_str(), starts, ends);
    ASSERT_NE(nullptr, text);
    EXPECT_NE(nullptr, strstr(text, f.comment)) << text;
    free(text);
  }

  // sox's decoding, interleaved doubles.
  std::string decodable = out;
  // sox may read a 16-bit copy, but the reader is still checked against the original file out.
  if (f.via_pcm16) {
    decodable = dir.file("pcm16.wav");
    ASSERT_TRUE(testutil::run("sndfile-convert -pcm16 '" + out + "' '" + decodable + "' >/dev/null 2>&1"));
  }
  // sox writes interleaved native doubles of 8 bytes each, so the size must be frames × channels ×
  // 8.
  std::string raw = capture("sox '" + decodable + "' -t f64 - 2>/dev/null");
  ASSERT_EQ(size_t(frames * chans * 8), raw.size());
  std::vector<double> want(raw.size() / 8);
  memcpy(want.data(), raw.data(), raw.size());

  // Blocks of 1 and 7 split the file into many reads; 100000 exceeds every file here, so it is
  // read in one short block.
  for (int block : {1, 7, 256, 100000}) {
    auto got = decode(out, frames, chans, block);
    ASSERT_EQ(size_t(chans), got.size());
    int mismatches = 0;
    // Scanning a block size stops at the next frame once five mismatches have been reported,
    // keeping the output short.
    for (long long i = 0; i < frames && mismatches < 5; i++)
      for (int c = 0; c < chans; c++)
        if (std::fabs(got[c][i] - want[i * chans + c] * f.scale) > 1e-6) {
          ADD_FAILURE() << f.label << " block " << block << ": frame " << i << " channel " << c << ": " << got[c][i] << " vs "
                        << want[i * chans + c] * f.scale;
          mismatches++;
        }
  }
}

INSTANTIATE_TEST_SUITE_P(Written, RealFiles, ::testing::ValuesIn(files), [](const ::testing::TestParamInfo<RealFile> &info) {
  std::string name;
  // Test names allow only letters, digits and underscores, so every other character becomes '_':
  // "WAV 8 bits" gives "WAV_8_bits".
  for (const char *p = info.param.label; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
  return name;
});

} // namespace
