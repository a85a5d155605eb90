/*
 * Computes the floating body's state at a time t: position, rotation matrix, and velocities and
 * accelerations in the frames BodyState asks for. Both body_state_at overloads first fill local
 * arrays x, v and a for the six degrees of freedom, one from sines and the other from a motion
 * table. They then hand these to body_state_from, which does all the frame conversion. It expects
 * angles in radians: the sine path converts from degrees, while the table path passes on what
 * motion_at delivers without scaling.
 */
#include "body_motion.hpp"
#include "elementary/double_functions.hpp"

#include <cmath>

namespace keldranor::standin {
namespace {

constexpr double PI = 3.14159265358979323846;

// Value, rate and second rate of A sin(2 pi t / T); angles converted to radians.
void harmonic(const HarmonicMotion& m, double t, double scale, double& x, double& v, double& a) {
  // The zeros are the result for a degree of freedom at rest. A zero amplitude, or a period that
  // is zero, negative or not a number, leaves here before the division by the period.
  x = v = a = 0.0;
  if (m.amplitude == 0.0 || !(m.period > 0.0)) return;
  const double w = 2.0 * PI / m.period;
  const double amp = m.amplitude * scale;
  x = amp * elementary_kernels::sin_double(w * t);
  v = amp * w * elementary_kernels::cos_double(w * t);
  a = -amp * w * w * elementary_kernels::sin_double(w * t);
}

} // namespace

void body_state_at(const HarmonicMotion (&motion)[DOF_COUNT], double t, BodyState& s) {
  double x[DOF_COUNT], v[DOF_COUNT], a[DOF_COUNT];
  for (int i = 0; i < 3; ++i) harmonic(motion[SURGE + i], t, 1.0, x[i], v[i], a[i]);
  // The scale enters the amplitude, so the rates follow in rad/s: 5 degrees gives an amplitude of
  // 0.0873 rad.
  for (int i = 3; i < 6; ++i) harmonic(motion[i], t, PI / 180.0, x[i], v[i], a[i]);
  body_state_from(x, v, a, s);
}

void body_state_at(const MotionTable& table, double t, BodyState& s) {
  double x[DOF_COUNT], v[DOF_COUNT], a[DOF_COUNT];
  motion_at(table, t, x, v, a);
  body_state_from(x, v, a, s);
}

void body_state_from(const double (&x)[DOF_COUNT], const double (&v)[DOF_COUNT],
                     const double (&a)[DOF_COUNT], BodyState& s) {
  double acc_global[3];
  for (int i = 0; i < DOF_COUNT; ++i) s.rate[i] = v[i];
  for (int i = 0; i < 3; ++i) {
    s.position[i] = x[i];
    s.vel_global[i] = v[i];
    acc_global[i] = a[i];
  }
  double rate[3], rate2[3];
  for (int i = 0; i < 3; ++i) {
    s.angles[i] = x[ROLL + i];
    rate[i] = v[ROLL + i];
    rate2[i] = a[ROLL + i];
  }

  const double cf = elementary_kernels::cos_double(s.angles[0]),
               sf = elementary_kernels::sin_double(s.angles[0]);
  const double ct = elementary_kernels::cos_double(s.angles[1]),
               st = elementary_kernels::sin_double(s.angles[1]);
  const double cp = elementary_kernels::cos_double(s.angles[2]),
               sp = elementary_kernels::sin_double(s.angles[2]);

  // R = Rz(psi) Ry(theta) Rx(phi); element (i, j) at index i + 3 j.
  double* R = s.transf;
  // Each group of three is a body axis in global components. With a yaw of 90 degrees alone, R[0]
  // = 0 and R[1] = 1, so body x points along global y.
  R[0] = cp * ct;
  R[1] = sp * ct;
  R[2] = -st;
  R[3] = cp * st * sf - sp * cf;
  R[4] = sp * st * sf + cp * cf;
  R[5] = ct * sf;
  R[6] = cp * st * cf + sp * sf;
  R[7] = sp * st * cf - cp * sf;
  R[8] = ct * cf;

  // Body-frame angular velocity from the roll, pitch and yaw rates, and its derivative.
  const double df = rate[0], dt = rate[1], dp = rate[2];
  // Example: no roll, pitch 30 degrees and a yaw rate of 0.2 rad/s alone give -0.1, 0 and 0.173.
  s.omega_body[0] = df - dp * st;
  s.omega_body[1] = dt * cf + dp * ct * sf;
  s.omega_body[2] = -dt * sf + dp * ct * cf;
  // The product rule on the three lines above: besides the second rates, each angle's own rate
  // multiplies the derivative of its sine or cosine.
  s.alpha_body[0] = rate2[0] - rate2[2] * st - dp * dt * ct;
  s.alpha_body[1] =
      rate2[1] * cf - dt * df * sf + rate2[2] * ct * sf - dp * dt * st * sf + dp * df * ct * cf;
  s.alpha_body[2] =
      -rate2[1] * sf - dt * df * cf + rate2[2] * ct * cf - dp * dt * st * cf - dp * df * ct * sf;

  // a_body = R^T a_global.
  for (int j = 0; j < 3; ++j) {
    s.acc_body[j] =
        R[3 * j] * acc_global[0] + R[3 * j + 1] * acc_global[1] + R[3 * j + 2] * acc_global[2];
  }
}

} // namespace keldranor::standin
