// The whole call cycle through the built library: a wind series read from file, a floating
// body in harmonic motion over a few thousand steps, every returned load and every trace
// line checked against the load model evaluated independently in double precision.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"
#include "e2e/harness.hpp"
#include "e2e/motion.hpp"
#include "e2e/reference_model.hpp"

namespace e2e {
namespace {

struct CycleCase {
  const char* name;
  std::int32_t IMETH;
  std::int32_t INOTCH;
  RunPlan plan;
  int wind_samples = 701; // 350 s of wind at 0.5 s
};

std::ostream& operator<<(std::ostream& os, const CycleCase& c) { return os << c.name; }

RunPlan plan(int steps, std::int32_t mode, int restart_at = -1, std::vector<int> bodies = {1},
             int nbodies = 1) {
  RunPlan p;
  p.steps = steps;
  p.mode = mode;
  p.restart_at = restart_at;
  p.bodies = std::move(bodies);
  p.nbodies = nbodies;
  return p;
}

class CallCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CallCycle, LoadsAndTracesMatchTheReferenceModel) {
  const CycleCase& cc = GetParam();
  TurbineFile turbine;
  turbine.IMETH = cc.IMETH;
  turbine.INOTCH = cc.INOTCH;
  const SampledWind wind = gusty_wind(cc.wind_samples, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  sc.calls = harmonic_run(cc.plan);

  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  // A run past the last sample is told once, at its first call beyond the series; a single
  // sample is a constant wind, not an extrapolation.
  std::vector<std::string> console = initialisation_console(sc.names);
  for (const HostCall& c : sc.calls) {
    if (wind.time.size() > 1 && c.TSIM > wind.time.back()) {
      console.push_back(series_extrapolation_line(c.TSIM, wind.time.front(), wind.time.back()));
      break;
    }
  }
  EXPECT_EQ(r.stdout_text, joined(console)) << "a later first-step call must print nothing";
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind))
      << "the result file holds the echoes of the initialisation only";

  ReferenceModel model(turbine, wind.time, wind.speed);
  expect_cycle_matches_reference(r, sc.calls, model);
}

INSTANTIATE_TEST_SUITE_P(
    WindFromFile, CallCycle,
    ::testing::Values(
        // A second simulation half way resets the running mean; TMEAN 3 s over steps of 0.1 s
        // is a window of 29 samples, the quotient of the single-precision values being 29.99...
        CycleCase{"RunningMeanThroughASecondSimulation", 1, 0, plan(3000, 3, 1500)},
        CycleCase{"NotchFilterInModeThree", 0, 1, plan(3000, 3)},
        // The notch state carries over into the second simulation, the mean buffer does not.
        CycleCase{"NotchedRunningMeanInModeFour", 1, 1, plan(1200, 4, 600)},
        CycleCase{"ModeTwoLeavesTheNotchFilterIdle", 1, 1, plan(500, 2)},
        CycleCase{"ModeOneKeepsTheControllerSpeed", 0, 0, plan(300, 1)},
        // Bodies 2, 3 and 1 in turn, each with its own blocks of BODYMOT, TRANSF, VELLOC and
        // of RWORK behind IWORK(718); they share one controller speed and one notch filter.
        CycleCase{"ThreeBodiesReadTheirOwnBlocks", 0, 1, plan(800, 3, -1, {2, 3, 1}, 3)},
        CycleCase{"ThreeBodiesShareOneRunningMean", 1, 0, plan(600, 3, -1, {3, 1}, 3)},
        // 50 s of wind for an 80 s run: the last segment is extrapolated.
        CycleCase{"RunPastTheEndOfTheSeries", 0, 0, plan(800, 3), 101},
        CycleCase{"SingleSampleWindIsConstant", 1, 1, plan(200, 3), 1}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

// Beyond a table's speeds the coefficient is extrapolated along the end segment, as the
// reference model does too; the console says it once for each end of each table, so that a
// wind ramping from below cut-in to beyond cut-out is told at both ends.
TEST(CallCycleTables, ARampFromBelowTheFirstRowToBeyondTheLastIsToldAtEveryTableEnd) {
  TurbineFile turbine;
  turbine.ct.erase(turbine.ct.begin()); // both tables from 3 to 25 m/s
  turbine.cp.erase(turbine.cp.begin());
  SampledWind wind;
  for (int i = 0; i <= 120; ++i) {
    char tb[32], ub[32];
    std::snprintf(tb, sizeof tb, "%d", i);
    std::snprintf(ub, sizeof ub, "%.4f", 1.0 + 39.0 * i / 120.0); // 1 to 40 m/s
    wind.lines.push_back(std::string(tb) + " 0 " + ub);
    wind.time.push_back(std::strtof(tb, nullptr));
    wind.speed.push_back(std::strtof(ub, nullptr));
  }
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  sc.calls = harmonic_run(plan(1200, 3));
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  const std::vector<std::string> out = split_lines(r.stdout_text);
  const std::size_t init = initialisation_console(sc.names).size();
  ASSERT_EQ(out.size(), init + 4) << r.stdout_text;
  const std::string number = "[0-9.e+-]+";
  const auto told = [&](const std::string& line, bool thrust, bool last_row) {
    const std::regex pattern(" WARNING : Controller wind speed " + number +
                             " m/s lies outside the " + (thrust ? "thrust" : "power") +
                             " coefficient table \\(U = 3 to 25 m/s\\) beyond its " +
                             (last_row ? "last" : "first") + " row: " + (thrust ? "Ct" : "Cp") +
                             " extrapolated \\(reported once per table end\\)\\.");
    return std::regex_match(line, pattern);
  };
  EXPECT_TRUE(told(out[init], false, false)) << out[init];
  EXPECT_TRUE(told(out[init + 1], true, false)) << out[init + 1];
  EXPECT_TRUE(told(out[init + 2], false, true)) << out[init + 2];
  EXPECT_TRUE(told(out[init + 3], true, true)) << out[init + 3];
  ReferenceModel model(turbine, wind.time, wind.speed);
  expect_cycle_matches_reference(r, sc.calls, model);
}

// The acceleration block is found through IWORK(718) wherever the host keeps it.
TEST(CallCycleBlocks, AccelerationBlockFollowsIWORK718) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  for (std::int32_t start : {1, 37, 1001}) {
    SCOPED_TRACE(start);
    Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
    sc.accel_start = start;
    sc.calls = harmonic_run(plan(40, 3, -1, {2, 1}, 2));
    const RunResult r = run_scenario(sc);
    ASSERT_TRUE(ran_to_completion(r));
    ReferenceModel model(turbine, wind.time, wind.speed);
    expect_cycle_matches_reference(r, sc.calls, model);
  }
}

} // namespace
} // namespace e2e
