// Table look-up: segment choice on ascending and descending tables, extrapolation at both
// ends, the one-point and empty tables, and flat steps at repeated abscissae.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "model/records.hpp"
#include "model/table_interp.hpp"

namespace keldranor {
namespace {

// The look-up is two float subtractions, a division, a product and a sum: a few roundings
// of single precision relative to the magnitudes involved.
constexpr double kLookupRelTol = 8.0 * FLT_EPSILON;

struct Case {
  const char* what;
  std::vector<float> X, Y;
  float x;
  double y, slope;
};

class TableInterpCases : public ::testing::TestWithParam<Case> {};

TEST_P(TableInterpCases, GivesTheValueAndSlopeOfTheSegmentOnXsSide) {
  const Case& c = GetParam();
  const std::int32_t N = static_cast<std::int32_t>(c.X.size());
  float y = -999.0f, slope = -999.0f;
  std::int32_t status = 0;
  TABLE_INTERP(c.X.data(), c.Y.data(), N, c.x, y, slope, status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(y, c.y, kLookupRelTol * (std::fabs(c.y) + 1.0)) << c.what;
  EXPECT_NEAR(slope, c.slope, kLookupRelTol * (std::fabs(c.slope) + 1.0)) << c.what;
}

// Values worked by hand from the straight line through the segment's two points.
INSTANTIATE_TEST_SUITE_P(
    Table, TableInterpCases,
    ::testing::Values(
        Case{"ascending, inside the second segment", {0, 10, 20}, {0, 100, 300}, 15, 200, 20},
        Case{"ascending, below the table: first segment", {0, 10, 20}, {0, 100, 300}, -5, -50, 10},
        Case{"ascending, beyond the table: last segment", {0, 10, 20}, {0, 100, 300}, 25, 400, 20},
        Case{"ascending, on an inner point: the segment after it",
             {0, 10, 20},
             {0, 100, 300},
             10,
             100,
             20},
        Case{"ascending, on the first point", {0, 10, 20}, {0, 100, 300}, 0, 0, 10},
        Case{"ascending, on the last point: last segment", {0, 10, 20}, {0, 100, 300}, 20, 300, 20},
        Case{"descending, inside the first segment", {3, 2, 1}, {30, 20, 10}, 2.5f, 25, 10},
        Case{"descending, before the table", {3, 2, 1}, {30, 20, 10}, 4, 40, 10},
        Case{"descending, beyond the table", {3, 2, 1}, {30, 20, 10}, 0, 0, 10},
        Case{"descending, on an inner point: the segment after it",
             {3, 2, 1},
             {30, 20, 10},
             2,
             20,
             10},
        // Searched as descending, x = 2 falls in the segment from 3 to 1 (as ascending it
        // would be the first segment, y = 5).
        Case{
            "equal first and last abscissae: descending search", {1, 3, 1}, {0, 10, 20}, 2, 15, -5},
        Case{"two points", {1, 2}, {5, 3}, 1.25f, 4.5, -2},
        Case{"one point: constant, slope through the origin", {2}, {3}, -100, 3, 1.5},
        Case{"one point, x on it", {2}, {3}, 2, 3, 1.5},
        // Repeated abscissae on the end segment: flat, the value of the point on x's side.
        Case{"repeated last time, x beyond", {0, 1, 2, 2}, {5, 6, 7, 9}, 3, 9, 0},
        Case{"repeated last time, x on it: the earlier point", {0, 1, 2, 2}, {5, 6, 7, 9}, 2, 7, 0},
        Case{"repeated first speed, x below", {1, 1, 2}, {4, 6, 8}, 0, 4, 0},
        Case{"repeated first speed, x on it: the next segment", {1, 1, 2}, {4, 6, 8}, 1, 6, 2},
        Case{"two equal points, x before in the table's (descending) direction",
             {5, 5},
             {1, 2},
             6,
             1,
             0},
        Case{"two equal points, x on them", {5, 5}, {1, 2}, 5, 1, 0},
        Case{"two equal points, x after", {5, 5}, {1, 2}, 4, 2, 0},
        Case{"descending, repeated last point, x after", {3, 2, 1, 1}, {30, 20, 10, 0}, 0.5f, 0, 0},
        Case{"descending, repeated last point, x on it", {3, 2, 1, 1}, {30, 20, 10, 0}, 1, 10, 0}));

TEST(TableInterp, OnePointAtTheOriginKeepsTheSlopeItWasGiven) {
  const float X[1] = {0.0f}, Y[1] = {7.0f};
  const std::int32_t N = 1;
  float y = 0.0f, slope = 42.0f;
  std::int32_t status = 0;
  TABLE_INTERP(X, Y, N, 3.0f, y, slope, status);
  EXPECT_EQ(y, 7.0f);
  EXPECT_EQ(slope, 42.0f);
  EXPECT_EQ(status, 0);
}

TEST(TableInterp, EmptyOrNegativeCountIsRefusedLeavingTheResultsAlone) {
  const float X[2] = {0.0f, 1.0f}, Y[2] = {0.0f, 1.0f};
  for (const std::int32_t N : {0, -1, -130000}) {
    float y = 11.0f, slope = 12.0f;
    std::int32_t status = 0;
    TABLE_INTERP(X, Y, N, 0.5f, y, slope, status);
    EXPECT_EQ(status, -1) << "N = " << N;
    EXPECT_EQ(y, 11.0f) << "N = " << N;
    EXPECT_EQ(slope, 12.0f) << "N = " << N;
  }
}

TEST(TableInterp, SuccessNeverClearsAStatusAlreadySet) {
  const float X[3] = {0, 10, 20}, Y[3] = {0, 100, 300};
  const std::int32_t N = 3;
  float y = 0.0f, slope = 0.0f;
  std::int32_t status = 5;
  TABLE_INTERP(X, Y, N, 15.0f, y, slope, status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(y, 200.0f);
}

TEST(TableSearch, CountsTheLeadingPointsOnOrBeforeX) {
  const float up[4] = {1, 2, 3, 4};
  const float down[4] = {4, 3, 2, 1};
  const std::int32_t N = 4;
  struct {
    float x;
    std::int32_t up, down;
  } cases[] = {
      {0.5f, 0, 4}, {1.0f, 1, 4}, {1.5f, 1, 3}, {2.0f, 2, 3},
      {3.5f, 3, 1}, {4.0f, 4, 1}, {9.0f, 4, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TABLE_SEARCH(up, N, c.x), c.up) << "ascending, x = " << c.x;
    EXPECT_EQ(TABLE_SEARCH(down, N, c.x), c.down) << "descending, x = " << c.x;
  }
}

// Reference: the segment found by a linear scan from the definition, the line in double.
void reference_lookup(const std::vector<float>& X, const std::vector<float>& Y, float x, double& y,
                      double& slope, double& scale) {
  const std::size_t N = X.size();
  const bool ascending = X.front() < X.back();
  std::size_t i = 0;
  while (i < N && (ascending ? X[i] <= x : X[i] >= x)) ++i;
  i = std::clamp<std::size_t>(i, 1, N - 1);
  const double x0 = X[i - 1], x1 = X[i], y0 = Y[i - 1], y1 = Y[i];
  slope = (y1 - y0) / (x1 - x0);
  y = y0 + (x - x0) * slope;
  scale = std::fabs(y0) + std::fabs(y1) + std::fabs((x - x0) * slope);
}

TEST(TableInterp, RandomMonotonicTablesAgreeWithALinearScan) {
  std::mt19937 gen(20240531u);
  std::uniform_real_distribution<float> step(0.05f, 3.0f);
  std::uniform_real_distribution<float> value(-50.0f, 50.0f);
  for (int trial = 0; trial < 400; ++trial) {
    const std::int32_t N = 2 + trial % (MAX_TABLE_ROWS - 1);
    const bool ascending = trial % 2 == 0;
    std::vector<float> X(N), Y(N);
    float at = value(gen);
    for (std::int32_t k = 0; k < N; ++k) {
      X[k] = at;
      Y[k] = value(gen);
      at += ascending ? step(gen) : -step(gen);
    }
    const float lo = std::min(X.front(), X.back()) - 5.0f;
    const float hi = std::max(X.front(), X.back()) + 5.0f;
    std::uniform_real_distribution<float> where(lo, hi);
    for (int probe = 0; probe < 20; ++probe) {
      // Every fourth probe lands exactly on a table point.
      const float x = probe % 4 == 0 ? X[probe % N] : where(gen);
      double y_ref, slope_ref, scale;
      reference_lookup(X, Y, x, y_ref, slope_ref, scale);
      float y = 0.0f, slope = 0.0f;
      std::int32_t status = 0;
      TABLE_INTERP(X.data(), Y.data(), N, x, y, slope, status);
      ASSERT_NEAR(slope, slope_ref, kLookupRelTol * std::fabs(slope_ref) * 4.0 + 1e-30)
          << "trial " << trial << " x = " << x;
      ASSERT_NEAR(y, y_ref, kLookupRelTol * scale * 4.0) << "trial " << trial << " x = " << x;
    }
  }
}

TEST(TableInterp, FullLengthWindSeriesFindsTheRightSample) {
  // Sample times k/8 over the whole capacity (exact in single precision) and scrambled
  // speeds, so that a neighbouring segment would give a different value at a midpoint.
  static std::vector<float> TIME(MAX_WIND_SAMPLES), UWIND(MAX_WIND_SAMPLES);
  for (std::int32_t k = 0; k < MAX_WIND_SAMPLES; ++k) {
    TIME[k] = static_cast<float>(k) * 0.125f;
    UWIND[k] = static_cast<float>((static_cast<std::int64_t>(k) * k) % 101);
  }
  for (std::int32_t k = 0; k + 1 < MAX_WIND_SAMPLES; k += 997) {
    const float t = TIME[k] + 0.0625f;
    float u = 0.0f, slope = 0.0f;
    std::int32_t status = 0;
    TABLE_INTERP(TIME.data(), UWIND.data(), MAX_WIND_SAMPLES, t, u, slope, status);
    const double expected = 0.5 * (static_cast<double>(UWIND[k]) + UWIND[k + 1]);
    ASSERT_NEAR(u, expected, kLookupRelTol * 100.0) << "sample " << k;
  }
}

} // namespace
} // namespace keldranor
