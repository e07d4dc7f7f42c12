#include "LogScale.h"

#include <cmath>

#include "ColorScale.h"

float LogScalePosition(int count, int maxCount) {
  if (count >= maxCount) return 1.0f;
  if (count <= 1) return 0.0f;
  // 1 < count < maxCount here, so both logarithms are positive and the quotient lies in (0, 1).
  return static_cast<float>(std::log(static_cast<double>(count)) / std::log(static_cast<double>(maxCount)));
}

unsigned int LogScaleColor(int count, int maxCount) {
  return ColorScaleRGB(0xFF0000, 0x00FFFF, LogScalePosition(count, maxCount));
}
