// trivorn-info in its three forms, with sox as the independent decoder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "test_util.h"

using namespace fixtures;
using testutil::TempDir;
using testutil::read_file;
using testutil::write_file;

namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

std::string quote(const std::string &s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class TrivornInfo : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char *bin = getenv("TRIVORN_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    program = std::string(bin) + "/app/trivorn-info";
  }

  // Runs trivorn-info with the arguments (already quoted) under TZ=UTC in the C locale.
  Result info(const std::string &args)
  {
    std::string out = dir.file("stdout"), err = dir.file("stderr");
    std::string cmd = "TZ=UTC LC_ALL=C " + quote(program) + " " + args + " >" + quote(out) + " 2>" + quote(err);
    Result r;
    int raw = system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto o = read_file(out), e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    return r;
  }

  std::string sox_file(const std::string &name, const std::string &options, const std::string &synth)
  {
    std::string path = dir.file(name);
    std::string cmd = "sox -D -n " + options + " " + quote(path) + " synth " + synth + " 2>/dev/null";
    EXPECT_TRUE(testutil::run(cmd)) << cmd;
    return path;
  }

  // What sox decodes, as 64-bit floats.
  std::vector<double> sox_samples(const std::string &path)
  {
    std::string raw = dir.file("sox.f64");
    std::string cmd = "sox " + quote(path) + " -t f64 " + quote(raw) + " 2>/dev/null";
    EXPECT_TRUE(testutil::run(cmd)) << cmd;
    return as_doubles(read_file(raw));
  }

  static std::vector<double> as_doubles(const std::vector<unsigned char> &bytes)
  {
    std::vector<double> v(bytes.size() / 8);
    if (!v.empty()) memcpy(v.data(), bytes.data(), v.size() * 8);
    return v;
  }
  static std::vector<double> as_doubles(const std::string &bytes)
  {
    return as_doubles(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }

  TempDir dir;
  std::string program;
};

void set_mtime(const std::string &path, time_t t)
{
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// ---------------------------------------------------------------- the info text

TEST_F(TrivornInfo, PrintsTheInfoTextOfEachFile)
{
  std::string tone = sox_file("tone.wav", "-r 8000 -c 1 -b 16", "0.5 sine 440");
  set_mtime(tone, 1700000000);
  Result r = info(quote(tone));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tone + ":\n"
                          "sampleRate: 8000\n"
                          "chans: 1\n"
                          "length: 0.500000\n"
                          "samples=4000\n"
                          "header type: RIFF\n"
                          "sample type: little endian short (16 bits)\n"
                          "written: Tue 14-Nov-2023 22:13 UTC\n");
  EXPECT_EQ(r.err, "");

  std::string chord = sox_file("chord.aiff", "-r 22050 -c 2 -b 16", "0.25 sine 300 sine 500");
  r = info(quote(tone) + " " + quote(chord));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n\n" + chord + ":\nsampleRate: 22050\nchans: 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nheader type: AIFF\nsample type: big endian short (16 bits)\n"), std::string::npos);
  EXPECT_NE(r.out.find("\ncomment: Processed by SoX\n"), std::string::npos);
}

TEST_F(TrivornInfo, ReportsFilesItCannotReadAndFailsAtTheEnd)
{
  std::string good = sox_file("good.wav", "-r 8000 -c 1 -b 16", "0.1 sine 440");
  std::string bad = dir.file("bad.wav");
  write_file(bad, cat({bytes("RIFF"), Bytes{4, 0, 0, 0}, bytes("ABCDxxxxxxxx")}));
  std::string missing = dir.file("missing.wav");

  Result r = info(quote(bad) + " " + quote(good) + " " + quote(missing));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(good + ":\nsampleRate: 8000\n", 0), 0u) << "only the good file on standard output: " << r.out;
  EXPECT_NE(r.err.find("trivorn-info: " + bad + ": " + bad + ": unrecognized \"RIFF\" (i.e. 'wave') header\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("trivorn-info: " + missing + ": No such file or directory\n"), std::string::npos) << r.err;
  // The header that cannot be read is reported once, however often it was asked about.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

TEST_F(TrivornInfo, Usage)
{
  struct Case {
    std::string args;
    int status;
    const char *text; // in standard output (status 0) or standard error
  };
  const Case cases[] = {
      {"--help", 0, "--samples FILE"},
      {"", 2, "no sound file given"},
      {"--frobnicate x.wav", 2, "unknown or repeated option --frobnicate"},
      {"--samples", 2, "no sound file given"},
      {"--map a.wav b.wav", 2, "--map takes exactly one file"},
      {"--samples --map a.wav", 2, "unknown or repeated option --map"},
  };
  for (const Case &c : cases) {
    Result r = info(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    const std::string &where = c.status == 0 ? r.out : r.err;
    EXPECT_NE(where.find(c.text), std::string::npos) << c.args << ": " << where;
  }
}

// ---------------------------------------------------------------- --samples

TEST_F(TrivornInfo, SamplesAgreeWithSox)
{
  struct Case {
    const char *name, *options, *synth;
    double tolerance; // 0: bit for bit
  };
  const Case cases[] = {
      {"s16.wav", "-r 44100 -c 2 -b 16", "1.3 whitenoise", 0},
      {"u8.wav", "-r 8000 -c 1 -b 8 -e unsigned-integer", "0.7 sine 300", 0},
      {"s24.wav", "-r 48000 -c 3 -b 24", "0.2 pinknoise", 0},
      {"s16.aiff", "-r 22050 -c 2 -b 16", "0.5 sine 200 sine 3000", 0},
      {"s8.aiff", "-r 8000 -c 1 -b 8", "0.3 whitenoise", 0},
      {"ulaw.wav", "-r 8000 -c 1 -e u-law", "0.3 whitenoise", 0},
      {"alaw.wav", "-r 8000 -c 1 -e a-law", "0.3 whitenoise", 0},
      {"s16.au", "-r 8000 -c 2 -b 16", "0.3 whitenoise", 0},
      // sox holds samples as 32-bit integers: floats come back within one step of 2^-31.
      {"f32.wav", "-r 8000 -c 2 -e floating-point -b 32", "0.3 whitenoise", 1e-9},
      // More samples than one block of the program (2^21): the blocks join without a seam.
      {"long.wav", "-r 44100 -c 2 -b 8 -e unsigned-integer", "1100001s whitenoise", 0},
  };
  for (const Case &c : cases) {
    std::string path = sox_file(c.name, c.options, c.synth);
    Result r = info("--samples " + quote(path));
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    std::vector<double> ours = as_doubles(r.out), theirs = sox_samples(path);
    EXPECT_EQ(r.out.size() % 8, 0u) << c.name;
    ASSERT_EQ(ours.size(), theirs.size()) << c.name;
    size_t wrong = 0;
    for (size_t i = 0; i < ours.size(); i++)
      if (!(std::fabs(ours[i] - theirs[i]) <= c.tolerance) && wrong++ < 3)
        ADD_FAILURE() << c.name << " sample " << i << ": " << ours[i] << " vs sox " << theirs[i];
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

TEST_F(TrivornInfo, SamplesOfAnEmptyFileAreNothing)
{
  std::string path = dir.file("empty.wav");
  write_file(path, wav16(2, 8000, {}));
  Result r = info("--samples " + quote(path));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(TrivornInfo, SamplesOfAnUndecodableFileFail)
{
  std::string path = dir.file("adpcm.wav");
  write_file(path, wave({fmt(2, 1, 8000, 4), riff_chunk("data", Bytes(100, 0))}));
  Result r = info("--samples " + quote(path));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("trivorn-info: " + path + ": mus_read: invalid sample type for " + path), std::string::npos)
      << r.err;
}

// ---------------------------------------------------------------- --map

namespace {

// The red-to-cyan scale of the map, channel by channel in single precision, halves rounding up.
unsigned red_to_cyan(int count, int max)
{
  float t = static_cast<float>(count) / static_cast<float>(max);
  if (t >= 1.0f) return 0x00ffff;
  auto channel = [t](int a, int b) {
    float v = static_cast<float>(b - a) * t + static_cast<float>(a);
    return static_cast<unsigned>(static_cast<double>(v) + 0.5);
  };
  return channel(255, 0) << 16 | channel(0, 255) << 8 | channel(0, 255);
}

std::string line(const char *xyz, int count, int max)
{
  char colour[8];
  snprintf(colour, sizeof colour, "%06x", red_to_cyan(count, max));
  return std::string(xyz) + "," + std::to_string(count) + "," + colour;
}

} // namespace

// 300 stereo frames: channel 0 holds 0.5, channel 1 holds -0.25. Two blocks of 256 frames;
// the second has 44 real frames and 212 zeros per channel. Each channel's block gives 253
// triples: the constant ones (253 + 42 per channel), the two that run into the padding, and
// 209 zero triples per channel, all in the one map.
TEST_F(TrivornInfo, MapOfAStereoFileCountsEveryChannelInOneMap)
{
  std::vector<int16_t> samples;
  for (int f = 0; f < 300; f++) {
    samples.push_back(16384);
    samples.push_back(-8192);
  }
  std::string path = dir.file("map.wav");
  write_file(path, wav16(2, 8000, samples));

  Result r = info("--map " + quote(path));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);

  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], "0.00,0.00,0.00,418,00ffff");
  std::vector<std::string> expected = {
      line("0.50,0.50,0.50", 295, 418),  line("-0.25,-0.25,-0.25", 295, 418), line("0.50,0.50,0.00", 1, 418),
      line("0.50,0.00,0.00", 1, 418),    line("-0.25,-0.25,0.00", 1, 418),    line("-0.25,0.00,0.00", 1, 418),
  };
  EXPECT_EQ(expected[0], "0.50,0.50,0.50,295,4bb4b4");
  EXPECT_EQ(expected[2], "0.50,0.50,0.00,1,fe0101");
  // Equal counts may come in any order; counts never rise down the list.
  EXPECT_TRUE(std::is_permutation(lines.begin() + 1, lines.end(), expected.begin())) << r.out;
  EXPECT_TRUE(lines[1].find(",295,") != std::string::npos && lines[2].find(",295,") != std::string::npos) << r.out;
}

TEST_F(TrivornInfo, MapOfAnEmptyFileIsEmpty)
{
  std::string path = dir.file("empty.wav");
  write_file(path, wav16(1, 8000, {}));
  Result r = info("--map " + quote(path));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}
