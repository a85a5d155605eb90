// The body kinematics handed to the library, against numerical derivatives of the prescribed
// motion: the matrix, the body-frame angular velocity and the accelerations must agree.

#include "../../standin/body_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace keldranor::standin;

namespace {

constexpr double PI = 3.14159265358979323846;
// Central differences with step H: truncation ~ H^2 w^3 A (below 1e-9 for these motions) and
// rounding ~ 1e-16 / H; 1e-7 leaves a wide margin and still catches any wrong sign or term.
constexpr double H = 1e-4;
constexpr double DERIVATIVE_TOLERANCE = 1e-7;
constexpr double ROUNDING_TOLERANCE = 1e-14; // orthonormality of a matrix built in double

double R(const BodyState& s, int i, int j) { return s.transf[i + 3 * j]; }

BodyState at(const HarmonicMotion (&m)[DOF_COUNT], double t) {
  BodyState s;
  body_state_at(m, t, s);
  return s;
}

struct MotionCase {
  const char* name;
  HarmonicMotion motion[DOF_COUNT];
};

const MotionCase CASES[] = {
    {"pitch and surge", {{2.0, 100.0}, {}, {}, {}, {4.0, 30.0}, {}}},
    {"yaw alone", {{}, {}, {}, {}, {}, {10.0, 60.0}}},
    {"all six", {{2.0, 100.0}, {1.0, 80.0}, {1.5, 20.0}, {5.0, 12.0}, {4.0, 30.0}, {8.0, 45.0}}},
};

TEST(BodyMotion, MatrixIsARotationFromBodyToGlobal) {
  for (const MotionCase& c : CASES) {
    for (double t : {0.0, 3.7, 17.0, 41.3}) {
      const BodyState s = at(c.motion, t);
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          double dot = 0.0;
          for (int i = 0; i < 3; ++i) dot += R(s, i, a) * R(s, i, b);
          EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, ROUNDING_TOLERANCE) << c.name;
        }
      }
      // Right-handed: column 1 x column 2 = column 3.
      EXPECT_NEAR(R(s, 1, 0) * R(s, 2, 1) - R(s, 2, 0) * R(s, 1, 1), R(s, 0, 2),
                  ROUNDING_TOLERANCE);
    }
  }
}

TEST(BodyMotion, AnglesFollowTheShipConvention) {
  // Yaw turns the body x-axis towards global y; pitch dips it (bow down); roll lifts body y.
  const double a = 20.0 * PI / 180.0;
  struct Single {
    int dof;
    int column;
    double x, y, z;
  } singles[] = {
      {YAW, 0, std::cos(a), std::sin(a), 0.0},
      {PITCH, 0, std::cos(a), 0.0, -std::sin(a)},
      {ROLL, 1, 0.0, std::cos(a), std::sin(a)},
  };
  for (const Single& c : singles) {
    HarmonicMotion m[DOF_COUNT] = {};
    m[c.dof] = {20.0, 40.0};
    const BodyState s = at(m, 10.0); // a quarter period: the full amplitude
    EXPECT_NEAR(R(s, 0, c.column), c.x, ROUNDING_TOLERANCE) << c.dof;
    EXPECT_NEAR(R(s, 1, c.column), c.y, ROUNDING_TOLERANCE) << c.dof;
    EXPECT_NEAR(R(s, 2, c.column), c.z, ROUNDING_TOLERANCE) << c.dof;
  }
}

TEST(BodyMotion, RatesAndAccelerationsAreTheDerivativesOfTheMotion) {
  for (const MotionCase& c : CASES) {
    for (double t : {0.0, 3.7, 17.0, 41.3}) {
      const BodyState s = at(c.motion, t), p = at(c.motion, t + H), m = at(c.motion, t - H);
      // skew(omega_body) = R^T dR/dt.
      double w[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          w[i][j] = 0.0;
          for (int k = 0; k < 3; ++k) w[i][j] += R(s, k, i) * (R(p, k, j) - R(m, k, j)) / (2 * H);
        }
      }
      EXPECT_NEAR(s.omega_body[0], w[2][1], DERIVATIVE_TOLERANCE) << c.name << " t " << t;
      EXPECT_NEAR(s.omega_body[1], w[0][2], DERIVATIVE_TOLERANCE) << c.name << " t " << t;
      EXPECT_NEAR(s.omega_body[2], w[1][0], DERIVATIVE_TOLERANCE) << c.name << " t " << t;
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.alpha_body[i], (p.omega_body[i] - m.omega_body[i]) / (2 * H),
                    DERIVATIVE_TOLERANCE)
            << c.name << " t " << t;
        EXPECT_NEAR(s.vel_global[i], (p.position[i] - m.position[i]) / (2 * H),
                    DERIVATIVE_TOLERANCE)
            << c.name << " t " << t;
      }
      // Acceleration of the origin: second difference in the global frame, then to the body.
      for (int j = 0; j < 3; ++j) {
        double a = 0.0;
        for (int k = 0; k < 3; ++k) {
          a += R(s, k, j) * (p.vel_global[k] - m.vel_global[k]) / (2 * H);
        }
        EXPECT_NEAR(s.acc_body[j], a, DERIVATIVE_TOLERANCE) << c.name << " t " << t;
      }
    }
  }
}

TEST(BodyMotion, ZeroAmplitudeLeavesTheBodyAtRest) {
  const HarmonicMotion none[DOF_COUNT] = {};
  const BodyState s = at(none, 12.3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.transf[i], i % 4 == 0 ? 1.0 : 0.0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.vel_global[i], 0.0);
    EXPECT_EQ(s.omega_body[i], 0.0);
    EXPECT_EQ(s.acc_body[i], 0.0);
    EXPECT_EQ(s.alpha_body[i], 0.0);
  }
}

} // namespace
