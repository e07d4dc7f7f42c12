// The logarithmic colour scale: positions and colours of counts against a map's highest count,
// and its ends.
#include "LogScale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "ColorScale.h"

namespace {

struct LogCase {
  int count, maxCount;
  unsigned colour;
};

TEST(LogScale, ColoursOfCounts) {
  const LogCase cases[] = {
      {1, 1000, 0xFF0000},      // seen once: red
      {10, 1000, 0xAA5555},     // a third of the way: 255 - 85, 85
      {100, 1000, 0x55AAAA},    // two thirds
      {1000, 1000, 0x00FFFF},   // the most frequent: cyan
      {2, 4, 0x808080},         // half way, as the count scale's 0.5
      {1, 1, 0x00FFFF},         // a map of one count: everything the most frequent
      {5, 5, 0x00FFFF},
      {0, 1000, 0xFF0000},      // no count: the rare end
      {-7, 1000, 0xFF0000},
      {2000, 1000, 0x00FFFF},   // beyond the highest: the frequent end
      {1, INT_MAX, 0xFF0000},
      {INT_MAX, INT_MAX, 0x00FFFF},
      // Where the count scale puts nearly everything at red, the logarithm spreads it out:
      // count 1,000 of 1,000,000 is half way, not a thousandth of it.
      {1000, 1000000, 0x808080},
  };
  for (const LogCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " of " << c.maxCount);
    EXPECT_EQ(LogScaleColor(c.count, c.maxCount), c.colour);
  }
  EXPECT_EQ(ColorScaleRGB(0xFF0000, 0x00FFFF, 1000.0f / 1000000.0f), 0xFF0000u);
}

TEST(LogScale, PositionsRiseWithCountAndStayInRange) {
  for (int top : {2, 3, 10, 977, 65536, INT_MAX}) {
    float previous = -1.0f;
    for (long long c = 1; c <= top; c = c * 3 + 1) {
      const float t = LogScalePosition(static_cast<int>(c), top);
      EXPECT_GE(t, 0.0f);
      EXPECT_LE(t, 1.0f);
      EXPECT_GT(t, previous) << c << " of " << top;
      previous = t;
    }
    EXPECT_EQ(LogScalePosition(top, top), 1.0f);
    EXPECT_EQ(LogScalePosition(1, top), 0.0f);
  }
}

} // namespace
