// A load model that cannot give loads fails the host call: -10, nine zeros, no entry trace.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"
#include "e2e/harness.hpp"
#include "e2e/motion.hpp"

namespace e2e {
namespace {

const std::vector<std::string> VERTICAL_AXIS_LINES = {
    " *** ERROR *** ", " Error message from subroutine rot_coord_syst :", " DIVISION BY ZERO. ",
    " THE ROTOR PLANE CAN NOT BE HORIZONTAL !"};

struct LoadFailureCase {
  const char* name;
  std::function<void(TurbineFile&)> change;
  float DTSIM;
  std::vector<std::string> console_per_call; // what every call adds to the console
  std::vector<std::string> console_once;     // what the first call adds after that
  bool rotor_traced;                         // the load model still writes its trace line
};

std::ostream& operator<<(std::ostream& os, const LoadFailureCase& c) { return os << c.name; }

class LoadModelFailure : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P(LoadModelFailure, FailsEveryCall) {
  const LoadFailureCase& lc = GetParam();
  TurbineFile turbine;
  lc.change(turbine);
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  for (int k = 0; k < 3; ++k) {
    HostCall c = calm_call(static_cast<float>(k * double(lc.DTSIM)), k == 0 ? 1 : 0);
    c.DTSIM = lc.DTSIM;
    c.bodies[0] = harmonic_motion(c.TSIM, 1);
    sc.calls.push_back(c);
  }
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 3u);
  for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, HOST_FAILURE);
  std::vector<std::string> console = initialisation_console(sc.names);
  for (int k = 0; k < 3; ++k) {
    console = concat(console, lc.console_per_call);
    if (k == 0) console = concat(console, lc.console_once);
  }
  EXPECT_EQ(r.stdout_text, joined(console));
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  EXPECT_FALSE(r.has_file("fort.99"));
  EXPECT_EQ(split_lines(r.file("fort.98")).size(), lc.rotor_traced ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Turbine, LoadModelFailure,
    ::testing::Values(LoadFailureCase{"VerticalRotorAxis",
                                      [](TurbineFile& t) {
                                        t.XAXIS = {0.0f, 0.0f, 5.0f};
                                      },
                                      0.1f,
                                      VERTICAL_AXIS_LINES,
                                      {},
                                      false},
                      // The coefficient look-up fails on the empty table, yet the step runs to its
                      // end; the first failure says why.
                      LoadFailureCase{"EmptyThrustTable",
                                      [](TurbineFile& t) { t.ct.clear(); },
                                      0.1f,
                                      {},
                                      {empty_table_line(true, 0)},
                                      true},
                      LoadFailureCase{"EmptyPowerTable",
                                      [](TurbineFile& t) { t.cp.clear(); },
                                      0.1f,
                                      {},
                                      {empty_table_line(false, 0)},
                                      true},
                      // An axis of length 1e30 is horizontal, but its squared length overflows.
                      LoadFailureCase{"RotorAxisTooLongToNormalise",
                                      [](TurbineFile& t) {
                                        t.XAXIS = {1.0e30f, 0.0f, 0.0f};
                                      },
                                      0.1f,
                                      {" *** ERROR *** ",
                                       " Error message from subroutine rot_coord_syst :",
                                       " THE ROTOR AXIS CAN NOT BE NORMALISED !",
                                       " ITS LENGTH IS ZERO, NOT A NUMBER OR OUT OF RANGE: XAXIS "
                                       "= 1e+30 0 0"},
                                      {},
                                      false},
                      // 100 s over steps of 0.005 s is a window of 20000 samples, twice the buffer.
                      LoadFailureCase{"AveragingWindowLongerThanTheBuffer",
                                      [](TurbineFile& t) {
                                        t.IMETH = 1;
                                        t.TMEAN = 100.0f;
                                      },
                                      0.005f,
                                      {},
                                      {averaging_window_line(100.0f, 0.005f)},
                                      false},
                      // A host time step of 0 makes any averaging period an endless window.
                      LoadFailureCase{"AveragingOverAZeroTimeStep",
                                      [](TurbineFile& t) { t.IMETH = 1; },
                                      0.0f,
                                      {},
                                      {averaging_window_line(3.0f, 0.0f)},
                                      false}),
    [](const ::testing::TestParamInfo<LoadFailureCase>& info) {
      return std::string(info.param.name);
    });

// A body number or acceleration index below 1 would address storage in front of the host's
// arrays: the call is refused rather than read out of bounds, and the first refusal says
// which index was wrong. The initialisation still runs.
struct BlockIndexCase {
  std::int32_t IBODY;
  std::int32_t accel_start;
};

std::vector<std::string> block_index_lines(const BlockIndexCase& bc) {
  std::vector<std::string> lines;
  if (bc.IBODY < 1) lines.push_back(body_number_line(bc.IBODY));
  if (bc.accel_start < 1) lines.push_back(acceleration_index_line(bc.accel_start));
  return lines;
}

class BlockIndexBelowOne : public ::testing::TestWithParam<BlockIndexCase> {};

TEST_P(BlockIndexBelowOne, IsRefused) {
  const BlockIndexCase& bc = GetParam();
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  sc.accel_start = bc.accel_start;
  for (int k = 0; k < 2; ++k) {
    HostCall c = calm_call(0.1f * static_cast<float>(k), k == 0 ? 1 : 0);
    c.IBODY = bc.IBODY;
    sc.calls.push_back(c);
  }
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 2u);
  for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, HOST_FAILURE);
  EXPECT_EQ(r.stdout_text, joined(concat(initialisation_console(sc.names), block_index_lines(bc))));
  EXPECT_FALSE(r.has_file("fort.98"));
  EXPECT_FALSE(r.has_file("fort.99"));
}

INSTANTIATE_TEST_SUITE_P(HostArrays, BlockIndexBelowOne,
                         ::testing::Values(BlockIndexCase{0, 1001}, BlockIndexCase{-3, 1001},
                                           BlockIndexCase{1, 0}, BlockIndexCase{1, -40},
                                           BlockIndexCase{0, 0}));

} // namespace
} // namespace e2e
