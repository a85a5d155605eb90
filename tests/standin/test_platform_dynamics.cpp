// Coupled runs of the stand-in against closed-form results derived here: free decay, energy
// kept over a hundred periods, static equilibrium in steady wind, the rotor's aerodynamic
// damping (positive below rated, negative above it, taken out again by the notch filter) and
// the gyroscopic coupling of pitch and yaw. Each run goes through the built library.

#include "platform_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace keldranor::test;

// Still air: the rotor neither pushes nor spins.
const Rotor STILL_ROTOR{};
const std::string STILL_AIR = "RHO = 1e-6\nMODE = 2\n";
constexpr double STEPS_PER_PERIOD = 50.0;

// Motions in loads.out are single precision; rates in deg/s for angles.
std::vector<double> motion(const CoupledRuns::Run& r, const std::string& name) {
  return r.column(name);
}

struct DecayCase {
  const char* name; // the loads.out column
  int dof;
  double mass, added, period, zeta;
  const char* initial;
};

class PlatformDecay : public CoupledRuns, public ::testing::WithParamInterface<DecayCase> {};

// Each degree of freedom alone, at 50 steps per period, over twelve periods.
TEST_P(PlatformDecay, FreeDecayHasTheSingleDegreePeriodAndDamping) {
  const DecayCase& c = GetParam();
  Platform p;
  p.dof[c.dof] = Dof{c.mass, c.added, c.period, c.zeta};
  p.initial = c.initial;
  const double dt = c.period / STEPS_PER_PERIOD;
  const Run r = run(c.name, p, 8.0, STILL_ROTOR, 12.0 * c.period, dt, STILL_AIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const DecayFit fit = fit_damped_sinusoid(motion(r, c.name), dt);
  // The analytic single-degree values, with the added mass in the inertia.
  const double k = p.dof[c.dof].stiffness(), m = c.mass + c.added;
  const double b = p.dof[c.dof].damping();
  const double zeta = b / (2.0 * std::sqrt(k * m));
  const double damped_period = 2.0 * PI / (std::sqrt(k / m) * std::sqrt(1.0 - zeta * zeta));
  EXPECT_NEAR(fit.period / damped_period, 1.0, 0.005) << fit.period << " s";
  EXPECT_NEAR(fit.zeta / zeta, 1.0, 0.01) << fit.zeta;
}

INSTANTIATE_TEST_SUITE_P(
    SurgeHeavePitch, PlatformDecay,
    ::testing::Values(DecayCase{"Surge", 0, 1.3e7, 6.5e6, 107.0, 0.05, "3 0 0 0 0 0"},
                      DecayCase{"Heave", 2, 1.3e7, 1.5e7, 17.3, 0.02, "0 0 1.5 0 0 0"},
                      DecayCase{"Pitch", 4, 1.4e10, 7.2e9, 26.8, 0.1, "0 0 0 0 4 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Trapezoidal Newmark keeps the energy of an undamped oscillator: the amplitude
// sqrt(x^2 + (v/w)^2) of the last period is that of the first within 0.5 %.
TEST_F(CoupledRuns, UndampedHeaveKeepsItsAmplitudeOverAHundredPeriods) {
  Platform p;
  p.dof[2] = Dof{1.3e7, 1.5e7, 17.3, 0.0};
  p.initial = "0 0 2 0 0 0";
  const double dt = 17.3 / STEPS_PER_PERIOD;
  const Run r = run("heave", p, 8.0, STILL_ROTOR, 100.0 * 17.3 + dt, dt, STILL_AIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> x = motion(r, "Heave"), v = motion(r, "HeaveVel");
  ASSERT_GE(x.size(), std::size_t(100 * STEPS_PER_PERIOD));
  const double w = 2.0 * PI / 17.3;
  const auto mean_amplitude = [&](std::size_t from) {
    double s = 0.0;
    for (std::size_t k = from; k < from + std::size_t(STEPS_PER_PERIOD); ++k) {
      s += std::sqrt(x[k] * x[k] + v[k] * v[k] / (w * w));
    }
    return s / STEPS_PER_PERIOD;
  };
  const double first = mean_amplitude(0);
  const double last = mean_amplitude(x.size() - std::size_t(STEPS_PER_PERIOD));
  EXPECT_NEAR(first, 2.0, 0.01);
  EXPECT_NEAR(last / first, 1.0, 0.005) << first << " m, then " << last << " m";
  // A count of zero crossings over the run: one hundred periods, not fewer or more.
  int crossings = 0;
  for (std::size_t k = 1; k < x.size(); ++k) crossings += (x[k - 1] < 0.0) != (x[k] < 0.0);
  EXPECT_EQ(crossings, 200);
}

// The thrust of the pitched rotor, F_T = K Ct(U cos theta) (U cos theta)^2, from the table.
double thrust(const ThrustTable& table, double u, double theta) {
  const double ua = u * std::cos(theta);
  double ct = 0.0, slope = 0.0;
  table.at(ua, ct, slope);
  return rotor_constant(1.225) * ct * ua * ua;
}

// In steady wind above rated, where the thrust depends on the pitch through U cos(theta), the
// platform settles at C x = F(x): surge F_T cos(theta) / C11, heave -F_T sin(theta) / C33,
// pitch z F_T / C55 (the thrust's moment about the origin).
TEST_F(CoupledRuns, SteadyWindSettlesAtTheStaticEquilibrium) {
  Platform p;
  p.dof[0] = Dof{2e7, 0.0, 60.0, 0.4};
  p.dof[2] = Dof{1.3e7, 1.5e7, 17.3, 0.4};
  p.dof[4] = Dof{1.4e10, 7.2e9, 40.0, 0.4};
  const double u = 12.5;
  const Run r = run("static", p, u, Rotor{}, 600.0, 0.1, "MODE = 2\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const ThrustTable table = bundled_thrust_table();
  double theta = 0.0;
  for (int i = 0; i < 100; ++i) theta = 90.0 * thrust(table, u, theta) / p.dof[4].stiffness();
  const double f = thrust(table, u, theta);
  const double expected[3] = {f * std::cos(theta) / p.dof[0].stiffness(),
                              -f * std::sin(theta) / p.dof[2].stiffness(), theta * 180.0 / PI};
  const char* names[3] = {"Surge", "Heave", "Pitch"};
  for (int i = 0; i < 3; ++i) {
    const std::vector<double> x = motion(r, names[i]);
    ASSERT_GT(x.size(), 1000u);
    double mean = 0.0;
    for (std::size_t k = x.size() - 1000; k < x.size(); ++k) mean += x[k] / 1000.0;
    EXPECT_NEAR(mean / expected[i], 1.0, 0.01) << names[i] << ": " << mean;
  }
}

// dF/du = K (2 Ct U + Ct' U^2) of the thrust table's segment that holds U.
double thrust_slope(double u) {
  double ct = 0.0, slope = 0.0;
  bundled_thrust_table().at(u, ct, slope);
  return rotor_constant(1.225) * (2.0 * ct * u + slope * u * u);
}

// Below rated the rotor damps the surge: with U_c the wind relative to the moving hub, the
// decay rate sigma = -b / 2m grows by dF/du / 2m (96.5 kN/(m/s) at 8 m/s).
TEST_F(CoupledRuns, RotorBelowRatedAddsTheThrustSlopeAsSurgeDamping) {
  Platform p;
  p.dof[0] = Dof{1e7, 2e6, 50.0, 0.03};
  p.dof[4] = Dof{1e10, 0.0, 2.0, 0.1}; // stiff: the hub moves with the surge alone
  p.initial = "-2 0 0 0 0 0";
  const double u = 8.0, dt = 0.1;
  const Run still = run("still", p, u, STILL_ROTOR, 600.0, dt, STILL_AIR);
  const Run wind = run("wind", p, u, Rotor{}, 600.0, dt, "MODE = 2\n");
  ASSERT_EQ(still.status, 0) << still.out << still.err;
  ASSERT_EQ(wind.status, 0) << wind.out << wind.err;
  const double m = 1.2e7;
  const double extra = -2.0 * m *
                       (fit_damped_sinusoid(motion(wind, "Surge"), dt).sigma -
                        fit_damped_sinusoid(motion(still, "Surge"), dt).sigma);
  EXPECT_NEAR(thrust_slope(u), 96.5e3, 0.1e3);
  EXPECT_NEAR(extra / thrust_slope(u), 1.0, 0.05) << extra << " N/(m/s)";
  // U_ax stayed within the flat segment of the table, 7 to 11 m/s.
  const std::vector<double> uax = wind.column("U_ax");
  EXPECT_GT(*std::min_element(uax.begin(), uax.end()), 7.0);
  EXPECT_LT(*std::max_element(uax.begin(), uax.end()), 11.0);
}

// Above rated, where Ct'/Ct < -2/U, the thrust falls as the hub moves downwind: the rotor
// takes zeta_still + dF/du z^2 / c_crit off the pitch damping. With the notch at the pitch
// frequency on the controller's wind, the damping comes back to about its still-air value.
TEST_F(CoupledRuns, RotorAboveRatedUndampsPitchAndTheNotchGivesTheDampingBack) {
  const double u = 13.5, dt = 0.1, zn = 0.1, zd = 1.0;
  double ct = 0.0, slope = 0.0;
  bundled_thrust_table().at(u, ct, slope);
  ASSERT_LT(slope / ct, -2.0 / u);
  Platform p;
  p.dof[0] = Dof{5e7, 0.0, 100.0, 0.5}; // B11 well above |dF/du|: surge stays stable
  p.dof[2] = Dof{1.3e7, 1.5e7, 17.3, 0.1};
  p.dof[4] = Dof{3.2e10, 0.8e10, 25.0, 0.06};
  const Dof& pitch = p.dof[4];
  const double inertia = 4e10, c_crit = 2.0 * std::sqrt(pitch.stiffness() * inertia);
  const double contribution = thrust_slope(u) * 90.0 * 90.0 / c_crit;
  const double w0 = 2.0 * PI / 25.0;
  // Started 0.4 degrees below the equilibrium, with the surge at its own: U_ax keeps to the
  // table's segment from 13 to 14 m/s.
  const ThrustTable table = bundled_thrust_table();
  double theta = 0.0;
  for (int i = 0; i < 100; ++i) theta = 90.0 * thrust(table, u, theta) / pitch.stiffness();
  const double surge = thrust(table, u, theta) * std::cos(theta) / p.dof[0].stiffness();
  p.initial = std::to_string(surge) + " 0 0 0 " + std::to_string(theta * 180.0 / PI - 0.4) + " 0";

  Rotor notch;
  notch.inotch = 1;
  notch.omega0 = w0;
  notch.zetan = zn;
  notch.zetad = zd;
  notch.dt_notch = dt;
  const double duration = 12.0 * 25.0;
  const Run still = run("still", p, u, STILL_ROTOR, duration, dt, STILL_AIR);
  const Run mode2 = run("mode2", p, u, Rotor{}, duration, dt, "MODE = 2\n");
  const Run mode3 = run("notch", p, u, notch, duration, dt, "MODE = 3\n");
  for (const Run* r : {&still, &mode2, &mode3}) ASSERT_EQ(r->status, 0) << r->out << r->err;
  const double z_still = fit_damped_sinusoid(motion(still, "Pitch"), dt).zeta;
  const double z_mode2 = fit_damped_sinusoid(motion(mode2, "Pitch"), dt).zeta;
  const double z_notch = fit_damped_sinusoid(motion(mode3, "Pitch"), dt).zeta;
  const double tolerance = 0.1 * std::fabs(contribution);
  EXPECT_LT(contribution, -0.01);
  EXPECT_NEAR(z_still, 0.06, 0.0006);
  EXPECT_NEAR(z_mode2 - z_still, contribution, tolerance) << z_mode2 << " against " << z_still;
  EXPECT_NEAR(z_notch, z_still + zn / zd * contribution, tolerance) << z_notch;
  EXPECT_LT(z_notch, z_still + tolerance) << "the notch gives no more than the still-air damping";
  for (const Run* r : {&mode2, &mode3}) {
    const std::vector<double> uc = r->column("U_c");
    EXPECT_GT(*std::min_element(uc.begin(), uc.end()), 13.0);
    EXPECT_LT(*std::max_element(uc.begin(), uc.end()), 14.0);
  }
}

// exp(A t) x0 of the pitch-yaw system
//   I5 theta'' + B5 theta' + C5 theta = +-H psi',   I6 psi'' + B6 psi' + C6 psi = -+H theta'
// (the upper signs for the moment +omega x H as returned, the lower for its reaction), sampled
// every h: the step matrix exp(A h) by its Taylor series, to double precision.
std::vector<double> gyroscopic_yaw(const Dof& p5, const Dof& p6, double h_rotor, double sign,
                                   double theta0, double h, std::size_t n) {
  const double i5 = p5.mass + p5.added, i6 = p6.mass + p6.added;
  const double a[4][4] = {{0, 0, 1, 0},
                          {0, 0, 0, 1},
                          {-p5.stiffness() / i5, 0, -p5.damping() / i5, sign * h_rotor / i5},
                          {0, -p6.stiffness() / i6, -sign * h_rotor / i6, -p6.damping() / i6}};
  double e[4][4] = {}, term[4][4] = {};
  for (int i = 0; i < 4; ++i) e[i][i] = term[i][i] = 1.0;
  for (int k = 1; k < 30; ++k) {
    double next[4][4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int l = 0; l < 4; ++l) next[i][j] += term[i][l] * a[l][j] * h / double(k);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) e[i][j] += (term[i][j] = next[i][j]);
  }
  std::vector<double> yaw;
  double x[4] = {theta0, 0, 0, 0};
  for (std::size_t k = 0; k < n; ++k) {
    yaw.push_back(x[1]);
    double y[4] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) y[i] += e[i][j] * x[j];
    for (int i = 0; i < 4; ++i) x[i] = y[i];
  }
  return yaw;
}

struct GyroCase {
  const char* choice;
  double sign; // of the moment on the body: +omega x H as returned, -omega x H the reaction
};

class PlatformGyroscopic : public CoupledRuns, public ::testing::WithParamInterface<GyroCase> {};

// A pitch decay with the rotor spinning drives the yaw through the angular momentum H.
TEST_P(PlatformGyroscopic, PitchDecayDrivesTheYawOfTheGyroscopicPair) {
  const GyroCase& c = GetParam();
  Platform p;
  p.dof[4] = Dof{1.4e10, 7.2e9, 26.8, 0.05};
  p.dof[5] = Dof{1.2e10, 0.0, 60.0, 0.05};
  p.initial = "0 0 0 0 2 0";
  p.extra = std::string("GYROSCOPIC = ") + c.choice + "\n";
  Rotor spinning;
  spinning.rpm = 12.1;
  const double dt = 0.1;
  const Run r = run(c.choice, p, 8.0, spinning, 300.0, dt, "RHO = 1e-6\nMODE = 2\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const double h_rotor = 12.1 * 2.0 * PI / 60.0 * 3.9e7;
  const std::vector<double> yaw = motion(r, "Yaw");
  const std::vector<double> expected =
      gyroscopic_yaw(p.dof[4], p.dof[5], h_rotor, c.sign, 2.0, dt, yaw.size());
  double amplitude = 0.0, error = 0.0;
  for (std::size_t k = 0; k < yaw.size(); ++k) {
    amplitude = std::max(amplitude, std::fabs(expected[k]));
    error = std::max(error, std::fabs(yaw[k] - expected[k]));
  }
  EXPECT_GT(amplitude, 0.01) << "degrees of yaw";
  EXPECT_LT(error, 0.02 * amplitude) << "largest yaw error " << error << " deg of " << amplitude;
}

INSTANTIATE_TEST_SUITE_P(BothChoices, PlatformGyroscopic,
                         ::testing::Values(GyroCase{"as_returned", 1.0},
                                           GyroCase{"reaction", -1.0}),
                         [](const auto& info) { return std::string(info.param.choice); });

struct ForceCase {
  const char* name;
  const char* platform_lines; // FORCE and WAVE_FORCE of the platform file
  const char* case_lines;     // WAVE_FORCE of the case file
  double heave, pitch;        // the force (N) and moment (N m) that hold the platform
};

class PlatformForce : public CoupledRuns, public ::testing::WithParamInterface<ForceCase> {};

// A constant force, a wave force of the platform file and one of the case file that replaces
// it each hold the platform at C x = F.
TEST_P(PlatformForce, ConstantAndWaveForcesHoldThePlatformAtTheirStaticOffset) {
  const ForceCase& c = GetParam();
  std::filesystem::create_directories(root_ / c.name);
  keldranor::test_support::write_file(
      root_ / c.name / "waves.csv",
      "time FX FY FZ MX MY MZ\n0 0 0 2e6 0 0 0\n1000 0 0 2e6 0 0 0\n");
  keldranor::test_support::write_file(
      root_ / c.name / "other.csv",
      "time FX FY FZ MX MY MZ\n0 0 0 0 0 5e7 0\n1000 0 0 0 0 5e7 0\n");
  Platform p;
  p.dof[2] = Dof{1.3e7, 1.5e7, 17.3, 0.5};
  p.dof[4] = Dof{1.4e10, 7.2e9, 26.8, 0.5};
  p.extra = c.platform_lines;
  const Run r = run(c.name, p, 8.0, STILL_ROTOR, 300.0, 0.1, STILL_AIR + c.case_lines);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<double> heave = r.column("Heave"), pitch = r.column("Pitch");
  ASSERT_FALSE(heave.empty());
  // Within 0.1 %, or 1e-4 deg where the still-air rotor's few newtons are all there is.
  const double heave_offset = c.heave / p.dof[2].stiffness();
  const double pitch_offset = c.pitch / p.dof[4].stiffness() * 180.0 / PI;
  EXPECT_NEAR(heave.back(), heave_offset, 1e-3 * std::fabs(heave_offset) + 1e-6);
  EXPECT_NEAR(pitch.back(), pitch_offset, 1e-3 * std::fabs(pitch_offset) + 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlatformForce,
    ::testing::Values(ForceCase{"constant", "FORCE = 0 0 -1e6 0 3e7 0\n", "", -1e6, 3e7},
                      ForceCase{"platform_waves", "WAVE_FORCE = waves.csv\n", "", 2e6, 0.0},
                      ForceCase{"case_waves", "WAVE_FORCE = waves.csv\nFORCE = 0 0 -1e6 0 0 0\n",
                                "WAVE_FORCE = other.csv\n", -1e6, 5e7}),
    [](const auto& info) { return std::string(info.param.name); });

// The outputs of a coupled run: loads.csv's motion columns beside loads.out's motions, rates
// that are the motions' derivatives, and the summary's statistics and natural periods.
TEST_F(CoupledRuns, OutputsCarryTheMotionsTheirRatesAndTheModes) {
  Platform p;
  p.dof[0] = Dof{1.3e7, 6.5e6, 107.0, 0.05};
  p.dof[4] = Dof{1.4e10, 7.2e9, 26.8, 0.05};
  p.initial = "3 0 0 0 2 0";
  const double dt = 0.1;
  const Run r = run("outputs", p, 8.0, STILL_ROTOR, 200.0, dt, STILL_AIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string csv = keldranor::test_support::read_file(r.dir / "loads.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
            "time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR,"
            "surge [m],sway [m],heave [m],roll [deg],pitch [deg],yaw [deg]\n");
  // Row 101 (t = 10 s) of loads.csv holds the motions of loads.out's row 101.
  std::size_t at = 0;
  for (int i = 0; i < 101; ++i) at = csv.find('\n', at) + 1;
  std::vector<double> fields;
  std::stringstream row(csv.substr(at, csv.find('\n', at) - at));
  for (std::string f; std::getline(row, f, ',');) fields.push_back(std::stod(f));
  const std::vector<double> surge = r.column("Surge"), pitch = r.column("Pitch");
  ASSERT_EQ(fields.size(), 15u);
  EXPECT_EQ(fields[0], 10.0);
  EXPECT_EQ(fields[9], surge[100]);
  EXPECT_EQ(fields[13], pitch[100]);
  // Central differences of the motions against the rates, in the rates' units.
  const std::vector<double> surge_rate = r.column("SurgeVel"), pitch_rate = r.column("PitchVel");
  ASSERT_EQ(surge_rate.size(), surge.size());
  for (std::size_t k = 1; k + 1 < surge.size(); k += 97) {
    EXPECT_NEAR((surge[k + 1] - surge[k - 1]) / (2 * dt), surge_rate[k], 2e-3) << k;
    EXPECT_NEAR((pitch[k + 1] - pitch[k - 1]) / (2 * dt), pitch_rate[k], 2e-2) << k;
  }
  const std::string summary = keldranor::test_support::read_file(r.dir / "summary.json");
  double max_pitch = 0.0;
  for (double x : pitch) max_pitch = std::max(max_pitch, x);
  char pitch_max[64];
  std::snprintf(pitch_max, sizeof pitch_max, "\"max\": %.17g}", max_pitch);
  EXPECT_NE(summary.find(pitch_max), std::string::npos) << pitch_max << "\n" << summary;
  char period[64];
  std::snprintf(period, sizeof period, "{\"kind\": \"oscillating\", \"period\": %.6g, ",
                2.0 * PI * std::sqrt((1.3e7 + 6.5e6) / p.dof[0].stiffness()));
  EXPECT_NE(summary.find(period), std::string::npos) << period << "\n" << summary;
}

struct StopCase {
  const char* name;
  const char* extra;   // platform file lines
  double pitch_period; // negative: a negative pitch stiffness of that time scale
  const char* reason;  // what stderr and summary.json say
};

class PlatformStop : public CoupledRuns, public ::testing::WithParamInterface<StopCase> {};

// A platform that leaves the linear model stops the run with status 5, the reason on the
// console and in summary.json, and every output whole up to the last step that ran.
TEST_P(PlatformStop, RunStopsWithItsOwnStatusAndWholeOutputs) {
  const StopCase& c = GetParam();
  Platform p;
  // A negative C55 makes the pitch grow as e^(t/5): from 1 degree to 30 in about 17 s.
  p.dof[4] = Dof{1e10, 0.0, c.pitch_period, 0.0};
  p.initial = "0 0 0 0 1 0";
  p.extra = c.extra;
  const Run r = run(c.name, p, 8.0, STILL_ROTOR, 100.0, 0.1, STILL_AIR);
  EXPECT_EQ(r.status, 5) << r.out << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  const std::string summary = keldranor::test_support::read_file(r.dir / "summary.json");
  EXPECT_NE(summary.find("\"stop_reason\": \"the platform's"), std::string::npos) << summary;
  EXPECT_NE(summary.find(c.reason), std::string::npos) << summary;
  EXPECT_NE(summary.find("\"exit_status\": 5"), std::string::npos);
  const std::size_t steps = r.table.rows.size();
  EXPECT_GT(steps, 0u);
  EXPECT_LT(steps, 1000u) << "the run went on to its end";
  EXPECT_NE(summary.find("\"steps\": " + std::to_string(steps) + ","), std::string::npos);
  for (double x : r.column("Pitch")) EXPECT_LT(std::fabs(x), 30.0);
  const std::string csv = keldranor::test_support::read_file(r.dir / "loads.csv");
  EXPECT_EQ(std::size_t(std::count(csv.begin(), csv.end(), '\n')), steps + 1);
  const std::string trace = keldranor::test_support::read_file(r.dir / "fort.98");
  EXPECT_EQ(std::size_t(std::count(trace.begin(), trace.end(), '\n')), steps);
}

INSTANTIATE_TEST_SUITE_P(Limits, PlatformStop,
                         ::testing::Values(StopCase{"angle", "", -31.4, "pitch reached 30."},
                                           StopCase{"overflow",
                                                    "QUADRATIC_DAMPING = 1e300 0 0 0 0 0\n"
                                                    "INITIAL_VELOCITY = 1e10 0 0 0 0 0\n",
                                                    30.0,
                                                    "surge is not a finite number at t = 0.100 s"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
