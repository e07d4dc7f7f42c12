// The suggested embedding delay of a stretch of one channel: the first minimum of the average
// mutual information I(tau) between s[n] and s[n+tau], the usual default for the delay of a
// delay embedding (at that tau the second coordinate tells most that the first did not).
//
// I(tau) is the histogram estimate: the stretch's samples fall into 16 bins of equal width over
// its own minimum..maximum, the pairs (s[n], s[n+tau]) into the 16 x 16 cells of those bins, and
//   I(tau) = sum over cells of p(a,b) log( p(a,b) / (p(a) p(b)) )      (in nats)
// with p(a), p(b) the shares of the pairs' first and second members. 16 bins: with a quarter
// of a million pairs every cell holds about a thousand on average, so the estimate's bias
// (about 225 / 2N nats for independent samples) and its noise stay far below the values that
// matter (tenths of a nat), while the bins are still fine enough to follow the waveform's shape.
#pragma once

#include <cstddef>
#include <string>

namespace analysis {

// The largest delay examined unless asked otherwise, in samples.
constexpr int kDelayLimit = 10000;

enum class DelayAnswer {
  Found,     // delay is the first minimum
  NoMinimum, // I(tau) kept falling up to the limit
  TooShort,  // too few samples for an estimate (fewer than kDelayMinPairs + 1)
  Constant,  // every sample the same (or none a number): nothing to estimate
};

// The fewest pairs an estimate is made from; the limit shrinks on a short stretch to keep them.
constexpr std::size_t kDelayMinPairs = 256;

struct DelaySuggestion {
  DelayAnswer answer = DelayAnswer::TooShort;
  int delay = 0;             // the suggested tau (Found), else 0
  int limit = 0;             // the largest tau that could be examined on this stretch
  std::size_t pairs = 0;     // pairs (s[n], s[n+tau]) each estimate was made from (at most)
  double information = 0.0; // I(delay) in nats (Found)
};

// The first minimum of I(tau) for tau = 1 .. limit over samples[0 .. count).
//
// A minimum is the first dip that the curve clearly rises out of again (by more than the
// estimate's noise), at the middle of its basin; or the first tau at which the pairs are as good
// as independent (a G-test: 2 N I within the chi-square bound of the cells in use), since nothing
// past it can be told from noise: white noise gives 1. A flat-bottomed dip needs room to rise
// out of: a sine's quarter period is found up to about 80 % of the limit.
//
// Each sample's bin is found after adding a fixed pseudo-random offset of up to half a bin
// (dither): without it the estimate of a clean periodic sound jumps as the pairs' curve crosses
// bin edges, by as much as the dip itself, and its first minimum falls far from the real one.
//
// To stay fast on long stretches, at most kDelayPairs pairs are used per tau, taken as 1024
// runs spread evenly over the stretch, the same runs for every tau; and above tau = 100 only
// taus about 1 % apart are estimated. The cost is a quantisation pass over the stretch and at
// most about 570 histograms of kDelayPairs pairs.
DelaySuggestion suggestDelay(const double *samples, std::size_t count, int limit = kDelayLimit);

// The most pairs estimated per tau.
constexpr std::size_t kDelayPairs = 1 << 18;

// I(tau) of samples[0 .. count) over every pair, in nats; 0 when there are no pairs or the
// samples are constant. For checking the estimate itself.
double mutualInformation(const double *samples, std::size_t count, int tau);

// A short description of a suggestion for a status bar, e.g. "delay 25 samples (first minimum
// of the mutual information)" or "no minimum of the mutual information up to 10000 samples".
std::string describe(const DelaySuggestion &suggestion);

} // namespace analysis
