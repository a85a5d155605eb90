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

// A first start that failed in the turbine or the wind reader leaves that file where the
// reading stopped. A retried start does not read on from there (which misreads the file and
// ends the process): it fails with zero loads and says once that a new start needs a new
// process. Nothing more is read or written, and the process goes on.
struct RefusedStartCase {
  const char* name;
  bool turbine_refused;
};

std::ostream& operator<<(std::ostream& os, const RefusedStartCase& c) { return os << c.name; }

class RetriedStart : public ::testing::TestWithParam<RefusedStartCase> {};

TEST_P(RetriedStart, FailsWithoutReadingOnOrEndingTheProcess) {
  const RefusedStartCase& rc = GetParam();
  TurbineFile turbine;
  if (rc.turbine_refused) turbine.IMETH = 2;
  // A print switch of 3 is refused after the series type line.
  const std::string wind = rc.turbine_refused ? wind_file(gusty_wind(101, 0.5))
                                              : "Wind series with a wrong print switch\n101 3\n";
  Scenario once = scenario_with(turbine_file(turbine), wind);
  once.calls = {calm_call(0.0f, 1)};
  Scenario retried = once;
  retried.calls = {calm_call(0.0f, 1), calm_call(0.0f, 1), calm_call(0.0f, 1), calm_call(0.1f)};

  const RunResult a = run_scenario(once);
  const RunResult r = run_scenario(retried);
  ASSERT_TRUE(ran_to_completion(a));
  ASSERT_TRUE(ran_to_completion(r)) << "a retried start must not end the process";
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 4u);
  for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, HOST_FAILURE);
  const std::vector<std::string> first_start =
      rc.turbine_refused
          ? concat(open_console_lines(once.names), std::vector<std::string>{READ_TURBINE_LINE})
          : concat(open_console_lines(once.names),
                   std::vector<std::string>{READ_TURBINE_LINE, TURBINE_OK_LINE, READ_WIND_LINE});
  EXPECT_EQ(a.stdout_text, joined(first_start));
  EXPECT_EQ(r.stdout_text, a.stdout_text + retried_start_line(rc.turbine_refused) + "\n");
  EXPECT_EQ(r.stderr_text, "");
  // The result file holds the first start's echo and refusal, and nothing of the retries.
  const std::string result = r.file(once.names.result);
  EXPECT_EQ(result, a.file(once.names.result));
  const std::string echo = rc.turbine_refused
                               ? banner_echo() + rotor_echo(turbine) + control_echo(turbine)
                               : turbine_echo(turbine);
  EXPECT_EQ(result.substr(0, echo.size()), echo);
  EXPECT_FALSE(r.has_file("fort.98"));
  EXPECT_FALSE(r.has_file("fort.99"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RetriedStart,
                         ::testing::Values(RefusedStartCase{"RefusedTurbineInput", true},
                                           RefusedStartCase{"RefusedWindSpecification", false}),
                         [](const ::testing::TestParamInfo<RefusedStartCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace e2e
