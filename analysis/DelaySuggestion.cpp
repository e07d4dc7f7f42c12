#include "DelaySuggestion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace analysis {

namespace {

constexpr int kBins = 16;
constexpr int kRuns = 1024;
// Up to here every tau is estimated; above it taus about 1 % apart.
constexpr int kEveryTauUpTo = 100;

// The bin of each sample: 16 of equal width over lo..hi, the maximum in the last; a sample that
// is not a number goes to the first.
struct Quantised {
  std::vector<std::uint8_t> bins;
  bool constant = true;
};

Quantised quantise(const double *s, std::size_t count) {
  Quantised q;
  double lo = INFINITY, hi = -INFINITY;
  for (std::size_t i = 0; i < count; i++) {
    if (!std::isfinite(s[i])) continue;
    lo = std::min(lo, s[i]);
    hi = std::max(hi, s[i]);
  }
  if (!(hi > lo)) return q;
  q.constant = false;
  q.bins.resize(count);
  const double scale = kBins / (hi - lo);
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  for (std::size_t i = 0; i < count; i++) {
    const double x = s[i];
    // Dither: a fixed offset of up to half a bin either way, the same sequence every time.
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double offset = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    const double at = std::isfinite(x) ? (x - lo) * scale + offset : 0.0;
    q.bins[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::floor(at)), 0, kBins - 1));
  }
  return q;
}

// Where the pairs of every tau start: one run over the whole stretch (all pairs n < count - tau),
// or kRuns runs of equal length spread over it, the same for every tau up to the limit.
struct Pairs {
  std::vector<std::size_t> starts;
  std::size_t runLength = 0; // 0: one run of every pair
};

struct Estimate {
  double information = 0.0; // nats
  bool independent = false; // the G-test cannot tell the pairs from independent ones
};

// The histogram estimate of I(tau) over the given pairs.
Estimate estimate(const std::uint8_t *bins, std::size_t count, const Pairs &pairs, int tau) {
  std::array<std::uint32_t, kBins * kBins> cells{};
  std::size_t n = 0;
  auto countRun = [&](std::size_t from, std::size_t to) {
    const std::uint8_t *a = bins + from, *b = bins + from + static_cast<std::size_t>(tau);
    for (std::size_t i = 0, len = to - from; i < len; i++) cells[(a[i] << 4) | b[i]]++;
    n += to - from;
  };
  if (pairs.runLength == 0)
    countRun(0, count - static_cast<std::size_t>(tau));
  else
    for (std::size_t start : pairs.starts) countRun(start, start + pairs.runLength);

  std::array<double, kBins> rows{}, cols{};
  double cellSum = 0.0;
  for (int a = 0; a < kBins; a++)
    for (int b = 0; b < kBins; b++) {
      const double c = cells[static_cast<std::size_t>(a * kBins + b)];
      rows[static_cast<std::size_t>(a)] += c;
      cols[static_cast<std::size_t>(b)] += c;
      if (c > 0) cellSum += c * std::log(c);
    }
  double rowSum = 0.0, colSum = 0.0;
  int rowsUsed = 0, colsUsed = 0;
  for (int i = 0; i < kBins; i++) {
    const double r = rows[static_cast<std::size_t>(i)], c = cols[static_cast<std::size_t>(i)];
    if (r > 0) rowSum += r * std::log(r), rowsUsed++;
    if (c > 0) colSum += c * std::log(c), colsUsed++;
  }
  Estimate e;
  if (n == 0) return e;
  const double total = static_cast<double>(n);
  // sum c log(c N / (r c')) / N, gathered term by term; never below 0 but for rounding.
  e.information = std::max(0.0, (cellSum - rowSum - colSum) / total + std::log(total));
  // Independent pairs give 2 N I about chi-square with (rows - 1)(cols - 1) degrees of freedom:
  // within four of its standard deviations of its mean, the pairs are as good as independent.
  const double df = static_cast<double>((rowsUsed - 1) * (colsUsed - 1));
  e.independent = 2.0 * total * e.information <= df + 4.0 * std::sqrt(2.0 * df);
  return e;
}

int nextTau(int tau) { return tau < kEveryTauUpTo ? tau + 1 : tau + std::max(1, tau / 100); }

} // namespace

DelaySuggestion suggestDelay(const double *samples, std::size_t count, int limit) {
  DelaySuggestion result;
  if (!samples || count < kDelayMinPairs + 1) return result;
  const Quantised q = quantise(samples, count);
  if (q.constant) {
    result.answer = DelayAnswer::Constant;
    return result;
  }
  limit = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(limit, 1)), count - kDelayMinPairs));
  result.limit = limit;

  Pairs pairs;
  const std::size_t span = count - static_cast<std::size_t>(limit); // pair starts usable by every tau
  if (span > kDelayPairs) {
    pairs.runLength = kDelayPairs / kRuns;
    const std::size_t room = span - pairs.runLength;
    for (std::size_t k = 0; k < kRuns; k++) pairs.starts.push_back(room * k / (kRuns - 1));
    result.pairs = kDelayPairs;
  } else {
    result.pairs = count - 1;
  }
  const std::uint8_t *bins = q.bins.data();
  auto info = [&](int tau) { return estimate(bins, count, pairs, tau); };

  auto found = [&](int tau, double information) {
    result.answer = DelayAnswer::Found;
    result.delay = tau;
    result.information = information;
    return result;
  };

  // Walks tau upwards on the grid, keeping the lowest estimate so far. A dip counts as the
  // first minimum once the curve has risen clearly above it: by more than the estimate's own
  // wobble, a few times 1 / sqrt(N) nats, so that neither the dither nor the sampled pairs make
  // a false minimum where the curve is nearly flat. The minimum's tau is then the middle of the
  // basin where the curve stays within that rise of its lowest value (the crossings read
  // between grid taus): near a flat bottom the lowest single estimate wanders with the noise,
  // the basin's middle does not.
  const double rise = 3.0 / std::sqrt(static_cast<double>(result.pairs));
  struct Point {
    int tau;
    double information;
  };
  std::vector<Point> curve;
  Estimate e = info(1);
  if (e.independent) return found(1, e.information);
  curve.push_back({1, e.information});
  std::size_t low = 0;
  for (int tau = nextTau(1); tau <= limit; tau = nextTau(tau)) {
    e = info(tau);
    if (e.independent) return found(tau, e.information);
    curve.push_back({tau, e.information});
    const double lowValue = curve[low].information;
    if (e.information < lowValue) {
      low = curve.size() - 1;
    } else if (e.information > lowValue + rise) {
      const double level = lowValue + rise;
      // Where the curve crosses level between grid points a and a + 1.
      auto crossing = [&](std::size_t a) {
        const Point &p = curve[a], &q = curve[a + 1];
        return p.tau + (q.tau - p.tau) * (level - p.information) / (q.information - p.information);
      };
      std::size_t left = low;
      while (left > 0 && curve[left - 1].information <= level) left--;
      // Never clearly higher before: the curve rises from the start.
      if (left == 0) return found(1, curve[0].information);
      const double middle = 0.5 * (crossing(left - 1) + crossing(curve.size() - 2));
      const int delay = std::clamp(static_cast<int>(std::lround(middle)), 1, limit);
      return found(delay, info(delay).information);
    }
  }
  result.answer = DelayAnswer::NoMinimum;
  return result;
}

double mutualInformation(const double *samples, std::size_t count, int tau) {
  if (!samples || tau < 1 || count <= static_cast<std::size_t>(tau)) return 0.0;
  const Quantised q = quantise(samples, count);
  if (q.constant) return 0.0;
  return estimate(q.bins.data(), count, Pairs{}, tau).information;
}

std::string describe(const DelaySuggestion &s) {
  switch (s.answer) {
  case DelayAnswer::Found:
    return "delay " + std::to_string(s.delay) + (s.delay == 1 ? " sample" : " samples") + " (first minimum of the mutual information)";
  case DelayAnswer::NoMinimum:
    return "no minimum of the mutual information up to " + std::to_string(s.limit) + " samples";
  case DelayAnswer::TooShort:
    return "too few samples to suggest a delay (at least " + std::to_string(kDelayMinPairs + 1) + " are needed)";
  case DelayAnswer::Constant:
    return "no delay to suggest: the samples do not change";
  }
  return {};
}

} // namespace analysis
