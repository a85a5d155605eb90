// Inputs that end the whole process, the host included: an unreadable turbine input line and
// invalid notch filter parameters. The process must end with a failure status, never 0, and
// with its files flushed.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/cases.hpp"
#include "e2e/checks.hpp"
#include "e2e/harness.hpp"
#include "e2e/motion.hpp"

namespace e2e {
namespace {

constexpr int ROTOR_LINE =
    7; // the rotor line of turbine_file(): after five comments and one empty line

TEST(ProcessEnd, LetterInTheRotorLineNamesFileAndLine) {
  TurbineFile turbine;
  turbine.rotor_line = "60.0 1.0 0.0 0.1 12.1 35000 2O.0"; // a letter O for a zero
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(gusty_wind(11, 0.5)));
  sc.calls = {calm_call(0.0f, 1), calm_call(0.1f)};
  const RunResult r = run_scenario(sc);
  ASSERT_EQ(r.harness_error, "");
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_NE(r.exit_status, 0);
  EXPECT_TRUE(r.calls.empty()) << "the first call never returns";
  EXPECT_NE(r.stderr_text.find(sc.names.turbine), std::string::npos) << r.stderr_text;
  EXPECT_TRUE(std::regex_search(r.stderr_text,
                                std::regex("line\\D{0,3}" + std::to_string(ROTOR_LINE) + "\\b")))
      << r.stderr_text;
  // What was written before the unreadable line reached the result file.
  EXPECT_EQ(r.file(sc.names.result), banner_echo());
  EXPECT_EQ(r.stdout_text, joined(concat(open_console_lines(sc.names),
                                         std::vector<std::string>{READ_TURBINE_LINE})));
}

struct NotchCase {
  const char* name;
  float OMEGA0;
  float ZETAN;
  float ZETAD;
  std::string text; // the console text before the offending value
  float value;
  float DT_NOTCH = 0.1f;
};

std::ostream& operator<<(std::ostream& os, const NotchCase& c) { return os << c.name; }

class BadNotchParameters : public ::testing::TestWithParam<NotchCase> {};

TEST_P(BadNotchParameters, EndTheProcessAfterTheInitialisation) {
  const NotchCase& nc = GetParam();
  TurbineFile turbine;
  turbine.INOTCH = 1;
  turbine.OMEGA0 = nc.OMEGA0;
  turbine.ZETAN = nc.ZETAN;
  turbine.ZETAD = nc.ZETAD;
  turbine.DT_NOTCH = nc.DT_NOTCH;
  const SampledWind wind = gusty_wind(11, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  sc.calls = {calm_call(0.0f, 1), calm_call(0.1f)};
  const RunResult r = run_scenario(sc);
  ASSERT_EQ(r.harness_error, "");
  ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_NE(r.exit_status, 0);
  EXPECT_TRUE(r.calls.empty());
  // The initialisation completed, then the filter set-up reported the first bad parameter.
  const std::vector<std::string> out = split_lines(r.stdout_text);
  const std::vector<std::string> init = initialisation_console(sc.names);
  ASSERT_EQ(out.size(), init.size() + 1) << r.stdout_text;
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.end() - 1), init);
  const std::string& last = out.back();
  ASSERT_EQ(last.rfind(nc.text, 0), 0u) << last;
  EXPECT_EQ(std::strtof(last.substr(nc.text.size()).c_str(), nullptr), nc.value) << last;
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  EXPECT_FALSE(r.has_file("fort.99"));
}

INSTANTIATE_TEST_SUITE_P(
    Notch, BadNotchParameters,
    ::testing::Values(
        NotchCase{"ZeroCentreFrequency", 0.0f, 0.1f, 0.7f, " Wrong Omega_0: ", 0.0f},
        // All three wrong: only the first test reports.
        NotchCase{"AllThreeWrong", -1.0f, -0.5f, 0.0f, " Wrong Omega_0: ", -1.0f},
        NotchCase{"NegativeNumeratorDamping", 2.0f, -0.5f, 0.7f, " Wrong Zeta_n: ", -0.5f},
        NotchCase{"ZeroDenominatorDamping", 2.0f, 0.1f, 0.0f, " Wrong Zeta_d: ", 0.0f},
        // Accepted, a negative step made the filter diverge at status 0.
        NotchCase{"NegativeStep", 0.6f, 0.1f, 0.7f, " Wrong DT_notch: ", -0.1f, -0.1f}),
    [](const ::testing::TestParamInfo<NotchCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
