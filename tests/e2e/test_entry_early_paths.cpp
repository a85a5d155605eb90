// The entry routine's paths that end before, or around, the load model: calls before any
// initialisation, a wrong coordinate switch, failed file openings, a status already set on
// entry, and a second first-step call.

#include <algorithm>
#include <filesystem>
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

const std::string OPEN_ERROR = " ERROR in file opening. IOSTAT = ";
// F18.5 prints five decimals: a time read back from the trace is within half of 1e-5.
constexpr double TRACE_ROUNDING = 0.51e-5;

Scenario standard_scenario(const TurbineFile& turbine = {},
                           const SampledWind& wind = gusty_wind(101, 0.5)) {
  return scenario_with(turbine_file(turbine), wind_file(wind));
}

std::vector<std::string> input_names(const Scenario& sc) {
  std::vector<std::string> names;
  for (const InputFile& f : sc.files) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  return names;
}

// A first call without the first-step flag: nothing is set up, so the interpolation over the
// empty series fails. Nothing may be written anywhere but the warning for a wrong switch.
struct UninitialisedCase {
  std::int32_t ICOORD;
  bool warns;
};

class FirstCallWithoutFirstStepFlag : public ::testing::TestWithParam<UninitialisedCase> {};

TEST_P(FirstCallWithoutFirstStepFlag, FailsAndWritesOnlyTheWarning) {
  const UninitialisedCase& uc = GetParam();
  Scenario sc = standard_scenario();
  HostCall c = calm_call(0.0f, 0);
  c.ICOORD = uc.ICOORD;
  sc.calls = {c};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].IERR, HOST_FAILURE);
  expect_host_contract(r);
  EXPECT_EQ(r.files(), input_names(sc)) << "no file may be created";
  EXPECT_EQ(r.stdout_text, "");
  // Before the files are opened the result channel is the console's error output.
  EXPECT_EQ(r.stderr_text, uc.warns ? coordinate_warning(uc.ICOORD) : "");
}

INSTANTIATE_TEST_SUITE_P(CoordinateSwitch, FirstCallWithoutFirstStepFlag,
                         ::testing::Values(UninitialisedCase{1, false}, UninitialisedCase{2, true},
                                           UninitialisedCase{-7, true},
                                           UninitialisedCase{0, true}));

TEST(CoordinateWarning, OnTheInitialisingCallGoesToTheErrorOutput) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = standard_scenario(turbine, wind);
  HostCall c = calm_call(0.0f, 1);
  c.ICOORD = 3;
  sc.calls = {c};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  EXPECT_EQ(r.calls[0].IERR, 0) << "a wrong switch never fails the call";
  EXPECT_EQ(r.stderr_text, coordinate_warning(3));
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  EXPECT_FALSE(r.has_file("fort.86"));
}

TEST(CoordinateWarning, AfterInitialisationGoesToTheDefaultFileOfChannel86) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = standard_scenario(turbine, wind);
  sc.files.push_back({"fort.86", "left over from an earlier run\n"});
  HostCall wrong = calm_call(0.1f);
  wrong.ICOORD = 2;
  wrong.bodies[0] = harmonic_motion(0.1, 1);
  HostCall same = wrong; // the same step repeated with the right switch
  same.ICOORD = 1;
  same.IREPEAT = 1;
  sc.calls = {calm_call(0.0f, 1), wrong, same};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 3u);
  // The loads are computed as usual.
  ReferenceModel model(turbine, wind.time, wind.speed);
  expect_cycle_matches_reference(r, sc.calls, model);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.calls[1].FEXT[k], r.calls[2].FEXT[k]);
  EXPECT_GT(r.calls[1].FEXT[0], 0.0f);
  // The result file was closed at the end of the initialisation: the warning reopens channel 86
  // on its default file, replacing what that file held, and the result file stays as it was.
  EXPECT_EQ(r.file("fort.86"), coordinate_warning(2));
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  EXPECT_EQ(r.stderr_text, "");
}

// A failed opening: the console names what was being opened, the call fails, and no result
// file is created. The flags stay clear, so a later first-step call opens all three again.
struct OpeningCase {
  const char* name;
  bool wind_present;
  bool turbine_present;
  std::string result_name;
  int lines_before_error; // console lines of the openings that came before the failure, OK's
                          // included
};

std::ostream& operator<<(std::ostream& os, const OpeningCase& c) { return os << c.name; }

class OpeningFailure : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningFailure, FailsTheCallAndIsOpenedAfreshOnTheNextFirstStep) {
  const OpeningCase& oc = GetParam();
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc;
  sc.names.result = oc.result_name;
  const std::string turbine_text = turbine_file(turbine);
  const std::string wind_text = wind_file(wind);
  if (oc.wind_present) sc.files.push_back({sc.names.wind, wind_text});
  if (oc.turbine_present) sc.files.push_back({sc.names.turbine, turbine_text});

  HostCall retry = calm_call(0.0f, 1);
  const FileNames names = sc.names;
  retry.before = [=] {
    note(std::filesystem::exists(names.result) ? "result file present" : "no result file");
    write_file(names.wind, wind_text);
    write_file(names.turbine, turbine_text);
    std::filesystem::create_directory("out");
  };
  sc.calls = {calm_call(0.0f, 1), retry};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_EQ(r.calls[0].IERR, HOST_FAILURE);
  EXPECT_EQ(r.notes, "no result file\n");

  const std::vector<std::string> out = split_lines(r.stdout_text);
  const std::vector<std::string> opening = open_console_lines(sc.names);
  const auto n = static_cast<std::size_t>(oc.lines_before_error);
  ASSERT_GE(out.size(), n + 2);
  // The openings up to the failing one, its own line, then the error line.
  for (std::size_t i = 0; i <= n; ++i) EXPECT_EQ(out[i], opening[i]) << "console line " << i + 1;
  ASSERT_EQ(out[n + 1].rfind(OPEN_ERROR, 0), 0u) << out[n + 1];
  EXPECT_GT(std::stoi(out[n + 1].substr(OPEN_ERROR.size())), 0) << "IOSTAT is positive";
  // The retry opens all three files again and initialises.
  const std::vector<std::string> rest(out.begin() + static_cast<long>(n) + 2, out.end());
  EXPECT_EQ(rest, initialisation_console(sc.names));
  EXPECT_EQ(r.calls[1].IERR, 0);
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpeningFailure,
    ::testing::Values(OpeningCase{"MissingWindFile", false, true, "result.out", 0},
                      OpeningCase{"MissingTurbineFile", true, false, "result.out", 2},
                      OpeningCase{"ResultFileInMissingFolder", true, true, "out/result.out", 4}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.name); });

// A status already set on entry is not cleared: the call fails at its first check.
TEST(StatusOnEntry, FailsTheInitialisingCallAfterTheTurbineInput) {
  TurbineFile turbine;
  Scenario sc = standard_scenario(turbine);
  HostCall c = calm_call(0.0f, 1);
  c.IERR_IN = 3;
  sc.calls = {c};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.calls[0].IERR, HOST_FAILURE);
  EXPECT_EQ(r.stdout_text, joined(concat(open_console_lines(sc.names),
                                         std::vector<std::string>{READ_TURBINE_LINE})));
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine));
  EXPECT_FALSE(r.has_file("fort.98"));
  EXPECT_FALSE(r.has_file("fort.99"));
}

TEST(StatusOnEntry, FailsALaterCallBeforeTheLoadModel) {
  Scenario sc = standard_scenario();
  HostCall bad = calm_call(0.1f);
  bad.IERR_IN = 7;
  sc.calls = {calm_call(0.0f, 1), bad, calm_call(0.2f)};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  ASSERT_EQ(r.calls.size(), 3u);
  EXPECT_EQ(r.calls[0].IERR, 0);
  EXPECT_EQ(r.calls[1].IERR, HOST_FAILURE);
  EXPECT_EQ(r.calls[2].IERR, 0);
  // Neither trace has a line for the failed call.
  const std::vector<std::string> entry = split_lines(r.file("fort.99"));
  ASSERT_EQ(entry.size(), 2u);
  EXPECT_EQ(entry[0], entry_trace_line(0.0f, r.calls[0].FEXT));
  EXPECT_EQ(entry[1], entry_trace_line(0.2f, r.calls[2].FEXT));
  const std::vector<std::string> rotor = split_lines(r.file("fort.98"));
  ASSERT_EQ(rotor.size(), 2u);
  std::array<double, TRACE_FIELDS> fields{};
  ASSERT_TRUE(parse_rotor_trace(rotor[1], fields));
  EXPECT_NEAR(fields[0], 0.2, TRACE_ROUNDING) << "time of the second traced call";
}

TEST(SecondFirstStepCall, PrintsNothingAndLeavesTheResultFile) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = standard_scenario(turbine, wind);
  sc.calls = {calm_call(0.0f, 1), calm_call(0.1f), calm_call(0.0f, 1), calm_call(0.1f)};
  for (HostCall& c : sc.calls) c.bodies[0] = harmonic_motion(c.TSIM, 1);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));
  EXPECT_EQ(r.stderr_text, "");
  EXPECT_EQ(r.file(sc.names.result), turbine_echo(turbine) + wind_echo(wind));
  ReferenceModel model(turbine, wind.time, wind.speed);
  expect_cycle_matches_reference(r, sc.calls, model);
}

} // namespace
} // namespace e2e
