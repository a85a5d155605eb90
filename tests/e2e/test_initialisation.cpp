// The first-step initialisation: console lines in their order, the echoes in the result
// file, the three files closed afterwards, and what a failed initialisation leaves behind.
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

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(Initialisation, EchoesBothInputsAndClosesTheThreeFiles) {
  TurbineFile turbine;
  turbine.IMETH = 1;
  turbine.INOTCH = 1;
  const SampledWind wind = gusty_wind(41, 0.5, 1);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  HostCall second = calm_call(0.1f);
  second.before = [] {
    // Which files of the working directory does the process hold open now?
    for (const std::string& path : open_regular_files()) {
      if (path.find("/run/") != std::string::npos) note(base_name(path));
    }
  };
  sc.calls = {calm_call(0.0f, 1), second};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.calls[0].IERR, 0);
  EXPECT_EQ(r.calls[1].IERR, 0);
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  // Only the two trace channels, opened on their default files by the first call, are open.
  EXPECT_EQ(r.notes, "fort.98\nfort.99\n");
}

// A refused control method fails the call after its echo. A retry does not reopen or rewind:
// the turbine reader goes on where the file stands, here at a complete, valid description,
// and the result file keeps both echoes one after the other.
TEST(Initialisation, FailedTurbineInputIsResumedWhereTheFileStands) {
  TurbineFile refused;
  refused.IMETH = 2;
  TurbineFile valid;
  valid.RPM = 10.5f;
  const SampledWind wind = gusty_wind(101, 0.5);
  // The refused description up to its control-method line, then the valid one.
  const std::vector<std::string> refused_lines = split_lines(turbine_file(refused));
  std::string text;
  for (std::size_t i = 0; i < refused_lines.size(); ++i) {
    text += refused_lines[i] + "\n";
    if (refused_lines[i].rfind("2 ", 0) == 0) break;
  }
  Scenario sc = scenario_with(text + turbine_file(valid), wind_file(wind));
  sc.calls = {calm_call(0.0f, 1), calm_call(0.0f, 1), calm_call(0.1f)};
  for (HostCall& c : sc.calls) c.bodies[0] = harmonic_motion(c.TSIM, 1);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].IERR, HOST_FAILURE);
  EXPECT_EQ(r.calls[1].IERR, 0);
  EXPECT_EQ(r.calls[2].IERR, 0);
  EXPECT_EQ(
      r.stdout_text,
      joined(concat(open_console_lines(sc.names),
                    std::vector<std::string>{READ_TURBINE_LINE, READ_TURBINE_LINE, TURBINE_OK_LINE,
                                             READ_WIND_LINE, WIND_OK_LINE})));
  EXPECT_EQ(r.file(sc.names.result), banner_echo() + rotor_echo(refused) + control_echo(refused) +
                                         turbine_echo(valid) + wind_echo(wind));
  // The model is the valid description's.
  ReferenceModel model(valid, wind.time, wind.speed);
  const std::vector<HostCall> reaching(sc.calls.begin() + 1, sc.calls.end());
  RunResult tail = r;
  tail.calls.erase(tail.calls.begin());
  expect_cycle_matches_reference(tail, reaching, model);
}

} // namespace
} // namespace e2e
