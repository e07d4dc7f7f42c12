// trivorn-info --map against its straightforward twin --map-plain: the map counted in a batch and
// its lines written by hand give the very lines that a tree lookup per triple and printf give.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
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

std::string quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A 32-bit float WAVE file: any value a float holds reaches the map unchanged.
Bytes wavFloat(int chans, const std::vector<float> &samples) {
  Bytes data;
  for (float f : samples) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    le32(data, bits);
  }
  return wave({fmt(3, chans, 44100, 32), riff_chunk("data", data)});
}

class MapLines : public ::testing::Test {
protected:
  void SetUp() override {
    const char *bin = getenv("TRIVORN_BINARY_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    program = std::string(bin) + "/app/trivorn-info";
  }

  // The output lines of trivorn-info OPTION FILE, sorted (equal counts come in any order).
  std::vector<std::string> lines(const std::string &option, const std::string &file) {
    const std::string out = dir.file("out-" + option.substr(2));
    const int raw = system((quote(program) + " " + option + " " + quote(file) + " >" + quote(out)).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << option;
    const auto bytes = read_file(out);
    std::vector<std::string> result;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string l; std::getline(in, l);) result.push_back(l);
    std::sort(result.begin(), result.end());
    return result;
  }

  TempDir dir;
  std::string program;
};

TEST_F(MapLines, MusicLikeAndNoiseFiles) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(-32768, 32767);
  std::vector<int16_t> noise, tune;
  for (int i = 0; i < 2 * 44100; i++) noise.push_back(static_cast<int16_t>(any(rng)));
  for (int i = 0; i < 44100; i++) {
    const double t = i / 44100.0;
    for (int c = 0; c < 2; c++)
      tune.push_back(static_cast<int16_t>(std::lrint(
          20000.0 * std::sin(2 * M_PI * (220.0 + c) * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t)) + any(rng) / 64)));
  }
  for (const auto &file : {std::make_pair("noise.wav", wav16(2, 44100, noise)), std::make_pair("tune.wav", wav16(2, 44100, tune))}) {
    SCOPED_TRACE(file.first);
    const std::string path = dir.file(file.first);
    write_file(path, file.second);
    const std::vector<std::string> fast = lines("--map", path), plain = lines("--map-plain", path);
    EXPECT_GT(fast.size(), 1000u);
    EXPECT_EQ(fast, plain);
  }
}

// Values the hand-made "%.2f" must write as printf does: signs of zero, ties, the edges of the
// counting box, values far outside it, infinities, and values too large for whole hundredths.
TEST_F(MapLines, OddValuesAsPrintfWritesThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, -0.0f, -0.004f, 0.004f, 0.125f, 0.375f, -0.125f, 0.996f, -1.0f, 1.0f,
                          1.27f, 1.2749f, 1.2751f, -1.285f, -1.2851f, 12.345f, -99.995f, 1e6f, -3.4e38f, 3e9f,
                          1e-30f, -1e-30f, inf, -inf};
  std::vector<float> samples;
  const int n = static_cast<int>(std::size(values));
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      samples.push_back(values[i]);
      samples.push_back(values[j]);
      samples.push_back(values[(i * 7 + j) % n]);
    }
  const std::string path = dir.file("odd.wav");
  write_file(path, wavFloat(1, samples));
  const std::vector<std::string> fast = lines("--map", path), plain = lines("--map-plain", path);
  EXPECT_GT(fast.size(), 500u);
  EXPECT_EQ(fast, plain);
  EXPECT_NE(std::find_if(fast.begin(), fast.end(), [](const std::string &l) { return l.rfind("-0.00,", 0) == 0; }),
            fast.end());
  EXPECT_NE(std::find_if(fast.begin(), fast.end(), [](const std::string &l) { return l.rfind("inf,", 0) == 0; }),
            fast.end());
}

} // namespace
