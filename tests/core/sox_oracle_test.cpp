// Decoding compared with an independent decoder: for every encoding sox writes, a raw file is
// made by sox, decoded by mus_file_read in several block sizes (and from a caller's buffer)
// and by sox to doubles, and the two must agree within the exact scale relation of the type.
#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mus.h"
#include "test_util.h"

namespace {

struct Encoding {
  const char *what;
  const char *sox; // sox's description of the raw samples
  int type;
  double scale;     // ours = sox x scale
  double tolerance; // in units of sox's values
};

const double two_15 = 1.0 / 32768;
// sox holds samples as 32-bit integers: a float or double goes through that grid (2^-31).
const double sox_grid = 1.0 / 2147483648.0;

const Encoding encodings[] = {
  {"signed 8", "-e signed-integer -b 8", MUS_BYTE, 1, 0},
  {"unsigned 8", "-e unsigned-integer -b 8", MUS_UBYTE, 1, 0},
  {"mu-law", "-e mu-law -b 8", MUS_MULAW, 1, 0},
  {"A-law", "-e a-law -b 8", MUS_ALAW, 1, 0},
  {"signed 16 big", "-e signed-integer -b 16 -B", MUS_BSHORT, 1, 0},
  {"signed 16 little", "-e signed-integer -b 16 -L", MUS_LSHORT, 1, 0},
  {"unsigned 16 big", "-e unsigned-integer -b 16 -B", MUS_UBSHORT, 1, 0},
  {"unsigned 16 little", "-e unsigned-integer -b 16 -L", MUS_ULSHORT, 1, 0},
  {"signed 24 big", "-e signed-integer -b 24 -B", MUS_B24INT, 1, 0},
  {"signed 24 little", "-e signed-integer -b 24 -L", MUS_L24INT, 1, 0},
  // 32-bit ints are scaled by 2^-23, sox by 2^-31
  {"signed 32 big", "-e signed-integer -b 32 -B", MUS_BINT, 256, 0},
  {"signed 32 little", "-e signed-integer -b 32 -L", MUS_LINT, 256, 0},
  // the normalised ones drop the lowest byte: at most one step of 2^-23 below sox
  {"signed 32 big, normalized", "-e signed-integer -b 32 -B", MUS_BINTN, 1, 1.0 / 8388608},
  {"signed 32 little, normalized", "-e signed-integer -b 32 -L", MUS_LINTN, 1, 1.0 / 8388608},
  {"float big", "-e floating-point -b 32 -B", MUS_BFLOAT, 1, sox_grid},
  {"float little", "-e floating-point -b 32 -L", MUS_LFLOAT, 1, sox_grid},
  {"float big, unscaled", "-e floating-point -b 32 -B", MUS_BFLOAT_UNSCALED, two_15, sox_grid},
  {"float little, unscaled", "-e floating-point -b 32 -L", MUS_LFLOAT_UNSCALED, two_15, sox_grid},
  {"double big", "-e floating-point -b 64 -B", MUS_BDOUBLE, 1, sox_grid},
  {"double little", "-e floating-point -b 64 -L", MUS_LDOUBLE, 1, sox_grid},
  {"double big, unscaled", "-e floating-point -b 64 -B", MUS_BDOUBLE_UNSCALED, two_15, sox_grid},
  {"double little, unscaled", "-e floating-point -b 64 -L", MUS_LDOUBLE_UNSCALED, two_15, sox_grid},
};

void PrintTo(const Encoding &e, std::ostream *os) { *os << e.what; }

std::vector<double> read_doubles(const std::string &path) {
  std::vector<unsigned char> bytes = testutil::read_file(path);
  std::vector<double> values(bytes.size() / 8);
  memcpy(values.data(), bytes.data(), values.size() * 8);
  return values;
}

// Decodes the whole file with mus_file_read in blocks of `block` framples, interleaved again.
std::vector<double> decode_with_us(const std::string &path, int type, int chans, long frames, long block) {
  int fd = mus_file_open_read(path.c_str());
  EXPECT_GE(fd, 0);
  EXPECT_EQ(mus_file_open_descriptors(fd, path.c_str(), type, mus_bytes_per_sample(type), 0, chans, MUS_RAW), 0);
  EXPECT_EQ(mus_file_seek_frample(fd, 0), 0);
  std::vector<std::vector<double>> data((size_t)chans, std::vector<double>((size_t)block));
  std::vector<double *> bufs;
  for (auto &d : data) bufs.push_back(d.data());
  std::vector<double> out;
  for (long start = 0; start < frames; start += block) {
    EXPECT_EQ(mus_file_read(fd, start, block, chans, bufs.data()), block);
    for (long i = 0; i < block && start + i < frames; i++)
      for (int c = 0; c < chans; c++) out.push_back(data[(size_t)c][(size_t)i]);
  }
  EXPECT_EQ(mus_file_close(fd), 0);
  return out;
}

std::vector<double> decode_buffer(const std::vector<unsigned char> &bytes, int type, int chans, long frames) {
  std::unique_ptr<char[]> exact(new char[bytes.size()]);
  memcpy(exact.get(), bytes.data(), bytes.size());
  std::vector<std::vector<double>> data((size_t)chans, std::vector<double>((size_t)frames));
  std::vector<double *> bufs;
  for (auto &d : data) bufs.push_back(d.data());
  EXPECT_EQ(mus_file_read_buffer(type, 0, chans, frames, bufs.data(), exact.get()), frames);
  std::vector<double> out;
  for (long i = 0; i < frames; i++)
    for (int c = 0; c < chans; c++) out.push_back(data[(size_t)c][(size_t)i]);
  return out;
}

class SoxOracle : public ::testing::TestWithParam<Encoding> {
protected:
  void SetUp() override {
    if (!testutil::run("sox --version >/dev/null 2>&1")) GTEST_SKIP() << "sox is not installed";
  }
};

TEST_P(SoxOracle, DecodesAsSoxDoes) {
  const Encoding &e = GetParam();
  testutil::TempDir dir;
  const std::string raw = dir.file("in.raw"), f64 = dir.file("out.f64");
  const int rate = 8000;
  for (int chans : {1, 2}) {
    const std::string format = "-t raw -r " + std::to_string(rate) + " -c " + std::to_string(chans) + " " + e.sox;
    // noise near full scale for every bit pattern, then a sweep for smooth runs
    ASSERT_TRUE(testutil::run("sox -V1 -n " + format + " " + raw +
                              " synth 0.3 whitenoise synth 0.3 sine mix 20-3900 gain -0.3"))
        << e.what;
    std::vector<unsigned char> bytes = testutil::read_file(raw);
    if (mus_bytes_per_sample(e.type) == 1) {
      // every byte value, in both channels
      for (int i = 0; i < 256 * chans; i++) bytes.push_back((unsigned char)(i / chans));
      testutil::write_file(raw, bytes);
    }
    ASSERT_TRUE(testutil::run("sox -V1 " + format + " " + raw + " -t raw -e floating-point -b 64 -L " + f64)) << e.what;
    const std::vector<double> expected = read_doubles(f64);
    const long frames = (long)(expected.size() / (size_t)chans);
    ASSERT_EQ((size_t)frames * (size_t)chans * (size_t)mus_bytes_per_sample(e.type), bytes.size()) << e.what;
    ASSERT_GT(frames, 2000);

    for (long block : {0L, 1L, 7L, 256L, 4096L, frames}) {
      // block 0: the whole file from the caller's bytes, in an allocation of exactly their size
      const std::vector<double> ours =
          block ? decode_with_us(raw, e.type, chans, frames, block) : decode_buffer(bytes, e.type, chans, frames);
      ASSERT_EQ(ours.size(), expected.size());
      long mismatches = 0;
      for (size_t i = 0; i < ours.size(); i++) {
        const double want = expected[i] * e.scale;
        if (!(fabs(ours[i] - want) <= e.tolerance * e.scale)) {
          if (mismatches++ < 3)
            ADD_FAILURE() << e.what << ", " << chans << " channels, blocks of " << block << ": sample " << i
                          << " is " << ours[i] << ", sox says " << want;
        }
      }
      EXPECT_EQ(mismatches, 0) << e.what << ", " << chans << " channels, blocks of " << block;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEncoding, SoxOracle, ::testing::ValuesIn(encodings),
                         [](const ::testing::TestParamInfo<Encoding> &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; p++)
                             if (isalnum((unsigned char)*p)) name += *p;
                           return name;
                         });

} // namespace
