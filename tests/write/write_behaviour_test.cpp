// What the writing side does beyond plain round trips: clipping, refusals that lose nothing, a
// full disk, peaks, the header kept true while writing, and headers changed afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "write_private.h"
#include "write_util.h"

using namespace writetest;

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int files_in(const std::string &dir) {
  int n = 0;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') n++;
    closedir(d);
  }
  return n;
}

// One value written alone as a raw file of samp_type and read back by the library.
double written_as(const testutil::TempDir &dir, int samp, double value, bool clip) {
  const std::string path = dir.file("one-" + std::to_string(samp) + (clip ? "c" : "w") + ".raw");
  unlink(path.c_str());
  int fd = mus_sound_open_output(path.c_str(), 8000, 1, samp, MUS_RAW, nullptr);
  if (fd < 0) return NAN;
  mus_file_set_clipping(fd, clip);
  double *buf = &value;
  mus_file_write(fd, 0, 0, 1, &buf);
  mus_sound_close_output(fd);
  mus_header_set_raw_defaults(8000, 1, samp);
  Channels back = library_read(path);
  return back.empty() || back[0].empty() ? NAN : back[0][0];
}

// A file system size limit for the life of the object: writes beyond it fail with EFBIG.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_signal_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }

private:
  rlimit old_;
  void (*old_signal_)(int);
};

} // namespace

// -1.0, the largest value below 1.0, 1.0 and 1.5, for every integer sample type: clipped, they
// stay in range; wrapped, 1.0 becomes the most negative value and 1.5 becomes -0.5.
TEST(WriteClipping, EveryIntegerTypeClipsOrWraps) {
  testutil::TempDir dir;
  struct Row { int samp; int bits; double unit; };
  // unit: the value of full scale as the library reads it (its 32-bit ints hold 2^23 to the unit)
  const Row rows[] = {{MUS_BYTE, 8, 1}, {MUS_UBYTE, 8, 1}, {MUS_BSHORT, 16, 1}, {MUS_LSHORT, 16, 1},
                      {MUS_UBSHORT, 16, 1}, {MUS_ULSHORT, 16, 1}, {MUS_B24INT, 24, 1}, {MUS_L24INT, 24, 1},
                      {MUS_BINTN, 24, 1}, {MUS_LINTN, 24, 1}, {MUS_BINT, 32, 256}, {MUS_LINT, 32, 256}};
  for (const Row &r : rows) {
    SCOPED_TRACE(mus_sample_type_name(r.samp));
    const double u = r.unit, below = u * (1.0 - std::ldexp(1.0, 1 - r.bits));
    for (bool clip : {true, false}) {
      SCOPED_TRACE(clip ? "clipping" : "wrapping");
      EXPECT_EQ(-u, written_as(dir, r.samp, -u, clip));
      EXPECT_EQ(below, written_as(dir, r.samp, below, clip));
      EXPECT_EQ(clip ? below : -u, written_as(dir, r.samp, u, clip));
      EXPECT_EQ(clip ? below : -0.5 * u, written_as(dir, r.samp, 1.5 * u, clip));
    }
  }
  // μ-law and A-law saturate at their own largest values when clipping; wrapping, 1.0 and 1.5
  // are written as the 16-bit values they wrap to
  for (int samp : {MUS_MULAW, MUS_ALAW}) {
    SCOPED_TRACE(mus_sample_type_name(samp));
    const double top = written_as(dir, samp, 32767.0 / 32768.0, true);
    EXPECT_GT(top, 0.98);
    EXPECT_EQ(-top, written_as(dir, samp, -1.0, true));
    for (double v : {1.0, 1.5}) EXPECT_EQ(top, written_as(dir, samp, v, true));
    EXPECT_EQ(written_as(dir, samp, -1.0, false), written_as(dir, samp, 1.0, false));
    EXPECT_EQ(written_as(dir, samp, -0.5, false), written_as(dir, samp, 1.5, false));
  }
}

TEST(WriteClipping, DefaultIsCopiedIntoEachDescriptor) {
  testutil::TempDir dir;
  const bool before = mus_clipping();
  EXPECT_FALSE(before);
  const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
  int wraps = mus_sound_open_output(a.c_str(), 8000, 1, MUS_LSHORT, MUS_RIFF, nullptr);
  mus_set_clipping(true);
  int clips = mus_sound_open_output(b.c_str(), 8000, 1, MUS_LSHORT, MUS_RIFF, nullptr);
  mus_set_clipping(before);
  EXPECT_FALSE(mus_file_clipping(wraps));
  EXPECT_TRUE(mus_file_clipping(clips));
  double v = 1.0, *buf = &v;
  mus_file_write(wraps, 0, 0, 1, &buf);
  mus_file_write(clips, 0, 0, 1, &buf);
  ASSERT_EQ(0, mus_sound_close_output(wraps));
  ASSERT_EQ(0, mus_sound_close_output(clips));
  EXPECT_EQ(-1.0, library_read(a)[0][0]);
  EXPECT_EQ(32767.0 / 32768.0, library_read(b)[0][0]);
}

// Every refusal names its cause with the code of the error table, and leaves the name as it was.
TEST(WriteRefusals, ClearErrorsAndNothingLost) {
  testutil::TempDir dir;
  const std::string old = dir.file("old.wav");
  testutil::write_file(old, std::string("precious"));
  testutil::write_file(dir.file("plain"), std::string("a file, not a folder"));
  struct Row { const char *what; std::string path; int type, samp, chans, srate, flags, code; };
  const Row rows[] = {
      {"a folder that does not exist", dir.file("none/x.wav"), MUS_RIFF, MUS_LSHORT, 1, 8000, 0, MUS_CANT_OPEN_FILE},
      {"a file taken for a folder", dir.file("plain/x.wav"), MUS_RIFF, MUS_LSHORT, 1, 8000, 0, MUS_CANT_OPEN_FILE},
      {"a name that exists", old, MUS_RIFF, MUS_LSHORT, 1, 8000, 0, MUS_CANT_OPEN_FILE},
      {"floats in AIFF", dir.file("f.aiff"), MUS_AIFF, MUS_BFLOAT, 1, 8000, 0, MUS_UNKNOWN_SAMPLE_TYPE},
      {"signed bytes in WAVE", dir.file("b.wav"), MUS_RIFF, MUS_BYTE, 1, 8000, 0, MUS_UNKNOWN_SAMPLE_TYPE},
      {"little-endian shorts in NeXT", dir.file("s.au"), MUS_NEXT, MUS_LSHORT, 1, 8000, 0, MUS_UNKNOWN_SAMPLE_TYPE},
      {"big-endian shorts in WAVE, replacing", old, MUS_RIFF, MUS_BSHORT, 1, 8000, MUS_WRITE_REPLACE, MUS_UNKNOWN_SAMPLE_TYPE},
      {"no channels", dir.file("c.wav"), MUS_RIFF, MUS_LSHORT, 0, 8000, 0, MUS_BAD_SIZE},
      {"no rate", dir.file("r.wav"), MUS_RIFF, MUS_LSHORT, 1, 0, 0, MUS_BAD_SIZE},
      {"a header the library does not write", dir.file("v.voc"), MUS_VOC, MUS_UBYTE, 1, 8000, 0, MUS_UNKNOWN_HEADER_TYPE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    testutil::ErrorCapture errors;
    EXPECT_EQ(-1, mus_sound_open_output_with(r.path.c_str(), r.srate, r.chans, r.samp, r.type, nullptr, r.flags));
    EXPECT_EQ(r.code, errors.last_code());
    EXPECT_NE("", errors.last_message());
    if (r.path != old) {
      EXPECT_FALSE(exists(r.path));
    }
  }
  EXPECT_EQ("precious", std::string((const char *)testutil::read_file(old).data(), 8));
  EXPECT_EQ(2, files_in(dir.path())); // no temporary file left beside them

  // a descriptor open for reading is not written to
  Channels one(1, std::vector<double>(10, 0.5));
  ASSERT_EQ("", write_sound(dir.file("in.wav"), MUS_RIFF, MUS_LSHORT, 8000, one));
  int in = mus_sound_open_input(dir.file("in.wav").c_str());
  ASSERT_GE(in, 0);
  testutil::ErrorCapture errors;
  std::vector<double *> bufs = {one[0].data()};
  EXPECT_EQ(-1, mus_file_write(in, 0, 9, 1, bufs.data()));
  EXPECT_EQ(MUS_WRITE_ERROR, errors.last_code());
  EXPECT_NE(std::string::npos, errors.last_message().find("open for reading"));
  mus_sound_close_input(in);
  EXPECT_EQ(one, library_read(dir.file("in.wav")));
}

// A disk that fills (a file size limit here): the write fails with a message, the half-written
// file is gone, and a file being replaced is still whole.
TEST(WriteRefusals, FullDiskLeavesNoHalfWrittenFile) {
  testutil::TempDir dir;
  Channels data(2, std::vector<double>(50000, 0.25));
  std::vector<double *> bufs = {data[0].data(), data[1].data()};
  const std::string old = dir.file("old.wav");
  Channels before(1, std::vector<double>(100, -0.5));
  ASSERT_EQ("", write_sound(old, MUS_RIFF, MUS_LSHORT, 8000, before));

  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    const std::string path = replacing ? old : dir.file("new.wav");
    testutil::ErrorCapture errors;
    int fd = mus_sound_open_output_with(path.c_str(), 8000, 2, MUS_LSHORT, MUS_RIFF, nullptr,
                                        replacing ? MUS_WRITE_REPLACE : 0);
    ASSERT_GE(fd, 0);
    {
      FileSizeLimit limit(100000);
      EXPECT_EQ(-1, mus_file_write(fd, 0, 49999, 2, bufs.data()));
    }
    EXPECT_EQ(MUS_WRITE_ERROR, errors.last_code());
    EXPECT_EQ(-1, mus_file_write(fd, 0, 9, 2, bufs.data())); // the descriptor stays failed
    EXPECT_EQ(-1, mus_sound_close_output(fd));
    EXPECT_EQ(replacing, exists(path));
    EXPECT_EQ(1, files_in(dir.path()));
  }
  EXPECT_EQ(before, library_read(old));

  // a limit below the header itself: the header cannot be written
  testutil::ErrorCapture errors;
  {
    FileSizeLimit limit(10);
    EXPECT_EQ(-1, mus_sound_open_output(dir.file("h.wav").c_str(), 8000, 2, MUS_LSHORT, MUS_RIFF, nullptr));
  }
  EXPECT_EQ(MUS_HEADER_WRITE_FAILED, errors.last_code());
  EXPECT_FALSE(exists(dir.file("h.wav")));
}

// A replacement is written beside the old file, which stays readable until the close.
TEST(WriteReplace, OldFileStaysUntilTheClose) {
  testutil::TempDir dir;
  const std::string path = dir.file("x.aiff");
  Channels a(1, std::vector<double>(100, 0.5)), b(1, std::vector<double>(300, -0.25));
  ASSERT_EQ("", write_sound(path, MUS_AIFF, MUS_BSHORT, 8000, a));
  int fd = mus_sound_open_output_with(path.c_str(), 8000, 1, MUS_BSHORT, MUS_AIFF, nullptr, MUS_WRITE_REPLACE);
  ASSERT_GE(fd, 0);
  std::vector<double *> bufs = {b[0].data()};
  ASSERT_EQ(0, mus_file_write(fd, 0, 299, 1, bufs.data()));
  EXPECT_EQ(a, library_read(path));
  ASSERT_EQ(0, mus_sound_close_output(fd));
  EXPECT_EQ(b, library_read(path));
  EXPECT_EQ(1, files_in(dir.path()));
}

// The largest absolute sample of each channel and where it first is, kept while writing and
// written in WAVE's and AIFC's PEAK chunk, which libsndfile reads too.
TEST(WritePeaks, KeptWrittenAndReadBack) {
  testutil::TempDir dir;
  Channels data(2, std::vector<double>(1000, 0.125));
  data[0][10] = -0.75;
  data[0][700] = 0.75;
  data[1][999] = 0.5;
  struct Row { int type, samp; const char *ext; };
  for (const Row &r : {Row{MUS_RIFF, MUS_LSHORT, "wav"}, Row{MUS_RIFF, MUS_LFLOAT, "wav"}, Row{MUS_AIFC, MUS_BSHORT, "aifc"}}) {
    SCOPED_TRACE(r.ext);
    const std::string path = dir.file(std::string("p") + std::to_string(r.samp) + "." + r.ext);
    ASSERT_EQ("", write_sound(path, r.type, r.samp, 8000, data));
    mus_float_t values[2];
    mus_long_t at[2];
    ASSERT_EQ(2, mus_header_peaks(path.c_str(), values, at, 2));
    EXPECT_EQ(0.75, values[0]);
    EXPECT_EQ(10, at[0]);
    EXPECT_EQ(0.5, values[1]);
    EXPECT_EQ(999, at[1]);
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    double peaks[2] = {0, 0};
    EXPECT_EQ(SF_TRUE, sf_command(f, SFC_GET_MAX_ALL_CHANNELS, peaks, sizeof peaks));
    sf_close(f);
    EXPECT_EQ(0.75, peaks[0]);
    EXPECT_EQ(0.5, peaks[1]);
  }
  // the same while the file is open, and nothing where the format has no place for them
  const std::string path = dir.file("p.au");
  int fd = mus_sound_open_output(path.c_str(), 8000, 2, MUS_BSHORT, MUS_NEXT, nullptr);
  std::vector<double *> bufs = {data[0].data(), data[1].data()};
  mus_file_write(fd, 0, 999, 2, bufs.data());
  mus_float_t values[2];
  mus_long_t at[2];
  ASSERT_EQ(2, mus_file_peaks(fd, values, at));
  EXPECT_EQ(0.75, values[0]);
  EXPECT_EQ(999, at[1]);
  mus_sound_close_output(fd);
  EXPECT_EQ(0, mus_header_peaks(path.c_str(), values, at, 2));
}

// A WAVE file whose data outgrow its RIFF sizes turns into RF64 in place (the limit is lowered
// here, so that a small file shows what 4 GB would).
TEST(WriteRf64, WaveTurnsIntoRf64WhenItOutgrowsRiff) {
  testutil::TempDir dir;
  const std::string path = dir.file("big.wav");
  header_set_rf64_limit(5000);
  Channels data = grid_signal(MUS_LSHORT, 2, 3000, 7);
  std::string written = write_sound(path, MUS_RIFF, MUS_LSHORT, 44100, data);
  header_set_rf64_limit(0);
  ASSERT_EQ("", written);
  EXPECT_EQ(MUS_RF64, mus_sound_header_type(path.c_str()));
  EXPECT_EQ(data, library_read(path));
  Judged sox = sox_read(path), sf = sndfile_read(path);
  EXPECT_EQ(3000, sox.framples);
  EXPECT_EQ(data, sox.data);
  EXPECT_EQ(data, sf.data);
}

// Comments where the format has a place for them, and a new comment or rate afterwards: the
// samples stay as they were, byte for byte.
TEST(WriteHeaderEdit, CommentAndRateChangedAfterwards) {
  testutil::TempDir dir;
  struct Row { int type, samp; const char *ext; };
  const Row rows[] = {{MUS_RIFF, MUS_LSHORT, "wav"}, {MUS_AIFF, MUS_BSHORT, "aiff"}, {MUS_AIFC, MUS_BFLOAT, "aifc"},
                      {MUS_NEXT, MUS_MULAW, "au"}, {MUS_IRCAM, MUS_BFLOAT, "sf"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(r.ext);
    const std::string path = dir.file(std::string("e.") + r.ext);
    Channels data = grid_signal(r.samp, 2, 999, 3);
    ASSERT_EQ("", write_sound(path, r.type, r.samp, 8000, data, "first words"));
    char *c = mus_sound_comment(path.c_str());
    EXPECT_NE(std::string::npos, std::string(c ? c : "").find("first words"));
    free(c);

    ASSERT_EQ(0, mus_header_change_comment(path.c_str(), "a rather longer second comment"));
    c = mus_sound_comment(path.c_str());
    EXPECT_NE(std::string::npos, std::string(c ? c : "").find("a rather longer second comment"));
    free(c);
    ASSERT_EQ(0, mus_header_change_srate(path.c_str(), 48000));
    EXPECT_EQ(48000, mus_sound_srate(path.c_str()));
    c = mus_sound_comment(path.c_str());
    EXPECT_NE(std::string::npos, std::string(c ? c : "").find("a rather longer second comment"));
    free(c);
    EXPECT_EQ(data, library_read(path));
    Judged sf = sndfile_read(path);
    EXPECT_EQ(48000, sf.srate);
    EXPECT_EQ(999, sf.framples);
  }
  EXPECT_EQ(5, files_in(dir.path()));
}
