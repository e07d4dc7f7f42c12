// The suggested delay: the first minimum of the mutual information, on sounds whose answer is
// known (a sine's quarter period, white noise's independence) and on stretches with none.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "DelaySuggestion.h"

using analysis::DelayAnswer;
using analysis::suggestDelay;

namespace {

const double kPi = 3.14159265358979323846;

std::vector<double> sine(double period, std::size_t count, double phase = 0.3) {
  std::vector<double> s(count);
  for (std::size_t n = 0; n < count; n++) s[n] = 0.8 * std::sin(2 * kPi * double(n) / period + phase);
  return s;
}

} // namespace

// A sine's pairs (s[n], s[n + tau]) are least dependent a quarter period apart, where they
// trace a circle. Periods short and long, whole and not, on stretches short enough to use every
// pair and long enough to use the spread runs, up to a quarter period near the limit.
TEST(DelaySuggestion, SineGivesAQuarterPeriod) {
  struct Case {
    double period;
    std::size_t count;
  };
  const Case cases[] = {
      {40, 20000},     {100, 50000},      {257.3, 100000},   {1000, 100000},
      {4410, 300000},  {4410, 2000000},   {12345.6, 600000}, {30000, 2000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("period " + std::to_string(c.period) + ", " + std::to_string(c.count) + " samples");
    const std::vector<double> s = sine(c.period, c.count);
    const analysis::DelaySuggestion got = suggestDelay(s.data(), s.size());
    ASSERT_EQ(got.answer, DelayAnswer::Found) << analysis::describe(got);
    EXPECT_NEAR(got.delay, c.period / 4, std::max(1.0, 0.03 * c.period / 4));
  }
}

// White noise is independent at every delay: the first minimum is at once (or there is none).
TEST(DelaySuggestion, WhiteNoiseGivesOneOrNoMinimum) {
  struct Case {
    unsigned seed;
    std::size_t count;
    bool gaussian;
  };
  const Case cases[] = {{1, 5000, false}, {2, 100000, false}, {3, 3000000, false}, {4, 400000, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed) + ", " + std::to_string(c.count) + " samples");
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::normal_distribution<double> normal(0.0, 0.3);
    std::vector<double> s(c.count);
    for (double &x : s) x = c.gaussian ? normal(rng) : uniform(rng);
    const analysis::DelaySuggestion got = suggestDelay(s.data(), s.size());
    if (got.answer == DelayAnswer::Found) {
      EXPECT_EQ(got.delay, 1);
    } else {
      EXPECT_EQ(got.answer, DelayAnswer::NoMinimum);
    }
  }
}

// Stretches with nothing to estimate get an answer saying so, never a delay; a short one a limit
// that leaves pairs to estimate from.
TEST(DelaySuggestion, StretchesWithoutAnAnswer) {
  EXPECT_EQ(suggestDelay(nullptr, 0).answer, DelayAnswer::TooShort);
  const std::vector<double> few(analysis::kDelayMinPairs, 0.5);
  EXPECT_EQ(suggestDelay(few.data(), few.size()).answer, DelayAnswer::TooShort);
  const std::vector<double> constant(100000, -0.25);
  EXPECT_EQ(suggestDelay(constant.data(), constant.size()).answer, DelayAnswer::Constant);
  std::vector<double> notNumbers(100000, std::nan(""));
  EXPECT_EQ(suggestDelay(notNumbers.data(), notNumbers.size()).answer, DelayAnswer::Constant);
  notNumbers[5] = 1.0; // one number among them: still nothing changes
  EXPECT_EQ(suggestDelay(notNumbers.data(), notNumbers.size()).answer, DelayAnswer::Constant);

  // A rising ramp: every delay tells less than the last, so no minimum up to the limit, which a
  // short stretch lowers to keep enough pairs.
  std::vector<double> ramp(3000);
  for (std::size_t n = 0; n < ramp.size(); n++) ramp[n] = double(n);
  const analysis::DelaySuggestion r = suggestDelay(ramp.data(), ramp.size());
  EXPECT_EQ(r.answer, DelayAnswer::NoMinimum) << analysis::describe(r);
  EXPECT_EQ(r.limit, int(ramp.size() - analysis::kDelayMinPairs));
  // The same sine under a lower limit than its minimum: none up to that limit.
  const std::vector<double> s = sine(4000, 100000);
  const analysis::DelaySuggestion low = suggestDelay(s.data(), s.size(), 500);
  EXPECT_EQ(low.answer, DelayAnswer::NoMinimum);
  EXPECT_EQ(low.limit, 500);
  EXPECT_EQ(analysis::describe(low), "no minimum of the mutual information up to 500 samples");
}

// The estimate itself: zero for independent halves, log 2 for a sign copied a delay later.
TEST(DelaySuggestion, MutualInformationOfKnownPairs) {
  std::mt19937 rng(7);
  std::vector<double> coin(200001);
  for (double &x : coin) x = (rng() & 1) ? 1.0 : -1.0;
  EXPECT_NEAR(analysis::mutualInformation(coin.data(), coin.size(), 1), 0.0, 1e-4);
  std::vector<double> copied(200001);
  for (std::size_t n = 0; n + 3 < copied.size(); n += 4) copied[n] = copied[n + 1] = copied[n + 2] = copied[n + 3] = coin[n];
  // s[n + 4] copies nothing, s[n + 1] mostly copies s[n]: three pairs in four are equal.
  EXPECT_NEAR(analysis::mutualInformation(copied.data(), copied.size(), 4), 0.0, 1e-4);
  const double p = 0.75 + 0.25 * 0.5; // equal signs
  EXPECT_NEAR(analysis::mutualInformation(copied.data(), copied.size(), 1), std::log(2.0) + p * std::log(p) + (1 - p) * std::log(1 - p), 1e-3);
}
