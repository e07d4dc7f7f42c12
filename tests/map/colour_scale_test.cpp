// The colour scales: the values the recurrence map relies on, the conversions
// and mixes, their end cases and inputs that have no sensible colour.
#include "ColorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const double kNaNd = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct ScaleCase {
  unsigned int c1, c2;
  float t;
  unsigned int expected;
};

TEST(ColorScaleRGB, RedToCyanAndEnds) {
  const ScaleCase cases[] = {
      {0xFF0000, 0x00FFFF, 0.0f, 0xFF0000},
      {0xFF0000, 0x00FFFF, -0.5f, 0xFF0000},
      {0xFF0000, 0x00FFFF, -1e30f, 0xFF0000},
      {0xFF0000, 0x00FFFF, 1.0f, 0x00FFFF},
      {0xFF0000, 0x00FFFF, 7.0f, 0x00FFFF},
      {0xFF0000, 0x00FFFF, 0.25f, 0xBF4040},
      {0xFF0000, 0x00FFFF, 0.5f, 0x808080},
      {0xFF0000, 0x00FFFF, 0.75f, 0x40BFBF},
      {0xFF0000, 0x00FFFF, 0.001f, 0xFF0000}, // less than half a step
      {0xFF0000, 0x0000FF, 0.5f, 0x800080},
      {0x000000, 0xFFFFFF, 0.5f, 0x808080},   // 127.5 rounds up
      {0x102030, 0x102030, 0.3f, 0x102030},
      // Bits 24..31 pass through only where an input colour is handed back.
      {0xAB123456, 0xCD654321, 0.0f, 0xAB123456},
      {0xAB123456, 0xCD654321, 1.0f, 0xCD654321},
      {0xAB000000, 0xCD000000, 0.5f, 0x000000},
      // No position at all: treated as the start of the scale.
      {0xFF0000, 0x00FFFF, kNaN, 0xFF0000},
      {0xFF0000, 0x00FFFF, std::numeric_limits<float>::infinity(), 0x00FFFF},
      {0xFF0000, 0x00FFFF, -std::numeric_limits<float>::infinity(), 0xFF0000},
  };
  for (const ScaleCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c1 << " -> " << c.c2 << " at " << c.t);
    EXPECT_EQ(ColorScaleRGB(c.c1, c.c2, c.t), c.expected);
  }
}

TEST(ColorScaleRGB, RedFallsAsCyanRises) {
  // red = 255 - 255 t and green = blue = 255 t, each rounded half up: green
  // and blue stay equal, only rise with t, and red is their mirror (the two
  // sum to 255, or 256 where both land on a half).
  unsigned int lastGreen = 0;
  for (int count = 1; count <= 1000; ++count) {
    const unsigned int c = ColorScaleRGB(0xFF0000, 0x00FFFF, float(count) / 1000.0f);
    const unsigned int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    SCOPED_TRACE(count);
    EXPECT_EQ(g, b);
    EXPECT_GE(g, lastGreen);
    EXPECT_TRUE(r + g == 255 || r + g == 256);
    lastGreen = g;
  }
}

struct HlsCase {
  unsigned int c;
  double h, l, s;
};

TEST(RGBtoHLS, StandardConversion) {
  const HlsCase cases[] = {
      {0xFF0000, 0.0, 0.5, 1.0},
      {0x0000FF, 2.0 / 3.0, 0.5, 1.0},
      {0x00FF00, 1.0 / 3.0, 0.5, 1.0},
      {0x808080, 0.0, 128.0 / 255.0, 0.0},
      {0x000000, 0.0, 0.0, 0.0},
      {0xFFFFFF, 0.0, 1.0, 0.0},
      {0xFF00FF, 5.0 / 6.0, 0.5, 1.0},               // negative hue wraps round
      {0x800000, 0.0, 64.0 / 255.0, 1.0},            // dark: S = d / (max + min)
      {0xFF8080, 0.0, 191.5 / 255.0, 1.0},           // light: S = d / (2 - max - min)
      {0x12FF0000, 0.0, 0.5, 1.0},                   // bits 24..31 are never read
  };
  for (const HlsCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c);
    double h = -1, l = -1, s = -1;
    RGBtoHLS(c.c, h, l, s);
    EXPECT_NEAR(h, c.h, 1e-12);
    EXPECT_NEAR(l, c.l, 1e-12);
    EXPECT_NEAR(s, c.s, 1e-12);
  }
}

TEST(HLStoRGB, RoundTripTruncates) {
  const struct {
    unsigned int in, out;
  } cases[] = {
      {0x00FFFF, 0x00FEFF}, // truncation loses one in green
      {0xFF0000, 0xFF0000}, {0x00FF00, 0x00FF00}, {0x0000FF, 0x0000FF},
      {0x808080, 0x808080}, {0xFFFFFF, 0xFFFFFF}, {0x000000, 0x000000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.in);
    double h, l, s;
    RGBtoHLS(c.in, h, l, s);
    EXPECT_EQ(HLStoRGB(h, l, s), c.out);
  }
}

TEST(HLStoRGB, ValuesOutsideTheRangeKeepTheirLowEightBits) {
  const struct {
    double h, l, s;
    unsigned int expected;
  } cases[] = {
      {0.0, 2.0, 0.0, 0xFEFEFE},   // 510 -> low 8 bits 254
      {0.0, -0.5, 0.0, 0x818181},  // -127 -> 129 as two's complement
      {0.0, 1e300, 0.0, 0x000000}, // a huge multiple of 256
      // Nothing to truncate: no integer part, no colour.
      {0.0, kNaNd, 0.0, 0x000000},
      {0.0, kInf, 0.0, 0x000000},
      {0.0, kInf, 0.5, 0x000000},
      {kNaNd, 0.5, 1.0, 0x000000}, // every hue test fails: m1 = 0
      {kInf, 0.5, 1.0, 0x000000},
      {0.0, 0.5, kNaNd, 0x000000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.l << " " << c.s);
    EXPECT_EQ(HLStoRGB(c.h, c.l, c.s), c.expected);
  }
}

TEST(ColorScaleHSL, ThroughHueAndEnds) {
  const ScaleCase cases[] = {
      {0xFF0000, 0x0000FF, 0.5f, 0x00FF00}, // the hue passes through green
      {0xFF0000, 0x0000FF, 0.0f, 0xFF0000},
      {0xFF0000, 0x0000FF, -3.0f, 0xFF0000},
      {0xFF0000, 0x0000FF, 1.0f, 0x0000FF},
      {0xFF0000, 0x0000FF, kNaN, 0xFF0000},
      {0xAB123456, 0xCD654321, 0.0f, 0xAB123456},
      {0xAB123456, 0xCD654321, 1.5f, 0xCD654321},
      {0x000000, 0xFFFFFF, 0.5f, 0x7F7F7F}, // grey, truncated
  };
  for (const ScaleCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c1 << " -> " << c.c2 << " at " << c.t);
    EXPECT_EQ(ColorScaleHSL(c.c1, c.c2, c.t), c.expected);
  }
}

struct MixCase {
  unsigned int c1, c2, c3;
  float w1, w2, w3;
  unsigned int rgb, hsl;
};

TEST(ColorScaleMix3, WeightsClampedAndZeroSum) {
  const MixCase cases[] = {
      {0xFF0000, 0x00FF00, 0x0000FF, 1, 0, 0, 0xFF0000, 0xFF0000},
      {0xFF0000, 0x00FF00, 0x0000FF, 0, 1, 0, 0x00FF00, 0x00FF00},
      {0xFF0000, 0x00FF00, 0x0000FF, 0, 0, 1, 0x0000FF, 0x0000FF},
      {0xFF0000, 0x00FF00, 0x0000FF, 0, 5, 0, 0x00FF00, 0x00FF00},   // 5 counts as 1
      {0xFF0000, 0x00FF00, 0x0000FF, 5, 1, 0, 0x808000, 0xFEFF00},   // even mix; the hue ramp truncates
      {0xFF0000, 0x00FF00, 0x0000FF, 1, 1, -4, 0x808000, 0xFEFF00},  // -4 counts as 0
      {0xFF0000, 0x0000FF, 0x00FF00, 1, 1, 0, 0x800080, 0x00FF00},   // hue 0 and 2/3 meet at 1/3
      {0xAB123456, 0x00FF00, 0x0000FF, 0, 0, 0, 0xAB123456, 0xAB123456},    // sum 0: c1 unchanged
      {0xAB123456, 0x00FF00, 0x0000FF, -1, -2, -3, 0xAB123456, 0xAB123456}, // all negative
      {0xAB123456, 0x00FF00, 0x0000FF, kNaN, kNaN, kNaN, 0xAB123456, 0xAB123456},
      {0xFF0000, 0x00FF00, 0x0000FF, kNaN, 1, 0, 0x00FF00, 0x00FF00}, // NaN weighs nothing
      {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1e-45f, 1e-45f, 1e-45f, 0xFFFFFF, 0xFFFFFF},
  };
  for (const MixCase &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.c1 << " " << c.c2 << " " << c.c3 << std::dec << " weights "
                                    << c.w1 << " " << c.w2 << " " << c.w3);
    EXPECT_EQ(ColorScaleRGB3(c.c1, c.c2, c.c3, c.w1, c.w2, c.w3), c.rgb);
    EXPECT_EQ(ColorScaleHSL3(c.c1, c.c2, c.c3, c.w1, c.w2, c.w3), c.hsl);
  }
}

TEST(ColorScaleHSL, SameResultsFromManyThreadsAtOnce) {
  // The hue scales keep no state between calls: threads running them at once
  // get what one thread alone gets.
  const int kSteps = 2000;
  std::vector<unsigned int> expected;
  for (int i = 0; i < kSteps; ++i) {
    const float t = float(i) / kSteps;
    expected.push_back(ColorScaleHSL(0xFF2000, 0x1020FF, t) ^ ColorScaleHSL3(0xFF2000, 0x1020FF, 0x20FF20, t, 1 - t, 0.5f));
  }
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 5; ++round)
        for (int i = 0; i < kSteps; ++i) {
          const float t = float(i) / kSteps;
          const unsigned int got = ColorScaleHSL(0xFF2000, 0x1020FF, t) ^
                                   ColorScaleHSL3(0xFF2000, 0x1020FF, 0x20FF20, t, 1 - t, 0.5f);
          if (got != expected[i]) ++mismatches[k];
        }
    });
  for (auto &t : threads) t.join();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(mismatches[k], 0) << "thread " << k;
}

} // namespace
