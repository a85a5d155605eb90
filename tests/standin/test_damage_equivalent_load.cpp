// The 1-Hz damage-equivalent load against its formula evaluated directly in long double (whose
// range holds S^20 for the ranges used), on counts made by hand and on a sampled sine whose
// count is known.

#include "damage_equivalent_load.hpp"
#include "rainflow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace keldranor::standin;

namespace {

constexpr double PI = 3.14159265358979323846;
// The root goes through the portable power (a few units of 2^-53) after a sum of rounded
// terms: 1e-13 relative holds for any exponent up to 20 and catches a wrong exponent, count or
// duration at once.
constexpr double DEL_RELATIVE = 1e-13;

long double direct_del(const std::vector<RainflowCycle>& cycles, int m, long double duration) {
  long double sum = 0.0L;
  for (const RainflowCycle& c : cycles) sum += c.count * std::pow((long double)c.range, m);
  return std::pow(sum / duration, 1.0L / m);
}

TEST(DamageEquivalentLoad, MatchesTheFormulaOnCountsMadeByHand) {
  struct Case {
    const char* what;
    std::vector<RainflowCycle> cycles;
    double duration;
  };
  const std::vector<Case> cases = {
      {"a cycle and a half cycle", {{2.0, 1.0}, {4.0, 0.5}}, 10.0},
      {"the standard's worked example", rainflow_count({-2, 1, -3, 5, -1, 3, -4, 4, -2}), 9.0},
      {"ranges of a thrust in N", {{3.1e5, 1.0}, {2.2e4, 0.5}, {7.7e5, 0.5}}, 600.0},
      {"ranges whose 20th power double cannot hold", {{1e200, 1.0}, {5e199, 0.5}}, 3.0},
      {"ranges whose 20th power is below double's", {{1e-200, 0.5}, {3e-201, 1.0}}, 2.0},
  };
  for (const Case& c : cases) {
    for (int m : {1, 2, 3, 4, 5, 10, 20}) {
      const double del = damage_equivalent_load(c.cycles, m, c.duration);
      const double want = double(direct_del(c.cycles, m, c.duration));
      EXPECT_NEAR(del, want, DEL_RELATIVE * want) << c.what << ", m = " << m;
    }
  }
  // A cycle of 2 and half a cycle of 4 over 10 s, m = 3: ((8 + 32) / 10)^(1/3).
  EXPECT_NEAR(damage_equivalent_load({{2.0, 1.0}, {4.0, 0.5}}, 3, 10.0), std::cbrt(4.0),
              DEL_RELATIVE * std::cbrt(4.0));
}

TEST(DamageEquivalentLoad, SineOverWholeCyclesGivesItsRangeAtOneCyclePerSecond) {
  // A cos(2 pi k / 40) over 25 whole cycles of 40 samples, starting and ending on a peak: 25
  // cycles of range 2A. Over T = 25 s their damage is that of one range 2A per second; over
  // 100 s, of (1/4)^(1/m) of it.
  const double amplitude = 3.5e5;
  const int per_cycle = 40, cycles = 25;
  std::vector<double> series;
  for (int k = 0; k <= per_cycle * cycles; ++k) {
    series.push_back(amplitude * std::cos(2.0 * PI * k / per_cycle));
  }
  const std::vector<RainflowCycle> count = rainflow_count(series);
  for (int m : {1, 3, 4, 5, 10, 20}) {
    EXPECT_NEAR(damage_equivalent_load(count, m, double(cycles)), 2.0 * amplitude,
                DEL_RELATIVE * 2.0 * amplitude)
        << "m = " << m;
    const double quarter = 2.0 * amplitude * double(std::pow(0.25L, 1.0L / m));
    EXPECT_NEAR(damage_equivalent_load(count, m, 4.0 * cycles), quarter, DEL_RELATIVE * quarter)
        << "m = " << m;
  }
}

TEST(DamageEquivalentLoad, NoRangeGivesZeroAndAnImpossibleRecordNoNumber) {
  EXPECT_EQ(damage_equivalent_load({}, 4, 10.0), 0.0);
  EXPECT_EQ(damage_equivalent_load(rainflow_count({0, 0, 0}), 4, 10.0), 0.0);
  EXPECT_TRUE(std::isnan(damage_equivalent_load({{1.0, 1.0}}, 0, 10.0)));
  EXPECT_TRUE(std::isnan(damage_equivalent_load({{1.0, 1.0}}, 4, 0.0)));
  EXPECT_TRUE(std::isnan(damage_equivalent_load({{1.0, 1.0}}, 4, -1.0)));
}

} // namespace
