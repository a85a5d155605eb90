// Running means of the axial wind speed: slot rules, divisor, reset, window limits and the
// independence of the two buffers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/records.hpp"
#include "rotor/running_mean.hpp"

namespace keldranor {
namespace {

// The mean is a double sum rounded once to single precision.
constexpr double kMeanRelTol = FLT_EPSILON;
// Loaded into the mean before each call. No expected mean in this file is -777, so a refused call
// that still wrote a result would show.
constexpr float kUntouched = -777.0f;

// One call and its expected outcome, in the order buffer, time, sample, reset flag, window,
// status, mean. {D, 4, 12, 0, 3, 0, 9} stores 12 at time 4 without a reset, and the last three
// samples give (6 + 9 + 12) / 3 = 9.
struct Step {
  MeanBuffer buffer;
  // The time matters beyond ordering: after a sample of 4 at time 0 with n = 2, the next sample 6
  // gives 6 / 2 = 3 and not (4 + 6) / 2 = 5, because the first slot still counts as empty.
  float t, u;
  std::int32_t reset, n;
  std::int32_t status; // expected status after the call
  double mean;         // expected mean (ignored when refused)
};

// The steps share buffers that outlive a call, so each expected mean holds only if the steps
// before it ran in this order.
struct Sequence {
  const char* what;
  std::vector<Step> steps;
};

// The last sequence interleaves both buffers: D gives (10 + 30) / 2 = 20 while Nb gives (20 + 40)
// / 2 = 30, and a reset of Nb leaves D at (30 + 50) / 2 = 40.
constexpr MeanBuffer D = MeanBuffer::MEAN_DIRECT;
constexpr MeanBuffer Nb = MeanBuffer::MEAN_NOTCHED;

class RunningMeanSequences : public ::testing::TestWithParam<Sequence> {};

TEST_P(RunningMeanSequences, GiveTheMeansWorkedByHand) {
  const Sequence& seq = GetParam();
  int k = 0;
  for (const Step& s : seq.steps) {
    ++k;
    float mean = kUntouched;
    std::int32_t status = 0;
    RUNNING_MEAN(s.buffer, mean, s.t, s.u, s.reset, s.n, status);
    // A wrong status ends the sequence here, since the stored samples can no longer be relied on
    // for the later steps.
    ASSERT_EQ(status, s.status) << seq.what << ", call " << k;
    if (s.status == 0) {
      // The tolerance scales with the expected mean, so an expected 0 must be met exactly.
      EXPECT_NEAR(mean, s.mean, kMeanRelTol * std::fabs(s.mean)) << seq.what << ", call " << k;
    } else {
      EXPECT_EQ(mean, kUntouched) << seq.what << ", call " << k << ": a refusal writes no mean";
    }
  }
}

// Every sequence begins with a reset, so that it does not depend on the ones before.
INSTANTIATE_TEST_SUITE_P(
    Buffers, RunningMeanSequences,
    ::testing::Values(
        Sequence{"n = 3: the divisor is always n",
                 {{D, 1, 3, 1, 3, 0, 1},
                  {D, 2, 6, 0, 3, 0, 3},
                  {D, 3, 9, 0, 3, 0, 6},
                  {D, 4, 12, 0, 3, 0, 9},
                  {D, 5, 0, 0, 3, 0, 7}}},
        Sequence{"n = 2: a sample at time 0 leaves its slot marked empty",
                 {{D, 0, 4, 1, 2, 0, 2}, {D, 1, 6, 0, 2, 0, 3}, {D, 2, 8, 0, 2, 0, 7}}},
        Sequence{"n = 1: the mean is the sample",
                 {{Nb, 1, 5, 1, 1, 0, 5}, {Nb, 2, -3, 0, 1, 0, -3}, {Nb, 3, 7, 0, 1, 0, 7}}},
        Sequence{"n = 10000 is accepted, 10001 refused",
                 {{D, 1, 10000, 1, 10000, 0, 1},
                  {D, 2, 20000, 0, 10000, 0, 3},
                  {D, 3, 5, 0, 10001, -1, 0},
                  {D, 4, 10000, 0, 10000, 0, 4}}},
        Sequence{"a reset in mid-run discards the stored samples",
                 {{D, 1, 4, 1, 2, 0, 2},
                  {D, 2, 6, 0, 2, 0, 5},
                  {D, 3, 8, 1, 2, 0, 4},
                  {D, 4, 2, 0, 2, 0, 5}}},
        Sequence{"only a reset flag of exactly 1 resets",
                 {{D, 1, 4, 1, 2, 0, 2},
                  {D, 2, 6, 0, 2, 0, 5},
                  {D, 3, 8, -1, 2, 0, 7},
                  {D, 4, 10, 2, 2, 0, 9}}},
        Sequence{"the window shrinks while filling: nothing is stored until it grows again",
                 {{D, 1, 3, 1, 3, 0, 1},
                  {D, 2, 6, 0, 3, 0, 3},
                  {D, 3, 9, 0, 2, 0, 4.5},
                  {D, 4, 12, 0, 2, 0, 4.5},
                  {D, 5, 15, 0, 3, 0, 8},
                  {D, 6, 18, 0, 3, 0, 13}}},
        Sequence{"the window grows while full: the slot beyond it enters with its zero",
                 {{D, 1, 4, 1, 2, 0, 2},
                  {D, 2, 6, 0, 2, 0, 5},
                  {D, 3, 8, 0, 3, 0, 14.0 / 3.0},
                  {D, 4, 10, 0, 3, 0, 6}}},
        Sequence{"a refused window still resets first",
                 {{D, 1, 4, 1, 2, 0, 2},
                  {D, 2, 6, 0, 2, 0, 5},
                  {D, 3, 99, 1, 10001, -1, 0},
                  {D, 4, 8, 0, 2, 0, 4}}},
        Sequence{"an empty window is refused",
                 {{D, 1, 4, 1, 2, 0, 2},
                  {D, 2, 6, 0, 0, -1, 0},
                  {D, 3, 6, 0, -5, -1, 0},
                  {D, 4, 8, 0, 2, 0, 6}}},
        Sequence{"the sum is formed in double precision, oldest first",
                 {{D, 1, 1.0e8f, 1, 3, 0, 1.0e8 / 3.0},
                  {D, 2, 1, 0, 3, 0, (1.0e8 + 1.0) / 3.0},
                  {D, 3, -1.0e8f, 0, 3, 0, 1.0 / 3.0}}},
        Sequence{"the two buffers keep separate samples",
                 {{D, 1, 10, 1, 2, 0, 5},
                  {Nb, 1, 20, 1, 2, 0, 10},
                  {D, 2, 30, 0, 2, 0, 20},
                  {Nb, 2, 40, 0, 2, 0, 30},
                  {Nb, 3, 0, 1, 2, 0, 0},
                  {D, 3, 50, 0, 2, 0, 40}}}));

// A long run against the definition: the mean of the last n samples, with zeros standing in
// for the samples not yet taken, summed in long double.
TEST(RunningMean, FullWindowSlidesOverALongRunAsItsDefinitionSays) {
  constexpr std::int32_t n = MAX_MEAN_WINDOW;
  std::mt19937 gen(99u);
  std::uniform_real_distribution<float> wind(3.0f, 25.0f);
  std::vector<float> history;
  // The first n calls fill the window, the next n replace each of those samples, and 500 more go
  // on into a further round.
  for (int k = 0; k < 2 * n + 500; ++k) {
    // Counting from k + 1 makes the first time 0.05 and not 0, as a sample at time 0 would leave
    // its slot marked empty.
    const float t = 0.05f * static_cast<float>(k + 1);
    const float u = wind(gen);
    history.push_back(u);
    float mean = kUntouched;
    std::int32_t status = 0;
    // Only the first call resets, which clears whatever earlier tests left in this buffer.
    const std::int32_t reset = k == 0 ? 1 : 0;
    RUNNING_MEAN(MeanBuffer::MEAN_NOTCHED, mean, t, u, reset, n, status);
    ASSERT_EQ(status, 0);
    // Summing the window afresh is costly, so it is done for k = 0, 97, 194 and so on. The skip
    // comes after the call, so the buffer still receives every sample.
    if (k % 97 != 0 && k < 2 * n) continue; // check a spread of calls, and all of the last
    long double sum = 0;
    // With n + 1 samples taken this is 1, dropping the oldest. The comparison comes first because
    // the unsigned subtraction would wrap while the window is filling.
    const std::size_t first = history.size() > std::size_t(n) ? history.size() - n : 0;
    for (std::size_t j = first; j < history.size(); ++j) sum += history[j];
    // Dividing by n even when fewer samples exist is what makes the missing ones count as zeros.
    const double expected = static_cast<double>(sum / n);
    ASSERT_NEAR(mean, expected, kMeanRelTol * expected) << "call " << k + 1;
  }
}

} // namespace
} // namespace keldranor
