// Whatever the host or the files hand over, a call either fails with -10 and zero loads or
// returns finite loads: never a success status on a load that is not a number.
#include <cmath>
#include <functional>
#include <limits>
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

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Console lines after the initialisation's own.
std::vector<std::string> console_after_initialisation(const RunResult& r, const Scenario& sc) {
  std::vector<std::string> lines = split_lines(r.stdout_text);
  const std::vector<std::string> init = initialisation_console(sc.names);
  EXPECT_GE(lines.size(), init.size());
  if (lines.size() < init.size()) return {};
  for (std::size_t i = 0; i < init.size(); ++i) EXPECT_EQ(lines[i], init[i]);
  return {lines.begin() + static_cast<std::ptrdiff_t>(init.size()), lines.end()};
}

std::size_t count_starting_with(const std::vector<std::string>& lines, const std::string& head) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

// Every successful call returned finite loads; the first failure is reported once, naming a
// component that is not finite and the time of that call. Returns the number of failures.
std::size_t expect_failures_instead_of_non_finite_loads(const RunResult& r,
                                                        const std::vector<HostCall>& calls,
                                                        const std::vector<std::string>& console) {
  expect_host_contract(r);
  std::size_t failures = 0;
  std::size_t first_failure = r.calls.size();
  for (std::size_t i = 0; i < r.calls.size(); ++i) {
    if (r.calls[i].IERR != 0) {
      ++failures;
      if (first_failure == r.calls.size()) first_failure = i;
      continue;
    }
    for (int k = 0; k < 6; ++k)
      EXPECT_TRUE(std::isfinite(r.calls[i].FEXT[k])) << "call " << i << " FEXT(" << k + 1 << ")";
  }
  const std::string head = " ERROR : Rotor load is not a finite number;";
  EXPECT_EQ(count_starting_with(console, head), failures > 0 ? 1u : 0u);
  if (failures == 0) return 0;
  const std::regex line(
      " ERROR : Rotor load is not a finite number; the call fails with zero "
      "loads \\(reported once\\): FEXT\\([1-6]\\) = (NaN|-?Infinity) at TSIM = (.*)");
  for (const std::string& l : console) {
    if (l.rfind(head, 0) != 0) continue;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, line)) << l;
    if (m.size() == 3) {
      EXPECT_EQ(m[2].str(), shortest(calls[first_failure].TSIM)) << l;
    }
  }
  return failures;
}

// A forward Euler step beyond 2 ZETAD / OMEGA0 (here 0.1 > 0.0833) makes the notch filter
// grow by about 3 % a step: its output, and with it the thrust, leaves the float range.
TEST(NonFiniteLoads, DivergingNotchFilterIsWarnedAtSetUpAndFailsTheCallsItSpoils) {
  TurbineFile turbine;
  turbine.INOTCH = 1;
  turbine.OMEGA0 = 6.0f;
  turbine.ZETAD = 0.25f;
  turbine.ZETAN = 0.1f;
  turbine.DT_NOTCH = 0.1f;
  const SampledWind wind = gusty_wind(801, 0.5); // 400 s
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  RunPlan p;
  p.steps = 3600;
  p.repeat_every = 0;
  sc.calls = harmonic_run(p);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  const std::vector<std::string> console = console_after_initialisation(r, sc);
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console[0], NOTCH_STEP_WARNING_START +
                            " the filter output will grow without bound: DT_NOTCH = 0.1 limit = " +
                            shortest((2.0f * 0.25f) / 6.0f) + " OMEGA0 = 6 ZETAD = 0.25");
  const std::size_t failures = expect_failures_instead_of_non_finite_loads(r, sc.calls, console);
  EXPECT_GT(failures, 0u) << "the filter should have diverged within the run";
  EXPECT_EQ(r.calls.back().IERR, HOST_FAILURE) << "a diverged filter stays diverged";
}

TEST(NonFiniteLoads, NotchStepWithinTheLimitIsNotWarned) {
  TurbineFile turbine;
  turbine.INOTCH = 1;
  turbine.OMEGA0 = 6.0f;
  turbine.ZETAD = 0.25f;
  turbine.DT_NOTCH = 0.08f;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  RunPlan p;
  p.steps = 400;
  sc.calls = harmonic_run(p);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  EXPECT_EQ(r.stdout_text, joined(initialisation_console(sc.names)));
  for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, 0);
}

// Readable inputs whose products leave the float range: the calls fail instead of handing
// the host infinities or NaN with status 0.
struct HugeCase {
  const char* name;
  std::function<void(TurbineFile&)> turbine;
  std::function<void(SampledWind&)> wind;
};

std::ostream& operator<<(std::ostream& os, const HugeCase& c) { return os << c.name; }

class HugeInput : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeInput, FailsTheCallInsteadOfReturningNonFiniteLoads) {
  const HugeCase& hc = GetParam();
  TurbineFile turbine;
  hc.turbine(turbine);
  SampledWind wind = gusty_wind(101, 0.5);
  hc.wind(wind);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  RunPlan p;
  p.steps = 40;
  sc.calls = harmonic_run(p);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  const std::vector<std::string> console = console_after_initialisation(r, sc);
  EXPECT_GT(expect_failures_instead_of_non_finite_loads(r, sc.calls, console), 0u);
  EXPECT_EQ(r.stderr_text, "");
}

void no_change(TurbineFile&) {}
void same_wind(SampledWind&) {}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HugeInput,
    ::testing::Values(HugeCase{"Radius1e20", [](TurbineFile& t) { t.RADIUS = 1e20f; }, same_wind},
                      HugeCase{"Inertia3e38", [](TurbineFile& t) { t.INERTIA = 3e38f; }, same_wind},
                      HugeCase{"ThrustCoefficient1e38",
                               [](TurbineFile& t) {
                                 for (TableRow& row : t.ct) row.C = 1e38f;
                               },
                               same_wind},
                      HugeCase{"WindSpeed1e38", no_change,
                               [](SampledWind& w) {
                                 w.speed.assign(w.speed.size(), 1e38f);
                                 for (std::size_t i = 0; i < w.lines.size(); ++i)
                                   w.lines[i] = shortest(w.time[i]) + " 0 1e38";
                               }},
                      // OMEGA0 = 1e-40 is positive, so it is accepted; c2 = -2 (ZETAD - ZETAN) /
                      // OMEGA0 is then -infinity and the notch output NaN.
                      HugeCase{"SubnormalNotchFrequency",
                               [](TurbineFile& t) {
                                 t.INOTCH = 1;
                                 t.OMEGA0 = 1e-40f;
                               },
                               same_wind}),
    [](const ::testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

// A turbulence intensity of 1e19 gives spectral densities beyond the float range.
TEST(NonFiniteLoads, HugeTurbulenceIntensityFailsInsteadOfReturningNonFiniteLoads) {
  TurbineFile turbine;
  GeneratedWind g;
  g.TURB = 1e19f;
  Scenario sc = scenario_with(turbine_file(turbine), generated_wind_file(g));
  RunPlan p;
  p.steps = 40;
  sc.calls = harmonic_run(p);
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  for (std::size_t i = 0; i < r.calls.size(); ++i) {
    if (r.calls[i].IERR != 0) continue;
    for (int k = 0; k < 6; ++k)
      EXPECT_TRUE(std::isfinite(r.calls[i].FEXT[k])) << "call " << i << " FEXT(" << k + 1 << ")";
  }
}

// Time, time step and density that are not finite fail the call before it changes anything:
// a run with such a call in the middle continues exactly as the run without it.
struct HostValueCase {
  const char* name;
  float TSIM, DTSIM, RHO; // the values that replace the call's own
  bool tsim, dtsim, rho;  // which of them are replaced
};

std::ostream& operator<<(std::ostream& os, const HostValueCase& c) { return os << c.name; }

class NonFiniteHostValue : public ::testing::TestWithParam<HostValueCase> {};

TEST_P(NonFiniteHostValue, FailsTheCallAndLeavesTheRunningMeanUntouched) {
  const HostValueCase& hc = GetParam();
  TurbineFile turbine;
  turbine.IMETH = 1; // the running mean would carry a NaN sample for TMEAN / DTSIM calls
  turbine.TMEAN = 10.0f;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario clean = scenario_with(turbine_file(turbine), wind_file(wind));
  RunPlan p;
  p.steps = 200;
  p.repeat_every = 0;
  clean.calls = harmonic_run(p);

  Scenario spoiled = clean;
  HostCall bad = clean.calls[50];
  if (hc.tsim) bad.TSIM = hc.TSIM;
  if (hc.dtsim) bad.DTSIM = hc.DTSIM;
  if (hc.rho) bad.RHO = hc.RHO;
  constexpr std::size_t kAt = 51;
  spoiled.calls.insert(spoiled.calls.begin() + kAt, bad);

  const RunResult a = run_scenario(clean);
  const RunResult b = run_scenario(spoiled);
  ASSERT_TRUE(ran_to_completion(a));
  ASSERT_TRUE(ran_to_completion(b));
  expect_host_contract(b);
  ASSERT_EQ(b.calls.size(), a.calls.size() + 1);
  EXPECT_EQ(b.calls[kAt].IERR, HOST_FAILURE);
  for (std::size_t i = 0; i < a.calls.size(); ++i) {
    const CallRecord& x = a.calls[i];
    const CallRecord& y = b.calls[i < kAt ? i : i + 1];
    ASSERT_EQ(y.IERR, x.IERR) << "call " << i;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(y.FEXT[k], x.FEXT[k]) << "call " << i << " k " << k;
  }
  EXPECT_EQ(b.stdout_text, a.stdout_text + host_values_line(bad.TSIM, bad.DTSIM, bad.RHO) + "\n");
  EXPECT_EQ(split_lines(b.file("fort.99")).size(), split_lines(a.file("fort.99")).size());
}

INSTANTIATE_TEST_SUITE_P(
    Host, NonFiniteHostValue,
    ::testing::Values(HostValueCase{"NaNTime", kNaN, 0, 0, true, false, false},
                      HostValueCase{"InfiniteTime", kInf, 0, 0, true, false, false},
                      HostValueCase{"NaNTimeStep", 0, kNaN, 0, false, true, false},
                      HostValueCase{"NaNDensity", 0, 0, kNaN, false, false, true},
                      HostValueCase{"InfiniteDensity", 0, 0, -kInf, false, false, true}),
    [](const ::testing::TestParamInfo<HostValueCase>& info) {
      return std::string(info.param.name);
    });

// On the very first call the refusal comes before the files are opened: nothing is read or
// written, and the reason is the only console line.
TEST(NonFiniteHostValue, OnTheFirstCallNothingIsOpened) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
  HostCall first = calm_call(0.0f, 1);
  first.RHO = kNaN;
  sc.calls = {first, first};
  const RunResult r = run_scenario(sc);
  ASSERT_TRUE(ran_to_completion(r));
  expect_host_contract(r);
  for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, HOST_FAILURE);
  EXPECT_EQ(r.stdout_text, host_values_line(first.TSIM, first.DTSIM, kNaN) + "\n");
  EXPECT_FALSE(r.has_file(sc.names.result));
  EXPECT_FALSE(r.has_file("fort.98"));
}

} // namespace
} // namespace e2e
