// Whatever the host or the files hand over, a call either fails with -10 and zero loads or
// returns finite loads: never a success status on a load that is not a number.
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <tuple>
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
  GeneratedWindFile g = coherent_generated_wind();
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

// Host values that are not finite (time, time step, density, hub position, the body's velocity,
// attitude, angular velocity and accelerations) fail the call before it changes anything: a
// run with such a call in the middle goes on exactly as the run without it, whether the call
// would have fed the running mean or the notch filter. The console names the first bad value.
struct HostValueCase {
  const char* name;
  std::function<void(HostCall&)> spoil;
  std::function<std::string(const HostCall&)> line; // what the console says of the call
};

std::ostream& operator<<(std::ostream& os, const HostValueCase& c) { return os << c.name; }

enum class Control { averaging, notch };

class NonFiniteHostValue : public ::testing::TestWithParam<std::tuple<HostValueCase, Control>> {};

// The calls are for body 2 of two, so that the line names the entry of the host's array
// behind body 1's block.
constexpr std::int32_t kBody = 2;
constexpr std::int32_t kAccelStart = 1001; // IWORK(718)

BodyMotion& motion(HostCall& c) { return c.bodies[static_cast<std::size_t>(c.IBODY - 1)]; }

std::function<std::string(const HostCall&)> names(std::string entry, float value) {
  return [entry, value](const HostCall& c) {
    return motion_not_finite_line(entry, value, c.IBODY, c.TSIM);
  };
}

std::string host_line(const HostCall& c) { return host_values_line(c.TSIM, c.DTSIM, c.RHO); }

TEST_P(NonFiniteHostValue, FailsTheCallAndLeavesTheFiltersAsIfItHadNeverCome) {
  const HostValueCase& hc = std::get<0>(GetParam());
  const Control control = std::get<1>(GetParam());
  TurbineFile turbine;
  if (control == Control::averaging) {
    turbine.IMETH = 1; // the running mean would carry a bad sample for TMEAN / DTSIM calls
    turbine.TMEAN = 10.0f;
  } else {
    turbine.INOTCH = 1; // the notch filter would carry a bad state for ever
  }
  const SampledWind wind = gusty_wind(101, 0.5);
  Scenario clean = scenario_with(turbine_file(turbine), wind_file(wind));
  clean.accel_start = kAccelStart;
  RunPlan p;
  p.steps = 200;
  p.repeat_every = 0;
  p.bodies = {kBody};
  p.nbodies = 2;
  clean.calls = harmonic_run(p);

  Scenario spoiled = clean;
  HostCall bad = clean.calls[50];
  hc.spoil(bad);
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
  EXPECT_EQ(b.stdout_text, a.stdout_text + hc.line(bad) + "\n");
  // The failed call leaves no trace line; every other line is the clean run's, byte for byte.
  EXPECT_TRUE(b.file("fort.98") == a.file("fort.98"));
  EXPECT_TRUE(b.file("fort.99") == a.file("fort.99"));
}

INSTANTIATE_TEST_SUITE_P(
    Host, NonFiniteHostValue,
    ::testing::
        Combine(
            ::testing::Values(
                HostValueCase{"NaNTime", [](HostCall& c) { c.TSIM = kNaN; }, host_line},
                HostValueCase{"InfiniteTime", [](HostCall& c) { c.TSIM = kInf; }, host_line},
                HostValueCase{"NaNTimeStep", [](HostCall& c) { c.DTSIM = kNaN; }, host_line},
                HostValueCase{"NaNDensity", [](HostCall& c) { c.RHO = kNaN; }, host_line},
                HostValueCase{"InfiniteDensity", [](HostCall& c) { c.RHO = -kInf; }, host_line},
                HostValueCase{
                    "NaNHubHeight", [](HostCall& c) { c.HUBPOS[2] = kNaN; },
                    names("HUBPOS(3)", kNaN)},
                HostValueCase{
                    "InfiniteHubPosition", [](HostCall& c) { c.HUBPOS[0] = kInf; },
                    names("HUBPOS(1)", kInf)},
                HostValueCase{
                    "NaNBodyVelocity", [](HostCall& c) { motion(c).velocity[1] = kNaN; },
                    names("BODYMOT(20)", kNaN)},
                HostValueCase{
                    "InfiniteBodyVelocity", [](HostCall& c) { motion(c).velocity[2] = -kInf; },
                    names("BODYMOT(21)", -kInf)},
                HostValueCase{
                    "NaNInTheAttitude",
                    [](HostCall& c) { motion(c).TRANSF[4] = kNaN; }, names("TRANSF(14)", kNaN)},
                HostValueCase{
                    "InfiniteInTheAttitude", [](HostCall& c) { motion(c).TRANSF[8] = kInf; },
                    names("TRANSF(18)", kInf)},
                HostValueCase{
                    "NaNAngularVelocity", [](HostCall& c) { motion(c).angular_velocity[0] = kNaN; },
                    names("VELLOC(10)", kNaN)},
                HostValueCase{
                    "InfiniteAngularVelocity",
                    [](HostCall& c) { motion(c).angular_velocity[2] = kInf; },
                    names("VELLOC(12)", kInf)},
                // Traced only, but a trace line of NaN is no record of the step.
                HostValueCase{
                    "NaNAcceleration", [](HostCall& c) { motion(c).acceleration[0] = kNaN; },
                    names("RWORK(1007)", kNaN)},
                HostValueCase{
                    "NaNAngularAcceleration",
                    [](HostCall& c) { motion(c).angular_acceleration[2] = kNaN; },
                    names("RWORK(1012)", kNaN)},
                // Only the first bad value is named.
                HostValueCase{
                    "SeveralBadValues",
                    [](HostCall& c) {
                      motion(c).angular_velocity[1] = kNaN;
                      motion(c).TRANSF[0] = kInf;
                    },
                    names("TRANSF(10)", kInf)}),
            ::testing::Values(Control::averaging, Control::notch)),
    [](const ::testing::TestParamInfo<std::tuple<HostValueCase, Control>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Control::averaging ? "Averaging" : "Notch");
    });

// On the very first call the refusal comes before the files are opened: nothing is read or
// written, and the reason is the only console line.
TEST(NonFiniteHostValue, OnTheFirstCallNothingIsOpened) {
  TurbineFile turbine;
  const SampledWind wind = gusty_wind(101, 0.5);
  struct First {
    const char* what;
    std::function<void(HostCall&)> spoil;
    std::function<std::string(const HostCall&)> line;
  };
  const std::vector<First> cases = {
      {"density", [](HostCall& c) { c.RHO = kNaN; }, host_line},
      {"hub position", [](HostCall& c) { c.HUBPOS[1] = kNaN; }, names("HUBPOS(2)", kNaN)},
  };
  for (const First& f : cases) {
    SCOPED_TRACE(f.what);
    Scenario sc = scenario_with(turbine_file(turbine), wind_file(wind));
    HostCall first = calm_call(0.0f, 1);
    f.spoil(first);
    sc.calls = {first, first};
    const RunResult r = run_scenario(sc);
    ASSERT_TRUE(ran_to_completion(r));
    expect_host_contract(r);
    for (const CallRecord& c : r.calls) EXPECT_EQ(c.IERR, HOST_FAILURE);
    EXPECT_EQ(r.stdout_text, f.line(first) + "\n");
    EXPECT_FALSE(r.has_file(sc.names.result));
    EXPECT_FALSE(r.has_file("fort.98"));
  }
}

} // namespace
} // namespace e2e
