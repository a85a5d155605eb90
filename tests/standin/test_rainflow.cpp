// Rainflow counting against the worked example of the counting standard and against a
// counter of another construction (the four-point method) on random histories.

#include "four_point_count.hpp"
#include "rainflow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace keldranor::standin;

namespace {

constexpr double PI = 3.14159265358979323846;

// Counts summed per range, as a map for exact comparison (ranges are differences of the same
// values in both counters, so they agree to the bit).
std::map<double, double> counts_by_range(const std::vector<RainflowCycle>& cycles) {
  std::map<double, double> counts;
  for (const RainflowCycle& c : cycles) counts[c.range] += c.count;
  return counts;
}

TEST(Rainflow, CountsTheStandardsWorkedExample) {
  const std::vector<double> history = {-2, 1, -3, 5, -1, 3, -4, 4, -2};
  std::vector<RainflowCycle> cycles = rainflow_count(history);
  std::sort(cycles.begin(), cycles.end(), [](const RainflowCycle& a, const RainflowCycle& b) {
    return a.range < b.range || (a.range == b.range && a.count < b.count);
  });
  // Half cycles of 3, 4, 6, 8, 8 and 9, and one full cycle of 4.
  const std::vector<std::pair<double, double>> expected = {{3, 0.5}, {4, 0.5}, {4, 1.0}, {6, 0.5},
                                                           {8, 0.5}, {8, 0.5}, {9, 0.5}};
  ASSERT_EQ(cycles.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(cycles[i].range, expected[i].first) << i;
    EXPECT_EQ(cycles[i].count, expected[i].second) << i;
  }
}

TEST(Rainflow, TurningPointsKeepTheEndsAndEveryReversal) {
  struct Case {
    const char* what;
    std::vector<double> series;
    std::vector<double> points;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one value", {3}, {3}},
      {"constant", {2, 2, 2}, {2}},
      {"monotone", {1, 2, 3, 4}, {1, 4}},
      {"plateaus at a peak, a valley and a slope", {0, 1, 1, 1, 0, 0, -1, -1, 2, 2}, {0, 1, -1, 2}},
      {"starting on a plateau", {5, 5, 1, 4}, {5, 1, 4}},
      {"starting and ending mid-slope", {0.5, 1, 0, -1, 0, 0.25}, {0.5, 1, -1, 0.25}},
  };
  for (const Case& c : cases) EXPECT_EQ(turning_points(c.series), c.points) << c.what;
}

TEST(Rainflow, MatchesTheFourPointCounterOnRandomHistories) {
  std::mt19937 rng(20240517);
  std::uniform_real_distribution<double> real(-1.0, 1.0);
  std::uniform_int_distribution<int> level(0, 4); // few levels: plateaus and equal ranges
  std::uniform_int_distribution<int> length(0, 60);
  std::uniform_real_distribution<double> phase(0.0, 2.0 * PI);
  for (int trial = 0; trial < 3000; ++trial) {
    const int kind = trial % 3;
    const int n = length(rng);
    const double start = phase(rng);
    std::vector<double> series;
    for (int k = 0; k < n; ++k) {
      if (kind == 0) {
        series.push_back(real(rng));
      } else if (kind == 1) {
        series.push_back(level(rng));
      } else if (k % 7 == 3) {
        series.push_back(series.back()); // a repeated sample
      } else {
        // A sine of a few cycles that starts and ends mid-cycle, with noise.
        series.push_back(std::sin(start + 0.7 * k) + 0.3 * real(rng));
      }
    }
    const std::vector<RainflowCycle> cycles = rainflow_count(series);
    ASSERT_EQ(counts_by_range(cycles), keldranor::test::four_point_counts(series))
        << "history " << trial << " of kind " << kind << ", " << n << " values";
    // Every range between neighbouring turning points is counted once, as half of a cycle.
    double total = 0.0;
    for (const RainflowCycle& c : cycles) total += c.count;
    const std::size_t points = turning_points(series).size();
    EXPECT_EQ(total, points > 0 ? 0.5 * double(points - 1) : 0.0) << trial;
  }
}

} // namespace
