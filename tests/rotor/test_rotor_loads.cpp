// Rotor thrust and gyroscopic moment per host call, against the loads worked out in double
// precision from the rigid-body motion, the wind and the rotor tables; and the channel-98
// trace line, field by field.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "rotor/notch_filter.hpp"
#include "rotor/rotor_loads.hpp"
#include "rotor/running_mean.hpp"
#include "rotor/rotor_reference.hpp"

namespace keldranor::rotor_test {
namespace {

// Written into load arrays before calls that are expected to fail, then compared exactly. The
// value is a whole number a float holds exactly, so a load the routine did write would show up as
// a mismatch.
constexpr float kUntouched = -4321.0f;
constexpr double kDeg = std::numbers::pi / 180.0;

// The run mode and the two control switches that together choose which wind speed drives the
// thrust. Brace lists fill the members in this order, so {4, 1, 0} is run mode 4 with averaging on
// and the notch off.
struct ModeCase {
  std::int32_t MODE, IMETH, INOTCH;
};

// ---------------------------------------------------------------------------------------
// Direct wind (run mode 2): the relative wind along the rotor axis drives the thrust.

struct DirectCase {
  // Labels the case in failure messages, which otherwise show only numbers.
  const char* what;
  float winddir, U;
  Vec v_g, omega_b, hub;
  double U_ax; // worked by hand
};

// Runs on the RotorLoadsTest fixture, which supplies call(), trace_lines() and the filter state
// notch_, with one hand-worked DirectCase per instance.
class DirectWind : public RotorLoadsTest, public ::testing::WithParamInterface<DirectCase> {};

// The double-precision reference is first checked against the hand-worked axial wind, and only
// then are the loads compared. A mistake shared by the routine and the reference would therefore
// still be caught at the hand value.
TEST_P(DirectWind, ThrustFollowsTheAxialRelativeWindAndTheMomentTheBodyRates) {
  const DirectCase& d = GetParam();
  RotorCall c = base_rotor_call();
  c.rotor.WINDDIR = d.winddir;
  c.rotor.UCUR = d.U;
  // The inputs are narrowed to float before kinematics(c) reads them, so the reference works from
  // the same rounded numbers as the routine and the tolerances need not cover the conversion.
  for (int i = 0; i < 3; ++i) {
    c.v_g()[i] = float(d.v_g[i]);
    c.omega_b()[i] = float(d.omega_b[i]);
    c.HUBPOS[i] = float(d.hub[i]);
  }
  const Kinematics k = kinematics(c);
  ASSERT_NEAR(k.U_ax, d.U_ax, 1e-6) << "the reference disagrees with the hand value";

  HostLoads LOADS = call(c);
  // The loads are worked out at the hand value d.U_ax, not at k.U_ax. The speed tolerance grows
  // with speed_scale, because cancelling a large hub speed against the wind leaves an error
  // relative to the larger terms.
  const Loads L = loads_at(c, k, d.U_ax, kSpeedRelTol * k.speed_scale);
  expect_loads(LOADS, L, d.what);
  // The hand values again, in the form a user checks them.
  const double H = double(c.rotor.RPM) * 2.0 * std::numbers::pi / 60.0 * double(c.rotor.INERTIA);
  // The gyroscopic moment is the body rate crossed with the spin momentum H along x: (0, 0, w) x
  // (H, 0, 0) = (0, w H, 0), and (0, w, 0) x (H, 0, 0) = (0, 0, -w H). That gives the plus sign
  // here and the minus sign for the pitch rate.
  EXPECT_NEAR(LOADS[4], d.omega_b[2] * H, L.moment_tol) << d.what << ": yaw rate pitches";
  EXPECT_NEAR(LOADS[5], -d.omega_b[1] * H, L.moment_tol) << d.what << ": pitch rate yaws";
  // A cross product has no component along either factor, so with the spin axis on x the first
  // moment component is expected to be exactly zero, without a tolerance.
  EXPECT_EQ(LOADS[3], 0.0f) << d.what << ": no moment about the rotor axis";

  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 1u);
  // No notch path: the stored notch wind and the filter output stay zero.
  expect_fields(lines[0], expected_fields(c, k, L, d.U_ax, 0, 0, kSpeedRelTol * k.speed_scale),
                d.what);
}

// The hub velocity is the body velocity plus the rate crossed with the hub position. A pitch rate
// of 0.1 with the hub 100 above gives 0.1 * 100 = 10 along x, so a wind of 10 leaves 0 and a wind
// of 12 leaves 2. Roll 0.05 and yaw 0.02 with the hub 5 ahead give (0, 0.1, 0), which is sideways
// and leaves the axial wind at 10. Wind from 180 degrees would be -10 and is expected as 0 because
// of the clamp.
INSTANTIATE_TEST_SUITE_P(
    Body, DirectWind,
    ::testing::Values(
        DirectCase{"at rest, wind along x", 0, 10, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 10},
        DirectCase{"at rest, wind from behind", 180, 10, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0},
        DirectCase{"at rest, oblique wind",
                   30,
                   10,
                   {0, 0, 0},
                   {0, 0, 0},
                   {0, 0, 0},
                   10 * std::cos(30 * kDeg)},
        DirectCase{"moving downwind", 0, 10, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, 8},
        DirectCase{"moving upwind and sideways", 0, 10, {-1.5, 3, 0.5}, {0, 0, 0}, {0, 0, 0}, 11.5},
        DirectCase{"yaw rate, hub at the origin", 0, 10, {0, 0, 0}, {0, 0, 0.1}, {0, 0, 0}, 10},
        DirectCase{"pitch rate, hub at the origin", 0, 10, {0, 0, 0}, {0, 0.1, 0}, {0, 0, 0}, 10},
        DirectCase{"pitch rate, hub 100 above: the hub runs with the wind",
                   0,
                   10,
                   {0, 0, 0},
                   {0, 0.1, 0},
                   {0, 0, 100},
                   0},
        DirectCase{"pitch rate, hub 100 above, stronger wind",
                   0,
                   12,
                   {0, 0, 0},
                   {0, 0.1, 0},
                   {0, 0, 100},
                   2},
        DirectCase{
            "roll and yaw with the hub ahead", 0, 10, {0, 0, 0}, {0.05, 0, 0.02}, {5, 0, 0}, 10}));

TEST_F(RotorLoadsTest, RestingBodyGivesTheTableThrustAtTheWindSpeed) {
  RotorCall c = base_rotor_call();
  HostLoads LOADS = call(c);
  // K = rho pi R^2 / 2, Ct(10) = 0.85 + 5 (0.5 - 0.85) / 10 = 0.675.
  const double K = 0.5 * 1.225 * std::numbers::pi * 60.0 * 60.0;
  // Thrust is K Ct U^2 with U^2 = 100. K is about 6927, so F comes to about 4.68e5.
  const double F = K * 0.675 * 100.0;
  EXPECT_NEAR(LOADS[0], F, kLoadRelTol * 4.0 * F);
  // With the axis along x and no body rates, the side forces and the moments have nothing to arise
  // from, so they are compared with zero exactly.
  for (int i = 1; i < 6; ++i) EXPECT_EQ(LOADS[i], 0.0f) << "component " << i + 1;
}

TEST_F(RotorLoadsTest, WindFromBehindGivesExactlyNoThrust) {
  RotorCall c = base_rotor_call();
  c.rotor.WINDDIR = 180.0f;
  HostLoads LOADS = call(c);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(LOADS[i], 0.0f) << "component " << i + 1;
}

// Wind from behind the rotor draws no thrust on any path: the axial speeds are clamped at
// zero before they are used or averaged.
TEST_F(RotorLoadsTest, WindFromBehindGivesNoThrustOnAnyPath) {
  // One entry per way the controller speed can be formed: direct in run mode 2, then direct and
  // notched in mode 3, then the averages of the direct and the notched wind in mode 4.
  const ModeCase paths[] = {{2, 0, 0}, {3, 0, 0}, {3, 0, 1}, {4, 1, 0}, {4, 1, 1}};
  for (const ModeCase& m : paths) {
    SCOPED_TRACE("MODE " + std::to_string(m.MODE) + ", IMETH " + std::to_string(m.IMETH) +
                 ", INOTCH " + std::to_string(m.INOTCH));
    // Clears what the previous path left behind, since the controller speed outlives a call.
    // Without this a path could be judged on the speed or the samples of the one before it.
    keldranor::testing::rotor_loads_reset();
    RotorCall c = base_rotor_call();
    c.rotor.WINDDIR = 180.0f;
    c.MODE = m.MODE;
    c.control.IMETH = m.IMETH;
    c.control.INOTCH = m.INOTCH;
    // Asks for the averaging buffer to be emptied, so on the averaged paths the mean is made of
    // this one clamped sample.
    c.IFIRST = 1;
    start_notch(c);
    HostLoads LOADS = call(c);
    // Only the forces are the subject here. The clamp acts on wind speeds, and the moment does not
    // depend on them.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LOADS[i], 0.0f) << "force " << i + 1;
  }
}

// The axis is pitched by 6 degrees in the x-z plane, so wind along x has the axial part 10 cos 6 =
// 9.945, and the thrust must split into x and z parts by the same cosine and sine.
TEST_F(RotorLoadsTest, TiltedAxisThrustsAlongTheAxis) {
  const double beta = 6.0 * kDeg;
  RotorCall c = base_rotor_call();
  c.rotor.XAXIS[0] = float(std::cos(beta));
  c.rotor.XAXIS[2] = float(std::sin(beta));
  c.omega_b()[2] = 0.1f;
  HostLoads LOADS = call(c);
  const Kinematics k = kinematics(c);
  const double U_ax = 10.0 * std::cos(beta);
  ASSERT_NEAR(k.U_ax, U_ax, 1e-6);
  const Loads L = loads_at(c, k, U_ax, kSpeedRelTol * k.speed_scale);
  expect_loads(LOADS, L, "tilted axis");
  EXPECT_NEAR(LOADS[0], L.F_T * std::cos(beta), L.force_tol);
  EXPECT_NEAR(LOADS[2], L.F_T * std::sin(beta), L.force_tol);
  // Yaw rate about body z across a tilted spin axis: (0, 0, w) x H (cos b, 0, sin b).
  EXPECT_NEAR(LOADS[4], 0.1 * k.H * std::cos(beta), L.moment_tol);
  EXPECT_NEAR(LOADS[3], 0.0, L.moment_tol);
  EXPECT_NEAR(LOADS[5], 0.0, L.moment_tol);
}

// Three bodies in the host's arrays, each with its own attitude and motion; entries the
// routine must not read hold NaN.
TEST_F(RotorLoadsTest, EachBodyBlockGivesTheLoadsOfItsOwnAttitudeAndMotion) {
  constexpr int kBodies = 3;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The strides per body are 12, 9, 6 and 6 floats. Within a block the velocity sits at offset 6
  // of BODYMOT and the rates at offset 3 of VELLOC. These offsets must match what c.v_g() and
  // c.omega_b() stand for in a single-body call.
  float BODYMOT[12 * kBodies], TRANSF[9 * kBodies], VELLOC[6 * kBodies], ACCEL[6 * kBodies];
  // NaN spreads through arithmetic, so a load that used a wrong offset or a neighbouring block's
  // unused entry would turn into NaN and fail its comparison. TRANSF and ACCEL need no such fill
  // because the loop below writes their entries in full.
  std::fill(std::begin(BODYMOT), std::end(BODYMOT), nan);
  std::fill(std::begin(VELLOC), std::end(VELLOC), nan);
  const double attitude[kBodies][3] = {{4, -3, 20}, {-10, 7, 135}, {25, 15, -80}};
  const float velocity[kBodies][3] = {
      {1.0f, -0.5f, 0.2f}, {-2.0f, 1.0f, 0.0f}, {0.3f, 0.3f, -0.4f}};
  const float rates[kBodies][3] = {
      {0.01f, -0.03f, 0.02f}, {-0.05f, 0.02f, 0.0f}, {0.0f, 0.04f, -0.01f}};
  for (int b = 0; b < kBodies; ++b) {
    // Angles are given in degrees in the table and converted here; each body's nine matrix entries
    // go to its own block.
    rotation(attitude[b][0] * kDeg, attitude[b][1] * kDeg, attitude[b][2] * kDeg, TRANSF + 9 * b);
    for (int i = 0; i < 3; ++i) {
      BODYMOT[12 * b + 6 + i] = velocity[b][i];
      VELLOC[6 * b + 3 + i] = rates[b][i];
      ACCEL[6 * b + i] = 0.1f * float(i + b);
      ACCEL[6 * b + 3 + i] = -0.01f * float(i + 1);
    }
  }
  RotorCall c = base_rotor_call();
  c.rotor.XAXIS[0] = 0.95f;
  c.rotor.XAXIS[1] = -0.2f;
  c.rotor.XAXIS[2] = 0.1f;
  c.HUBPOS[0] = 3.0f;
  c.HUBPOS[1] = -1.0f;
  c.HUBPOS[2] = 90.0f;
  for (int b = 0; b < kBodies; ++b) {
    SCOPED_TRACE("body " + std::to_string(b + 1));
    // The wind blows roughly along the rotor axis as the body's heading turns it.
    c.rotor.WINDDIR = float(attitude[b][2] - 5.0);
    // The reference sees the same block as an ordinary call.
    std::memcpy(c.BODYMOT, BODYMOT + 12 * b, sizeof c.BODYMOT);
    std::memcpy(c.TRANSF, TRANSF + 9 * b, sizeof c.TRANSF);
    std::memcpy(c.VELLOC, VELLOC + 6 * b, sizeof c.VELLOC);
    std::memcpy(c.ACCEL, ACCEL + 6 * b, sizeof c.ACCEL);
    float LOADS[6];
    std::int32_t status = 0;
    // The pointers lead into the middle of the host arrays, as they would for the second or third
    // body, while the reference works from the copies held in c. Agreement shows that the routine
    // reads relative to the pointers it is given.
    ROTOR_LOADS(LOADS, c.HUBPOS, BODYMOT + 12 * b, TRANSF + 9 * b, c.RHO, c.TSIM, c.DTSIM, c.CT,
                c.CP, c.IFIRST, c.MODE, notch_, c.IREPEAT, VELLOC + 6 * b, ACCEL + 6 * b, c.control,
                c.rotor, status);
    ASSERT_EQ(status, 0);
    const Kinematics k = kinematics(c);
    // With a clamped wind of zero the thrust would vanish for any attitude and the comparison
    // would prove little, so the case must leave a clearly positive axial speed.
    EXPECT_GT(k.U_ax, 1.0) << "the attitude should leave the rotor facing the wind";
    const double speed_tol = kSpeedRelTol * k.speed_scale;
    const Loads L = loads_at(c, k, k.U_ax, speed_tol);
    expect_loads(LOADS, L, "body " + std::to_string(b + 1));
    const auto lines = trace_lines();
    // The trace grows by one line per call through the loop, so after body b (counted from zero)
    // it holds b + 1 lines and the last one belongs to this body.
    ASSERT_EQ(lines.size(), std::size_t(b + 1));
    expect_fields(lines.back(), expected_fields(c, k, L, k.U_ax, 0, 0, speed_tol),
                  "body " + std::to_string(b + 1));
  }
}

// ---------------------------------------------------------------------------------------
// The controller wind speed by run mode and control method.

class ControllerSpeed : public RotorLoadsTest, public ::testing::WithParamInterface<ModeCase> {};

// Makes one call to give the controller speed a known value, then a second in the mode under test.
// The expected speed is either formed anew or still the one from the first call, so a mode that
// wrongly leaves or wrongly sets it can be told from the loads and the trace.
TEST_P(ControllerSpeed, FollowsTheRunModeAndControlMethod) {
  const ModeCase m = GetParam();
  const std::string what = "MODE " + std::to_string(m.MODE) + ", IMETH " + std::to_string(m.IMETH) +
                           ", INOTCH " + std::to_string(m.INOTCH);
  RotorCall c = base_rotor_call();
  c.control.IMETH = m.IMETH;
  c.control.INOTCH = m.INOTCH;
  c.rotor.TMEAN = 4.0f;
  c.DTSIM = 1.0f; // a four-sample window
  start_notch(c);

  // A direct call at rest in 7 m/s leaves U_c = 7.
  c.rotor.UCUR = 7.0f;
  // The flag stays at 1 for the second call as well, so an averaged case begins with an empty
  // buffer. For the direct wind that gives (10 - 3) / 4 = 1.75.
  c.IFIRST = 1;
  HostLoads LOADS = call(c);

  // Then the call under test: 10 m/s wind, the body moving downwind at 3 m/s.
  c.rotor.UCUR = 10.0f;
  c.v_g()[0] = 3.0f;
  c.MODE = m.MODE;
  c.TSIM = 2.0f;
  const Kinematics k = kinematics(c);
  // The filter runs for any mode above 2, including mode 5, where its output appears in the trace
  // although the controller speed is left alone.
  const bool notch_runs = m.INOTCH > 0 && m.MODE > 2;
  // A reference filter starting from rest matches notch_ here, because the first call ran before
  // the notch path was in use and start_notch set the filter up afresh.
  DoubleNotch ref(c.rotor);
  const double N_x = notch_runs ? ref.step(k.V_rx, c.rotor.DT_NOTCH) : 0.0;
  const double U_n = notch_runs ? notched_axial_wind(k, N_x) : 0.0;
  // If the notched and direct winds were nearly equal, choosing the wrong one would go unnoticed.
  // This keeps the test able to tell them apart.
  ASSERT_TRUE(!notch_runs || std::fabs(U_n - k.U_ax) > 0.1) << "the two paths must differ";
  // Modes other than 2, 3 and 4 fall through the branches below and keep this speed from the first
  // call.
  double U_c = 7.0;
  if (m.MODE == 2) {
    U_c = k.U_ax;
  } else if (m.MODE == 3 || m.MODE == 4) {
    const double sample = m.INOTCH == 1 ? U_n : k.U_ax;
    U_c = m.IMETH == 1 ? sample / 4.0 : sample; // the first of four samples after the reset
  }
  const auto before = trace_lines();
  LOADS = call(c);
  const double speed_tol = kSpeedRelTol * k.speed_scale;
  const Loads L = loads_at(c, k, U_c, speed_tol);
  expect_loads(LOADS, L, what);
  const auto after = trace_lines();
  ASSERT_EQ(after.size(), before.size() + 1);
  // When the notch path does not run, the stored notch wind is still the load-time zero.
  expect_fields(after.back(), expected_fields(c, k, L, U_c, U_n, N_x, speed_tol), what);
}

// Seven modes times two times two gives 28 cases. Modes -1, 0, 1 and 5 are the ones that must
// leave the controller speed unchanged, whatever the two switches say.
std::vector<ModeCase> all_modes() {
  std::vector<ModeCase> v;
  for (std::int32_t mode : {-1, 0, 1, 2, 3, 4, 5})
    for (std::int32_t imeth : {0, 1})
      for (std::int32_t inotch : {0, 1}) v.push_back({mode, imeth, inotch});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerSpeed, ::testing::ValuesIn(all_modes()));

// Run mode 1 does not assign the controller speed, so a first call uses its initial zero and gives
// no thrust. The moment depends on spin and body rates alone and must be there in full.
TEST_F(RotorLoadsTest, FirstCallInAnotherRunModeHasNoThrustButTheFullMoment) {
  RotorCall c = base_rotor_call();
  c.MODE = 1;
  c.omega_b()[1] = 0.02f;
  c.omega_b()[2] = 0.1f;
  HostLoads LOADS = call(c);
  const Kinematics k = kinematics(c);
  const Loads L = loads_at(c, k, 0.0, kSpeedRelTol);
  EXPECT_EQ(LOADS[0], 0.0f);
  EXPECT_EQ(LOADS[1], 0.0f);
  EXPECT_EQ(LOADS[2], 0.0f);
  EXPECT_NEAR(LOADS[4], 0.1 * k.H, L.moment_tol);
  EXPECT_NEAR(LOADS[5], -0.02 * k.H, L.moment_tol);
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 1u);
  // Field 1 of the trace line, counted from zero, is the controller speed.
  EXPECT_EQ(parse_trace_line(lines[0])[1], 0.0) << "U_c before any assignment";
}

TEST_F(RotorLoadsTest, AveragingFeedsTheBufferOfTheActivePath) {
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.rotor.TMEAN = 4.0f;
  c.DTSIM = 1.0f;
  c.MODE = 3;
  c.IFIRST = 1;
  start_notch(c);
  // Empty the notched buffer without feeding it: a refused window still resets.
  float unused = 0.0f;
  std::int32_t refused = 0;
  // A window one above the maximum is refused with -1, but the first-call flag (the 1 before the
  // window) still empties the buffer. The later notched call has IFIRST = 0 and could not empty it
  // itself.
  RUNNING_MEAN(MeanBuffer::MEAN_NOTCHED, unused, 1.0f, 1.0f, 1, MAX_MEAN_WINDOW + 1, refused);
  ASSERT_EQ(refused, -1);

  // This call has the notch off, so it feeds 10 to the direct buffer and leaves the filter at
  // rest. That is why the reference filter below can start fresh.
  HostLoads LOADS = call(c); // direct buffer: 10 / 4
  c.control.INOTCH = 1;
  c.IFIRST = 0;
  c.TSIM = 2.0f;
  c.v_g()[0] = 1.0f;
  const Kinematics k = kinematics(c);
  DoubleNotch ref(c.rotor);
  const double N_x = ref.step(k.V_rx, c.rotor.DT_NOTCH);
  const double U_n = notched_axial_wind(k, N_x);
  LOADS = call(c); // notched buffer: U_n / 4, not (10 + U_n) / 4
  const Loads L = loads_at(c, k, U_n / 4.0, kSpeedRelTol * k.speed_scale);
  expect_loads(LOADS, L, "notched buffer");
}

// ---------------------------------------------------------------------------------------
// Averaging windows.

TEST_F(RotorLoadsTest, AveragingPeriodShorterThanAStepUsesTheWindDirectlyAndFeedsNothing) {
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.MODE = 3;
  c.DTSIM = 1.0f;
  const double K = kinematics(c).K;
  // Inverts F = K Ct(U) U^2 by repeating U = sqrt(F / (K Ct(U))). The repetition settles quickly
  // for the speeds used here, 6 to 14, and these lie between the table speeds 5 and 15 where the
  // straight-line Ct holds. A new case outside that range would need another segment.
  auto thrust_speed = [&](const float* loads) {
    // U_c from the thrust, Ct(U) = 0.85 - 0.035 (U - 5) on the table's middle segment.
    const double Ft = loads[0];
    double U = 10.0;
    for (int it = 0; it < 60; ++it) U = std::sqrt(Ft / (K * (0.85 - 0.035 * (U - 5.0))));
    return U;
  };
  // 12 is the only sample in a window of two, so the mean is 12 / 2 = 6.
  c.rotor.TMEAN = 2.0f; // n = 2
  c.IFIRST = 1;
  c.rotor.UCUR = 12.0f;
  HostLoads LOADS = call(c);
  EXPECT_NEAR(thrust_speed(LOADS), 6.0, 1e-4);
  c.IFIRST = 0;
  // 0.5 / 1 rounds down to zero samples, which means no averaging and no store.
  c.rotor.TMEAN = 0.5f; // n = 0: direct
  c.rotor.UCUR = 14.0f;
  LOADS = call(c);
  EXPECT_NEAR(thrust_speed(LOADS), 14.0, 1e-4);
  // The mean is (12 + 8) / 2 = 10. Had the 14 been stored it would be (14 + 8) / 2 = 11.
  c.rotor.TMEAN = 2.0f; // back to n = 2: the 14 m/s sample never entered the buffer
  c.rotor.UCUR = 8.0f;
  LOADS = call(c);
  EXPECT_NEAR(thrust_speed(LOADS), 10.0, 1e-4);
  c.rotor.TMEAN = 30.0f;
  // The quotient is about -300. A finite negative quotient is accepted and uses the wind directly,
  // unlike the infinite one from a zero step, which is refused.
  c.DTSIM = -0.1f; // a negative quotient: no averaging either
  c.rotor.UCUR = 9.0f;
  LOADS = call(c);
  EXPECT_NEAR(thrust_speed(LOADS), 9.0, 1e-4);
}

// TMEAN = 30 s over DTSIM = 0.1 s is 299 samples: 0.1 in single precision is slightly more
// than 0.1, and the quotient is rounded down.
TEST_F(RotorLoadsTest, ThirtySecondsOverATenthOfASecondAverages299Samples) {
  constexpr int kWindow = 299;
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.MODE = 4;
  c.rotor.TMEAN = 30.0f;
  c.DTSIM = 0.1f;
  std::vector<double> history;
  // 420 steps exceed the window by 121, so the run covers both the filling of the buffer and the
  // dropping of the oldest sample once it is full.
  for (int step = 0; step < 420; ++step) {
    c.IFIRST = step == 0 ? 1 : 0;
    c.TSIM = 0.1f * float(step + 1);
    c.rotor.UCUR = 8.0f + 2.0f * std::sin(0.05f * float(step));
    const Kinematics k = kinematics(c);
    history.push_back(k.U_ax);
    double sum = 0;
    // Sums at most the latest 299 samples. The divisor below is the full window even while fewer
    // are stored, so the mean climbs from near zero during the first 299 steps.
    for (std::size_t j = history.size() > kWindow ? history.size() - kWindow : 0;
         j < history.size(); ++j)
      sum += history[j];
    const double U_c = sum / kWindow;
    HostLoads LOADS = call(c);
    const Loads L = loads_at(c, k, U_c, kSpeedRelTol * k.speed_scale);
    ASSERT_NEAR(LOADS[0], L.F[0], L.force_tol) << "step " << step + 1;
  }
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 420u);
  // The first mean divides one sample by 299 (8/299, not 8/300).
  EXPECT_NEAR(parse_trace_line(lines[0])[1], 8.0 / kWindow, kFieldRounding);
}

TEST_F(RotorLoadsTest, RepeatedCallLeavesTheMeanAndTheBufferAndWritesNoLine) {
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.MODE = 3;
  c.rotor.TMEAN = 4.0f;
  c.DTSIM = 1.0f;
  c.IFIRST = 1;
  HostLoads LOADS = call(c); // 10 / 4
  // Taken while the wind is still 10. The body is at rest and the controller speed is passed to
  // loads_at separately, so the same kinematics serve the later calls with other winds.
  const Kinematics k = kinematics(c);
  c.IFIRST = 0;
  c.IREPEAT = 1;
  // A wind of 20 makes a wrongly stored sample visible: it would give (10 + 20) / 4 = 7.5 here and
  // (10 + 20 + 10) / 4 = 10 in the next advancing call instead of 5.
  c.rotor.UCUR = 20.0f;
  LOADS = call(c); // still 2.5
  Loads L = loads_at(c, k, 2.5, kSpeedRelTol * k.speed_scale);
  EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol);
  c.IREPEAT = 0;
  c.rotor.UCUR = 10.0f;
  LOADS = call(c); // (10 + 10) / 4: the repeat fed nothing
  L = loads_at(c, k, 5.0, kSpeedRelTol * k.speed_scale);
  EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol);
  EXPECT_EQ(trace_lines().size(), 2u);
}

struct RefusedWindow {
  const char* what;
  float TMEAN, DTSIM;
  const char* values; // as the console line shows them
};

class WindowRefused : public RotorLoadsTest, public ::testing::WithParamInterface<RefusedWindow> {};

// A refused window must stop the call before it touches the loads, the trace or the controller
// speed, while the buffer reset asked for by IFIRST still takes place. The calls after the refusal
// check these leftovers one at a time.
TEST_P(WindowRefused, FailsBeforeTheLoadsAndKeepsTheControllerSpeed) {
  const RefusedWindow& w = GetParam();
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.MODE = 3;
  c.rotor.TMEAN = 2.0f;
  c.DTSIM = 1.0f;
  c.IFIRST = 1;
  HostLoads LOADS = call(c); // U_c = 10 / 2, one sample stored

  c.rotor.TMEAN = w.TMEAN;
  c.DTSIM = w.DTSIM;
  c.rotor.UCUR = 15.0f;
  // Filled before the refused call, so that loads left unwritten can be told from loads set to
  // zero.
  for (float& l : LOADS) l = kUntouched;
  // The first refusal says why; a second one says nothing more.
  ::testing::internal::CaptureStdout();
  std::int32_t status = 0;
  call_rotor_loads(c, notch_, LOADS, status);
  std::int32_t again = 0;
  float ignored[6];
  call_rotor_loads(c, notch_, ignored, again);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(" ERROR : The averaging window TMEAN / DTSIM is longer than the 10000 "
                        "samples the running mean holds; the call fails with zero loads "
                        "(reported once): ") +
                w.values + "\n")
      << w.what;
  EXPECT_EQ(status, -1) << w.what;
  EXPECT_EQ(again, -1) << w.what;
  for (float l : LOADS) EXPECT_EQ(l, kUntouched) << w.what << ": loads not written";
  EXPECT_EQ(trace_lines().size(), 1u) << w.what << ": no trace line";

  // The controller speed is still 5 (a call in another run mode shows it), and the refused
  // call's reset emptied the buffer.
  c.MODE = 1;
  // The wind of 10 differs from the kept speed of 5, so a mode 1 call that took the current wind
  // would give a different thrust.
  c.rotor.UCUR = 10.0f;
  LOADS = call(c);
  const Kinematics k = kinematics(c);
  Loads L = loads_at(c, k, 5.0, kSpeedRelTol * k.speed_scale);
  EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol) << w.what;
  c.MODE = 3;
  // With the flag off, this call does not empty the buffer itself. The expected 10 / 2 = 5 shows
  // that the old sample was already gone.
  c.IFIRST = 0;
  c.rotor.TMEAN = 2.0f;
  c.DTSIM = 1.0f;
  LOADS = call(c);
  L = loads_at(c, k, 5.0, kSpeedRelTol * k.speed_scale); // 10 / 2 again, not (10 + 10) / 2
  EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol) << w.what;
}

// A window is refused when TMEAN / DTSIM is above 10000 or is not a finite number. A zero step
// gives plus or minus infinity, or NaN for 0 / 0, and NaN fails any ordered comparison, so it must
// not slip past a test for being too large. 2^31 is one more than a 32-bit signed integer holds,
// and 30 / 1e-30 is a finite float far beyond it.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowRefused,
    ::testing::Values(
        RefusedWindow{"100 s over 0.005 s: 20000 samples", 100.0f, 0.005f,
                      "TMEAN = 100 DTSIM = 0.005"},
        RefusedWindow{"one sample too many", 10001.0f, 1.0f, "TMEAN = 10001 DTSIM = 1"},
        RefusedWindow{"zero time step", 30.0f, 0.0f, "TMEAN = 30 DTSIM = 0"},
        RefusedWindow{"zero over zero", 0.0f, 0.0f, "TMEAN = 0 DTSIM = 0"},
        RefusedWindow{"negative period over a zero step", -30.0f, 0.0f, "TMEAN = -30 DTSIM = 0"},
        RefusedWindow{"quotient of 2^31", 2147483648.0f, 1.0f, "TMEAN = 2147483648 DTSIM = 1"},
        RefusedWindow{"quotient beyond the 32-bit range", 30.0f, 1.0e-30f,
                      "TMEAN = 30 DTSIM = 1e-30"},
        RefusedWindow{"NaN period", std::numeric_limits<float>::quiet_NaN(), 1.0f,
                      "TMEAN = NaN DTSIM = 1"}));

// The largest window that still fits, the counterpart of the refused 10001. One sample of 10 over
// 10000 gives a controller speed of 0.001.
TEST_F(RotorLoadsTest, TenThousandSampleWindowIsAccepted) {
  RotorCall c = base_rotor_call();
  c.control.IMETH = 1;
  c.MODE = 3;
  c.rotor.TMEAN = 10000.0f;
  c.DTSIM = 1.0f;
  c.IFIRST = 1;
  HostLoads LOADS = call(c);
  const Kinematics k = kinematics(c);
  const Loads L = loads_at(c, k, 10.0 / 10000.0, kSpeedRelTol * k.speed_scale);
  EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol);
}

// ---------------------------------------------------------------------------------------
// The notch path.

// Harmonic surge, sway and pitch of a tilted, rotated body at the notch frequency; the
// filter in double sees the same axial hub velocity.
TEST_F(RotorLoadsTest, NotchPathAgreesWithADoublePrecisionEulerRunOfTheSameFilter) {
  RotorCall c = base_rotor_call();
  c.control.INOTCH = 1;
  c.MODE = 3;
  c.rotor.XAXIS[0] = 0.99f;
  c.rotor.XAXIS[1] = 0.05f;
  c.rotor.XAXIS[2] = 0.09f;
  c.rotor.WINDDIR = 25.0f;
  c.HUBPOS[0] = 1.5f;
  c.HUBPOS[1] = -0.5f;
  c.HUBPOS[2] = 90.0f;
  rotation(3 * kDeg, -4 * kDeg, 20 * kDeg, c.TRANSF);
  c.DTSIM = 0.1f;
  start_notch(c);
  DoubleNotch ref(c.rotor);
  // 400 steps of 0.1 s cover 40 s of motion. The drift allowance below works out at about 5.7e-4
  // m/s.
  constexpr int kSteps = 400;
  // Each float Euler step adds a few roundings to states of a few m/s; the stable filter
  // carries them for at most the run's length.
  constexpr double kDriftTol = kSteps * 4.0 * FLT_EPSILON * 3.0;
  // The body moves at the filter's own centre frequency, where its output differs most from its
  // input, so a wrong coefficient or step would show.
  const double Om = c.rotor.OMEGA0;
  struct Expect {
    double U_n, N_x, V_rx;
  };
  std::vector<Expect> expected;
  for (int step = 0; step < kSteps; ++step) {
    const double t = 0.1 * step;
    c.TSIM = float(t);
    c.rotor.UCUR = float(11.0 + std::sin(0.05 * t));
    c.v_g()[0] = float(1.2 * std::sin(Om * t));
    c.v_g()[1] = float(0.4 * std::cos(Om * t));
    c.v_g()[2] = float(0.1 * std::sin(2 * Om * t));
    c.omega_b()[0] = float(0.01 * std::sin(Om * t));
    c.omega_b()[1] = float(0.02 * std::cos(Om * t));
    c.omega_b()[2] = float(0.005 * std::sin(Om * t));
    const Kinematics k = kinematics(c);
    // The reference advances once per time step, with DT_NOTCH and not DTSIM. The repeated calls
    // further down have no counterpart here, so a repeat that moved the float filter would pull
    // the two apart from the next step on.
    const double N_x = ref.step(k.V_rx, c.rotor.DT_NOTCH);
    const double U_n = notched_axial_wind(k, N_x);
    expected.push_back({U_n, N_x, k.V_rx});
    const double speed_tol = kSpeedRelTol * k.speed_scale + kDriftTol;
    const Loads L = loads_at(c, k, U_n, speed_tol);

    // Must be set back each time round, because the repeat at the end of an earlier step leaves
    // the flag at 1.
    c.IREPEAT = 0;
    HostLoads LOADS = call(c);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NEAR(LOADS[i], L.F[i], L.force_tol) << "step " << step << " force " << i + 1;
      ASSERT_NEAR(LOADS[3 + i], L.M[i], L.moment_tol) << "step " << step << " moment " << i + 1;
    }
    if (step % 10 == 5) {
      // A repeated call within the step reads the filter without moving it.
      c.IREPEAT = 1;
      const HostLoads again = call(c);
      // Compared exactly: the same inputs and an unmoved filter must give the same bits, not
      // merely close values.
      for (int i = 0; i < 6; ++i) ASSERT_EQ(again[i], LOADS[i]) << "repeat at step " << step;
    }
  }
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), std::size_t(kSteps)) << "repeated calls write no line";
  double largest_N = 0;
  for (int step = 0; step < kSteps; ++step) {
    const std::vector<double> f = parse_trace_line(lines[step]);
    ASSERT_EQ(f.size(), 64u);
    // Adds the rounding of the printed field, the single-precision error for speeds up to about 15
    // m/s and the drift gathered over the run.
    const double tol = kFieldRounding + kSpeedRelTol * 15.0 + kDriftTol;
    EXPECT_NEAR(f[47], expected[step].U_n, tol) << "U_n, step " << step;
    EXPECT_NEAR(f[63], expected[step].N_x, tol) << "notch output, step " << step;
    EXPECT_NEAR(f[50], expected[step].V_rx, tol) << "notch input, step " << step;
    largest_N = std::max(largest_N, std::fabs(expected[step].N_x));
  }
  // A filter output near zero would let the whole comparison pass without testing the notch, so
  // the motion has to produce a visible one.
  EXPECT_GT(largest_N, 0.1) << "the hub motion should drive the filter";
}

// With no hub motion the filter input is zero and a filter starting from rest gives zero, so the
// notched wind must equal the plain wind of 10.
TEST_F(RotorLoadsTest, FreshFilterOnABodyAtRestLeavesTheWindAsItIs) {
  RotorCall c = base_rotor_call();
  c.control.INOTCH = 1;
  c.MODE = 3;
  start_notch(c);
  HostLoads LOADS = call(c);
  const Kinematics k = kinematics(c);
  const Loads L = loads_at(c, k, 10.0, kSpeedRelTol * k.speed_scale);
  expect_loads(LOADS, L, "fresh filter at rest");
  const auto f = parse_trace_line(trace_lines().at(0));
  EXPECT_EQ(f[63], 0.0) << "notch output";
  EXPECT_NEAR(f[47], 10.0, kFieldRounding) << "U_n";
}

TEST_F(RotorLoadsTest, RunMode2WithTheNotchOnNeitherAdvancesNorUsesTheFilter) {
  RotorCall c = base_rotor_call();
  c.control.INOTCH = 1;
  c.MODE = 2;
  start_notch(c);
  for (int step = 0; step < 5; ++step) {
    c.TSIM = 0.1f * float(step);
    // The surge velocity grows from 0 to 2 over the five calls. If mode 2 advanced the filter, the
    // states checked below would move away from zero.
    c.v_g()[0] = 0.5f * float(step);
    const std::string what = "step " + std::to_string(step);
    const Kinematics k = kinematics(c);
    const auto before = trace_lines();
    HostLoads LOADS = call(c);
    const Loads L = loads_at(c, k, k.U_ax, kSpeedRelTol * k.speed_scale);
    expect_loads(LOADS, L, what);
    const auto after = trace_lines();
    ASSERT_EQ(after.size(), before.size() + 1);
    const auto f = parse_trace_line(after.back());
    EXPECT_EQ(f[48], 0.0) << what << ": notch output, global x";
    EXPECT_EQ(f[63], 0.0) << what << ": notch output";
    EXPECT_EQ(notch_.XSTATE[0], 0.0f) << what;
    EXPECT_EQ(notch_.XSTATE[1], 0.0f) << what;
  }
}

// The notched wind lives on between calls, but the filter output in the trace does not: a call
// that skips the notch path shows the old U_n beside a zero output.
TEST_F(RotorLoadsTest, NotchWindIsKeptThroughCallsThatDoNotRunTheNotchPath) {
  RotorCall c = base_rotor_call();
  c.control.INOTCH = 1;
  c.MODE = 3;
  c.v_g()[0] = 1.0f;
  start_notch(c);
  const Kinematics k = kinematics(c);
  DoubleNotch ref(c.rotor);
  // Worked out while the wind is still 10, so the second call's wind of 14 cannot have entered it.
  const double U_n = notched_axial_wind(k, ref.step(k.V_rx, c.rotor.DT_NOTCH));
  HostLoads LOADS = call(c);
  // A direct call with a different wind: the stored notch wind still gives the old U_n.
  c.MODE = 2;
  c.rotor.UCUR = 14.0f;
  LOADS = call(c);
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 2u);
  const auto f = parse_trace_line(lines[1]);
  EXPECT_NEAR(f[47], U_n, kFieldRounding + kSpeedRelTol * 15.0);
  EXPECT_EQ(f[63], 0.0);
  // The direct speed of the second call is 14 - 1 = 13, which shows that the controller took the
  // new wind although the stored notched wind is the old one.
  EXPECT_NEAR(f[1], 13.0, kFieldRounding + kSpeedRelTol * 15.0) << "U_c = U_ax";
}

// ---------------------------------------------------------------------------------------
// The complete trace line, with every input at work.

TEST_F(RotorLoadsTest, TraceLineCarriesEveryFieldInItsPlace) {
  RotorCall c = base_rotor_call();
  c.control.INOTCH = 1;
  c.MODE = 4;
  c.TSIM = 123.25f;
  c.rotor.UCUR = 11.5f;
  c.rotor.WINDDIR = -15.0f;
  // The axis is about 2.04 long rather than of unit length, so the loads agree only if the routine
  // and the reference treat its length alike.
  c.rotor.XAXIS[0] = 2.0f;
  c.rotor.XAXIS[1] = 0.3f;
  c.rotor.XAXIS[2] = 0.25f;
  c.HUBPOS[0] = 2.0f;
  c.HUBPOS[1] = -1.0f;
  c.HUBPOS[2] = 80.0f;
  rotation(2 * kDeg, 5 * kDeg, -10 * kDeg, c.TRANSF);
  // The twelve motion values differ from one another, so two fields swapped in the trace line
  // would not match by chance.
  const float v_g[3] = {0.7f, -0.3f, 0.2f}, w_b[3] = {0.015f, -0.025f, 0.01f};
  const float a_b[3] = {0.3f, -0.1f, 0.05f}, al_b[3] = {-0.004f, 0.006f, 0.002f};
  for (int i = 0; i < 3; ++i) {
    c.v_g()[i] = v_g[i];
    c.omega_b()[i] = w_b[i];
    c.a_b()[i] = a_b[i];
    c.alpha_b()[i] = al_b[i];
  }
  start_notch(c);
  const Kinematics k = kinematics(c);
  DoubleNotch ref(c.rotor);
  const double N_x = ref.step(k.V_rx, c.rotor.DT_NOTCH);
  const double U_n = notched_axial_wind(k, N_x);
  ASSERT_GT(std::fabs(N_x), 0.1) << "the filter output should show in the line";
  HostLoads LOADS = call(c);
  const double speed_tol = kSpeedRelTol * k.speed_scale;
  const Loads L = loads_at(c, k, U_n, speed_tol);
  expect_loads(LOADS, L, "every input at work");
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 1u);
  expect_fields(lines[0], expected_fields(c, k, L, U_n, U_n, N_x, speed_tol), "every input");

  // A repeated call within the step adds no line.
  c.IREPEAT = 1;
  call(c);
  // Any non-zero value counts as a repeat, negative ones included, so this call must not add a
  // line either.
  c.IREPEAT = -1;
  call(c);
  EXPECT_EQ(trace_lines().size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Failures.

TEST_F(RotorLoadsTest, VerticalAxisIsRefusedBeforeAnythingIsComputed) {
  RotorCall c = base_rotor_call();
  c.rotor.XAXIS[0] = 0.0f;
  c.rotor.XAXIS[2] = 1.0f;
  float LOADS[6];
  for (float& l : LOADS) l = kUntouched;
  std::int32_t status = 0;
  ::testing::internal::CaptureStdout();
  call_rotor_loads(c, notch_, LOADS, status);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out, " *** ERROR *** \n"
                 " Error message from subroutine rot_coord_syst :\n"
                 " DIVISION BY ZERO. \n"
                 " THE ROTOR PLANE CAN NOT BE HORIZONTAL !\n");
  for (float l : LOADS) EXPECT_EQ(l, kUntouched);
  EXPECT_TRUE(trace_lines().empty());
}

// Unlike a refused window or a vertical axis, an empty table does not stop the call: it reports -1
// but still writes the loads and the trace line. Both tables are tried, since thrust needs only
// the first of them.
TEST_F(RotorLoadsTest, EmptyCoefficientTableFailsButTheCallCompletes) {
  for (const bool empty_ct : {true, false}) {
    SCOPED_TRACE(empty_ct ? "no thrust-coefficient rows" : "no power-coefficient rows");
    // Puts the reporting back to its initial state, so the second table's case does not depend on
    // what the first one already said.
    keldranor::testing::rotor_loads_reset();
    RotorCall c = base_rotor_call();
    (empty_ct ? c.control.NCT : c.control.NCP) = 0;
    // A yaw rate gives a non-zero moment, so the check below can tell a returned moment from an
    // unset or zeroed one.
    c.omega_b()[2] = 0.1f;
    const auto before = trace_lines();
    float LOADS[6];
    for (float& l : LOADS) l = kUntouched;
    std::int32_t status = 0;
    // The first failure says which table is empty; later ones say nothing more.
    ::testing::internal::CaptureStdout();
    call_rotor_loads(c, notch_, LOADS, status);
    std::int32_t again = 0;
    float ignored[6];
    call_rotor_loads(c, notch_, ignored, again);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, empty_ct ? " ERROR : The thrust coefficient table is empty (NCT = 0); every "
                              "call fails (reported once).\n"
                            : " ERROR : The power coefficient table is empty (NCP = 0); every "
                              "call fails (reported once).\n");
    EXPECT_EQ(again, -1);
    EXPECT_EQ(status, -1);
    const Kinematics k = kinematics(c);
    const Loads L = loads_at(c, k, 10.0, kSpeedRelTol * k.speed_scale);
    EXPECT_NEAR(LOADS[4], L.M[1], L.moment_tol) << "the moment is still returned";
    if (!empty_ct) {
      EXPECT_NEAR(LOADS[0], L.F[0], L.force_tol) << "thrust needs only Ct";
    }
    // Neither NaN nor infinity may reach the host, even from a failed call.
    for (float l : LOADS) EXPECT_TRUE(std::isfinite(l));
    // Two calls were made and both failed, yet each one adds its line.
    EXPECT_EQ(trace_lines().size(), before.size() + 2) << "the trace line is written";
  }
}

// ---------------------------------------------------------------------------------------
// Controller wind beyond a table's speeds: the coefficient is extrapolated along the end
// segment, and the console says so the first time the wind passes each end of each table.

// The warning for one end of one table.
std::string edge_line(bool thrust, const std::string& U, const std::string& speeds, bool last_row) {
  // The row named is the position in the table, not the size of the speed. For the descending
  // speeds 25, 15, 8, 4 a wind of 2.5 lies beyond the last row and a wind of 30 beyond the first,
  // and the range is printed as "25 to 4".
  return std::string(" WARNING : Controller wind speed ") + U + " m/s lies outside the " +
         (thrust ? "thrust" : "power") + " coefficient table (U = " + speeds + " m/s) beyond its " +
         (last_row ? "last" : "first") + " row: " + (thrust ? "Ct" : "Cp") +
         " extrapolated (reported once per table end).\n";
}

struct EdgeStep {
  float U;              // wind speed, body at rest: U_c = U exactly
  std::string expected; // what the call adds to the console
};

// The steps of a case run one after another on the same state, so an empty expected text can mean
// either that the wind is inside the table or that this end was reported by an earlier step.
struct TableEdgeCase {
  const char* what;
  std::vector<float> ct_speeds, cp_speeds; // four rows each
  std::vector<EdgeStep> steps;             // calls in order
};

class TableEdge : public RotorLoadsTest, public ::testing::WithParamInterface<TableEdgeCase> {};

TEST_P(TableEdge, IsReportedOncePerTableEnd) {
  const TableEdgeCase& e = GetParam();
  RotorCall c = base_rotor_call();
  // Only the speeds are replaced. The coefficients stay those of the base call, which the tables'
  // four rows must match in number.
  for (int k = 0; k < 4; ++k) {
    c.CT.U[k] = e.ct_speeds[static_cast<std::size_t>(k)];
    c.CP.U[k] = e.cp_speeds[static_cast<std::size_t>(k)];
  }
  for (std::size_t i = 0; i < e.steps.size(); ++i) {
    c.rotor.UCUR = e.steps[i].U;
    float LOADS[6];
    std::int32_t status = 0;
    ::testing::internal::CaptureStdout();
    call_rotor_loads(c, notch_, LOADS, status);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), e.steps[i].expected)
        << e.what << ", call " << i + 1 << " at U = " << e.steps[i].U;
    // Extrapolating is a warning and not a failure, so the host gets a good status even at 45 m/s
    // with a table ending at 40.
    EXPECT_EQ(status, 0) << e.what << ", call " << i + 1;
  }
}

// The end speeds themselves count as inside: 25 and 0 give no text. When one call passes both
// tables, the power table's line comes before the thrust table's, and the expected strings are
// joined in that order. With ends at 40 and 25, a wind of 30 leaves only the power table and 45
// then leaves the thrust table, which shows that the tables are remembered separately.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableEdge,
    ::testing::Values(
        TableEdgeCase{"inside both tables, and at their last rows",
                      {0, 5, 15, 25},
                      {0, 5, 15, 25},
                      {{10.0f, ""}, {25.0f, ""}, {0.0f, ""}}},
        TableEdgeCase{"descending tables, inside", {25, 15, 5, 0}, {25, 15, 5, 0}, {{20.0f, ""}}},
        // A mean wind that starts below cut-in and ramps up past cut-out: each end of each
        // table is said once, however often the wind passes it.
        TableEdgeCase{"below the first rows, then past the last rows",
                      {3, 5, 15, 25},
                      {3, 5, 15, 25},
                      {{1.0f, edge_line(false, "1", "3 to 25", false) +
                                  edge_line(true, "1", "3 to 25", false)},
                       {2.0f, ""},
                       {10.0f, ""},
                       {30.0f, edge_line(false, "30", "3 to 25", true) +
                                   edge_line(true, "30", "3 to 25", true)},
                       {40.0f, ""},
                       {0.5f, ""}}},
        TableEdgeCase{"beyond the power table first, the thrust table later",
                      {0, 5, 15, 40},
                      {0, 5, 15, 25},
                      {{30.0f, edge_line(false, "30", "0 to 25", true)},
                       {45.0f, edge_line(true, "45", "0 to 40", true)},
                       {50.0f, ""}}},
        TableEdgeCase{"both ends of a descending thrust table",
                      {25, 15, 8, 4},
                      {0, 5, 15, 25},
                      {{2.5f, edge_line(true, "2.5", "25 to 4", true)},
                       {30.0f, edge_line(false, "30", "0 to 25", true) +
                                   edge_line(true, "30", "25 to 4", false)},
                       {1.0f, ""}}}));

} // namespace
} // namespace keldranor::rotor_test
