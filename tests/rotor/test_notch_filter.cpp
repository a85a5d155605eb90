// The notch filter: coefficients, the forward Euler step, the repeat flag, its behaviour as a
// notch, and the parameter checks that end the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "model/records.hpp"
#include "rotor/notch_filter.hpp"
#include "support/child.hpp"
#include "support/scratch_test.hpp"

namespace keldranor {
namespace {

// Each coefficient is two or three single-precision operations.
constexpr double kCoefRelTol = 4.0 * FLT_EPSILON;
// One Euler step: a handful of roundings on values of order one.
constexpr double kStepTol = 8.0 * FLT_EPSILON;
// A filter step well inside the forward Euler limit of every filter set up here.
constexpr float kStableStep = 0.001f;

struct Params {
  float omega0, zeta_n, zeta_d;
};

class NotchCoefficients : public ::testing::TestWithParam<Params> {};

TEST_P(NotchCoefficients, AreTheCompanionFormOfTheTransferFunction) {
  const Params p = GetParam();
  NotchState s{};
  s.XSTATE[0] = 5.0f; // set-up clears the states
  s.XSTATE[1] = -5.0f;
  NOTCH_INIT(s, p.omega0, p.zeta_n, p.zeta_d, kStableStep);
  const double w = p.omega0, zn = p.zeta_n, zd = p.zeta_d;
  EXPECT_EQ(s.ORDER, 2);
  EXPECT_EQ(s.XSTATE[0], 0.0f);
  EXPECT_EQ(s.XSTATE[1], 0.0f);
  EXPECT_NEAR(s.ACOEF[0], -w * w, kCoefRelTol * w * w);
  EXPECT_NEAR(s.ACOEF[1], -2.0 * zd * w, kCoefRelTol * 2.0 * zd * w);
  EXPECT_EQ(s.BCOEF[0], 0.0f);
  EXPECT_NEAR(s.BCOEF[1], w * w, kCoefRelTol * w * w);
  EXPECT_EQ(s.CCOEF[0], 0.0f);
  const double c2 = 2.0 * (zn - zd) / w;
  // ZETAD - ZETAN is formed from the two floats: its rounding is relative to the larger one.
  EXPECT_NEAR(s.CCOEF[1], c2, kCoefRelTol * (std::fabs(c2) + 2.0 * (zn + zd) / w));
  EXPECT_EQ(s.DCOEF, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Parameters, NotchCoefficients,
                         ::testing::Values(Params{1.0f, 0.1f, 1.0f}, Params{2.5f, 0.05f, 0.7f},
                                           Params{0.3f, 0.9f, 0.2f}, Params{6.0f, 0.4f, 0.4f},
                                           Params{0.05f, 0.01f, 0.5f}));

TEST(NotchCoefficients, ExampleValuesAreExact) {
  NotchState s{};
  NOTCH_INIT(s, 1.0f, 0.1f, 1.0f, kStableStep); // ZETAN before ZETAD
  EXPECT_EQ(s.ACOEF[0], -1.0f);
  EXPECT_EQ(s.ACOEF[1], -2.0f);
  EXPECT_EQ(s.BCOEF[1], 1.0f);
  EXPECT_NEAR(s.CCOEF[1], -1.8, kCoefRelTol * 1.8);
}

TEST(NotchStep, UnitStepFromRestFollowsTheEulerRecursion) {
  NotchState s{};
  NOTCH_INIT(s, 1.0f, 0.1f, 1.0f, 0.1f);
  const float u = 1.0f, h = 0.1f;
  const std::int32_t advance = 0;
  const double expected[] = {0.82, 0.676, 0.5626};
  for (double e : expected) EXPECT_NEAR(NOTCH_STEP(s, u, h, advance), e, kStepTol);
  // The states settle at x1 = u, x2 = 0, so the output returns to the input.
  float y = 0.0f;
  for (int k = 0; k < 2000; ++k) y = NOTCH_STEP(s, u, h, advance);
  EXPECT_NEAR(y, 1.0, 1.0e-5);
  EXPECT_NEAR(s.XSTATE[0], 1.0, 1.0e-5);
  EXPECT_NEAR(s.XSTATE[1], 0.0, 1.0e-5);
}

TEST(NotchStep, RepeatedCallsReadTheStateWithoutMovingIt) {
  NotchState s{};
  NOTCH_INIT(s, 1.0f, 0.1f, 1.0f, 0.1f);
  const float h = 0.1f;
  NOTCH_STEP(s, 1.0f, h, 0);
  NOTCH_STEP(s, 1.0f, h, 0);
  const NotchState before = s;
  for (const std::int32_t repeat : {1, -1, 7, 1, 1}) {
    for (const float u : {1.0f, 0.0f, -3.5f}) {
      const float y = NOTCH_STEP(s, u, h, repeat);
      // c2 x2 + u with the state after two steps (x2 = 0.18).
      EXPECT_NEAR(y, -1.8 * 0.18 + u, kStepTol * (1.0 + std::fabs(u))) << "repeat " << repeat;
      EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "repeat " << repeat;
    }
  }
  // The next advancing call takes the third step as if no repeat had happened.
  EXPECT_NEAR(NOTCH_STEP(s, 1.0f, h, 0), 0.5626, kStepTol);
}

TEST(NotchStep, EqualDampingsPassTheInputUnchanged) {
  NotchState s{};
  NOTCH_INIT(s, 1.3f, 0.4f, 0.4f, 0.05f);
  EXPECT_EQ(s.CCOEF[1], 0.0f);
  for (int k = 0; k < 300; ++k) {
    const float u = std::sin(0.37f * static_cast<float>(k)) * 4.0f + 1.0f;
    EXPECT_EQ(NOTCH_STEP(s, u, 0.05f, 0), u) << "step " << k;
  }
}

// The same filter integrated in double: the single-precision run stays within the roundings
// it accumulates.
TEST(NotchStep, HarmonicInputAgreesWithADoublePrecisionEulerRun) {
  const float omega0 = 1.2f, zeta_n = 0.08f, zeta_d = 0.6f, h = 0.02f;
  NotchState s{};
  NOTCH_INIT(s, omega0, zeta_n, zeta_d, h);
  const double w = omega0, zn = zeta_n, zd = zeta_d, hd = h;
  double x1 = 0, x2 = 0;
  constexpr int kSteps = 3000;
  // Every step adds a few roundings of the states' size (about 1.5); the stable filter
  // forgets them within a few time constants, but bound them over the whole run.
  constexpr double kRunTol = kSteps * 4.0 * FLT_EPSILON * 1.5;
  for (int k = 0; k < kSteps; ++k) {
    const float u = 1.5f * std::sin(0.9f * static_cast<float>(k) * h) + 0.25f;
    const double ud = u;
    const double d1 = x2, d2 = -w * w * x1 - 2.0 * zd * w * x2 + w * w * ud;
    x1 += hd * d1;
    x2 += hd * d2;
    const double y_ref = ud + 2.0 * (zn - zd) / w * x2;
    ASSERT_NEAR(NOTCH_STEP(s, u, h, 0), y_ref, kRunTol) << "step " << k;
  }
}

// Amplitude of the settled response to a sine: ratio of output to input amplitude.
double settled_gain(float omega0, float zeta_n, float zeta_d, double omega) {
  const float h = 0.002f;
  NotchState s{};
  NOTCH_INIT(s, omega0, zeta_n, zeta_d, h);
  const int settle = static_cast<int>(40.0 / (zeta_d * omega0) / h); // ~40 time constants
  const int measure = static_cast<int>(4.0 * 2.0 * std::numbers::pi / omega / h); // four periods
  double peak = 0.0;
  for (int k = 0; k < settle + measure; ++k) {
    const float u = static_cast<float>(std::sin(omega * k * double(h)));
    const float y = NOTCH_STEP(s, u, h, 0);
    if (k >= settle) peak = std::max(peak, std::fabs(double(y)));
  }
  return peak;
}

TEST(NotchStep, PassesSlowAndFastMotionAndNotchesTheCentreFrequency) {
  const float omega0 = 1.0f, zeta_n = 0.05f, zeta_d = 0.5f;
  // |H(i w0)| = zeta_n / zeta_d; the Euler step of h w0 = 0.002 moves it by well under 5 %.
  EXPECT_NEAR(settled_gain(omega0, zeta_n, zeta_d, omega0), zeta_n / zeta_d, 0.005);
  // Far from w0 the gain returns towards 1 (|H| from the transfer function in double).
  for (const double omega : {0.1, 8.0}) {
    const double re_n = 1.0 - omega * omega, im_n = 2.0 * zeta_n * omega;
    const double im_d = 2.0 * zeta_d * omega;
    const double gain = std::hypot(re_n, im_n) / std::hypot(re_n, im_d);
    EXPECT_NEAR(settled_gain(omega0, zeta_n, zeta_d, omega), gain, 0.03) << "omega " << omega;
  }
}

// The forward Euler step grows without bound beyond h = 2 ZETAD / OMEGA0 (ZETAD <= 1) or
// h = 2 / (OMEGA0 (ZETAD + sqrt(ZETAD^2 - 1))) (ZETAD > 1). The set-up warns exactly when the
// filter then does grow: checked against the state after many steps.
struct StepCase {
  float omega0, zeta_d, h;
  bool diverges;
};

class NotchStepLimit : public ::testing::TestWithParam<StepCase> {};

TEST_P(NotchStepLimit, WarningAtSetUpMatchesTheGrowthOfTheState) {
  const StepCase& c = GetParam();
  NotchState s{};
  ::testing::internal::CaptureStdout();
  NOTCH_INIT(s, c.omega0, 0.1f, c.zeta_d, c.h);
  const std::string out = ::testing::internal::GetCapturedStdout();
  float y = 0.0f;
  for (int k = 0; k < 4000 && std::isfinite(y); ++k) y = NOTCH_STEP(s, 1.0f, c.h, 0);
  const double size = std::fabs(double(s.XSTATE[0])) + std::fabs(double(s.XSTATE[1]));
  if (c.diverges) {
    EXPECT_FALSE(size < 1.0e6) << "the state should have grown";
    EXPECT_EQ(out.rfind(" WARNING : Notch filter step beyond the forward Euler stability limit;"
                        " the filter output will grow without bound: DT_NOTCH = ",
                        0),
              0u)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  } else {
    EXPECT_LT(size, 10.0) << "the state should have settled";
    EXPECT_EQ(out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NotchStepLimit,
    ::testing::Values(StepCase{6.0f, 0.25f, 0.1f, true},    // limit 0.0833
                      StepCase{6.0f, 0.25f, 0.075f, false}, // just inside
                      StepCase{0.6f, 0.7f, 0.1f, false},    // the bundled filter
                      StepCase{1.0f, 1.0f, 2.2f, true},     // critically damped, limit 2
                      StepCase{1.0f, 1.0f, 1.8f, false},
                      // Overdamped, limit 0.536: 2 ZETAD / OMEGA0 = 4 would not see it.
                      StepCase{1.0f, 2.0f, 0.6f, true}, StepCase{1.0f, 2.0f, 0.5f, false}));

TEST(NotchStepLimit, WarningNamesTheStepTheLimitAndTheParameters) {
  NotchState s{};
  ::testing::internal::CaptureStdout();
  NOTCH_INIT(s, 6.0f, 0.1f, 0.25f, 0.1f);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            " WARNING : Notch filter step beyond the forward Euler stability limit; the filter "
            "output will grow without bound: DT_NOTCH = 0.1 limit = 0.083333336 OMEGA0 = 6 "
            "ZETAD = 0.25\n");
  EXPECT_EQ(s.DCOEF, 1.0f) << "the filter is set up all the same";
}

// Parameter checks: one console line, then the process ends with a failure status.
struct BadParams {
  const char* what;
  float omega0, zeta_n, zeta_d;
  const char* line; // the whole of standard output
  float step = kStableStep;
};

class NotchRefusal : public test_support::ScratchDirTest,
                     public ::testing::WithParamInterface<BadParams> {};

TEST_P(NotchRefusal, WritesTheFirstFailingParameterAndEndsTheProcess) {
  const BadParams& p = GetParam();
  const test_support::ChildOutcome child = test_support::run_in_child([&p] {
    NotchState s{};
    NOTCH_INIT(s, p.omega0, p.zeta_n, p.zeta_d, p.step);
  });
  EXPECT_TRUE(child.exited) << p.what;
  EXPECT_NE(child.exit_status, 0) << p.what;
  EXPECT_EQ(child.out, p.line) << p.what;
  EXPECT_EQ(child.err, "") << p.what;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Parameters, NotchRefusal,
    ::testing::Values(
        BadParams{"zero centre frequency", 0.0f, 0.1f, 1.0f, " Wrong Omega_0: 0\n"},
        BadParams{"negative numerator damping", 2.0f, -0.5f, 1.0f, " Wrong Zeta_n: -0.5\n"},
        BadParams{"zero denominator damping", 2.0f, 0.5f, 0.0f, " Wrong Zeta_d: 0\n"},
        BadParams{"all three invalid: only the first is reported", -1.0f, -1.0f, -1.0f,
                  " Wrong Omega_0: -1\n"},
        BadParams{"numerator and denominator both invalid", 1.0f, 0.0f, -2.0f,
                  " Wrong Zeta_n: 0\n"},
        BadParams{"NaN centre frequency", kNaN, 0.1f, 1.0f, " Wrong Omega_0: NaN\n"},
        BadParams{"infinite denominator damping", 1.0f, 0.1f,
                  std::numeric_limits<float>::infinity(), " Wrong Zeta_d: Infinity\n"},
        // A negative step integrates the filter backwards in time, where it diverges; a zero
        // step would hold it still.
        BadParams{"negative step", 1.0f, 0.1f, 1.0f, " Wrong DT_notch: -0.1\n", -0.1f},
        BadParams{"zero step", 1.0f, 0.1f, 1.0f, " Wrong DT_notch: 0\n", 0.0f},
        BadParams{"NaN step", 1.0f, 0.1f, 1.0f, " Wrong DT_notch: NaN\n", kNaN},
        BadParams{"a damping and the step invalid: the damping is reported", 1.0f, 0.1f, -1.0f,
                  " Wrong Zeta_d: -1\n", 0.0f}));

} // namespace
} // namespace keldranor
