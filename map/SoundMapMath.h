// What SoundMap's two ways of counting (triple by triple in SoundMap.cpp, a whole recording at
// once in SoundMapBatch.cpp) must agree on to the bit: how a sample becomes its hundredths, the
// half width of the box of nominal triples, and how counts add without wrapping round.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace soundmap {

// The box holds every triple whose hundredths all lie within -kBoxHalf .. kBoxHalf - 1 (the
// nominal range of samples, with some room).
constexpr int kBoxHalf = 128;

// s rounded to the nearest integer in the current rounding mode, ties to even by default, exactly
// as rint rounds the map's keys (never llround, which rounds ties away from zero and would split
// one key in two). NaN, infinities and values beyond 2^62 give INT64_MIN.
inline std::int64_t nearestInteger(double s) {
#if defined(__SSE2__) && defined(__x86_64__)
  // One instruction; NaN and values beyond 64 bits convert to INT64_MIN.
  return _mm_cvtsd_si64(_mm_set_sd(s));
#else
  if (!(std::fabs(s) < 4611686018427387904.0)) return INT64_MIN; // 2^62; also NaN
  return std::llrint(s);
#endif
}

// A count stops at the top of its type: a silent stretch of a few billion samples must not wrap
// round to a negative count.
inline int saturatingAdd(int a, int b) {
  const long long sum = static_cast<long long>(a) + b;
  return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

} // namespace soundmap
