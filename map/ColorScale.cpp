#include "ColorScale.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned int red(unsigned int c) { return (c >> 16) & 0xFF; }
unsigned int green(unsigned int c) { return (c >> 8) & 0xFF; }
unsigned int blue(unsigned int c) { return c & 0xFF; }

unsigned int pack(unsigned int r, unsigned int g, unsigned int b) { return (r << 16) | (g << 8) | b; }

// Weights outside [0, 1] are pulled to its ends; NaN carries no weight at all.
float clampWeight(float w) {
  if (std::isnan(w) || w < 0.0f) return 0.0f;
  return w > 1.0f ? 1.0f : w;
}

// A rounded channel of a mix: v + 0.5 truncated. The mixes keep v inside
// [0, 255] already; the clamp only guarantees that float rounding can never
// spill into the neighbouring channel.
unsigned int roundedChannel(double v) {
  v += 0.5;
  if (!(v >= 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<unsigned int>(v);
}

// Truncation to an integer keeping the low 8 bits, as two's complement would:
// -3.7 gives 253, 256.9 gives 0. fmod is exact, so this holds for every finite
// value; NaN and infinities, which have no integer part, give 0.
unsigned int truncatedLow8(double v) {
  if (!std::isfinite(v)) return 0;
  const double wrapped = std::fmod(std::trunc(v), 256.0); // in (-256, 256)
  return static_cast<unsigned int>(static_cast<int>(wrapped)) & 0xFF;
}

const double kThird = 1.0 / 3.0;
const double kTwoThirds = 2.0 / 3.0;

// One channel of HLStoRGB: the value of the piecewise hue ramp at h.
double hueRamp(double m1, double m2, double h) {
  if (h < 0.0) h += 1.0;
  if (h > 1.0) h -= 1.0;
  if (6.0 * h < 1.0) return h * (m2 - m1) * 6.0 + m1;
  if (2.0 * h < 1.0) return m2;
  if (3.0 * h < 2.0) return (kTwoThirds - h) * (m2 - m1) * 6.0 + m1;
  return m1;
}

} // namespace

unsigned int ColorScaleRGB(unsigned int c1, unsigned int c2, float t) {
  if (!(t > 0.0f)) return c1;
  if (t >= 1.0f) return c2;
  auto mix = [t](unsigned int a, unsigned int b) {
    const float v = static_cast<float>(static_cast<int>(b) - static_cast<int>(a)) * t + static_cast<float>(a);
    // 0 < t < 1 keeps v between a and b (give or take float rounding), so the
    // conversion below is always in range.
    return static_cast<unsigned int>(static_cast<double>(v) + 0.5);
  };
  return pack(mix(red(c1), red(c2)), mix(green(c1), green(c2)), mix(blue(c1), blue(c2)));
}

void RGBtoHLS(unsigned int c, double &H, double &L, double &S) {
  const double r = red(c) / 255.0;
  const double g = green(c) / 255.0;
  const double b = blue(c) / 255.0;
  const double max = std::max(r, std::max(g, b));
  const double min = std::min(r, std::min(g, b));
  L = 0.5 * (max + min);
  if (max == min) {
    H = 0.0;
    S = 0.0;
    return;
  }
  const double d = max - min;
  S = L < 0.5 ? d / (max + min) : d / (2.0 - max - min);
  if (r == max)
    H = (g - b) / d;
  else if (g == max)
    H = (b - r) / d + 2.0;
  else
    H = (r - g) / d + 4.0;
  H /= 6.0;
  if (H < 0.0) H += 1.0;
}

unsigned int HLStoRGB(double H, double L, double S) {
  if (S == 0.0) {
    const unsigned int v = truncatedLow8(L * 255.0);
    return pack(v, v, v);
  }
  const double m2 = L <= 0.5 ? (S + 1.0) * L : (L + S) - S * L;
  const double m1 = 2.0 * L - m2;
  return pack(truncatedLow8(hueRamp(m1, m2, H + kThird) * 255.0),
              truncatedLow8(hueRamp(m1, m2, H) * 255.0),
              truncatedLow8(hueRamp(m1, m2, H - kThird) * 255.0));
}

unsigned int ColorScaleHSL(unsigned int c1, unsigned int c2, float t) {
  if (!(t > 0.0f)) return c1;
  if (t >= 1.0f) return c2;
  // Locals, not statics: two threads may scale colours at once.
  double h1, l1, s1, h2, l2, s2;
  RGBtoHLS(c1, h1, l1, s1);
  RGBtoHLS(c2, h2, l2, s2);
  const double td = t;
  return HLStoRGB((h2 - h1) * td + h1, (l2 - l1) * td + l1, (s2 - s1) * td + s1);
}

unsigned int ColorScaleRGB3(unsigned int c1, unsigned int c2, unsigned int c3,
                            float w1, float w2, float w3) {
  w1 = clampWeight(w1);
  w2 = clampWeight(w2);
  w3 = clampWeight(w3);
  const float sum = (w1 + w2) + w3;
  if (sum == 0.0f) return c1;
  auto mix = [=](unsigned int a1, unsigned int a2, unsigned int a3) {
    const float acc = (static_cast<float>(a1) * w1 + static_cast<float>(a2) * w2) + static_cast<float>(a3) * w3;
    return roundedChannel(static_cast<double>(acc) / static_cast<double>(sum));
  };
  return pack(mix(red(c1), red(c2), red(c3)), mix(green(c1), green(c2), green(c3)),
              mix(blue(c1), blue(c2), blue(c3)));
}

unsigned int ColorScaleHSL3(unsigned int c1, unsigned int c2, unsigned int c3,
                            float w1, float w2, float w3) {
  w1 = clampWeight(w1);
  w2 = clampWeight(w2);
  w3 = clampWeight(w3);
  const float sum = (w1 + w2) + w3;
  if (sum == 0.0f) return c1;
  // Locals, not statics: two threads may mix colours at once.
  double h1, l1, s1, h2, l2, s2, h3, l3, s3;
  RGBtoHLS(c1, h1, l1, s1);
  RGBtoHLS(c2, h2, l2, s2);
  RGBtoHLS(c3, h3, l3, s3);
  const double d1 = w1, d2 = w2, d3 = w3, dsum = sum;
  return HLStoRGB((h1 * d1 + h2 * d2 + h3 * d3) / dsum, (l1 * d1 + l2 * d2 + l3 * d3) / dsum,
                  (s1 * d1 + s2 * d2 + s3 * d3) / dsum);
}
