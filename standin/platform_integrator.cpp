/*
 * Advances the platform's position, velocity and acceleration by one fixed time step per call,
 * with the damping and stiffness treated implicitly. The start routine adds the mass matrices,
 * factorises the sum and the step's matrix, and must succeed before the first step. Each step then
 * solves for the new acceleration by substitution in those factors alone. The rotor's load reaches
 * the step already turned into global axes about the origin by the load routine at the end.
 */
#include "platform_integrator.hpp"

#include <cmath>

namespace keldranor::standin {
namespace {

// y = A x for a 6 x 6 matrix row by row, each row summed from its first column.
void multiply(const double (&m)[36], const double (&x)[6], double (&y)[6]) {
  for (int i = 0; i < 6; ++i) {
    double s = 0.0;
    for (int j = 0; j < 6; ++j) s += m[6 * i + j] * x[j];
    y[i] = s;
  }
}

// LU factorisation with partial pivoting, in place; false when a pivot is zero.
bool lu_factor(double (&m)[36], int (&pivot)[6]) {
  for (int k = 0; k < 6; ++k) {
    int p = k;
    for (int i = k + 1; i < 6; ++i) {
      if (std::fabs(m[6 * i + k]) > std::fabs(m[6 * p + k])) p = i;
    }
    pivot[k] = p;
    // The finiteness test also stops a NaN, which passes the comparison with zero.
    if (!(m[6 * p + k] != 0.0) || !std::isfinite(m[6 * p + k])) return false;
    if (p != k) {
      // Whole rows change places, stored multipliers included, so lu_solve can apply all the
      // exchanges before it eliminates.
      for (int j = 0; j < 6; ++j) {
        const double t = m[6 * k + j];
        m[6 * k + j] = m[6 * p + j];
        m[6 * p + j] = t;
      }
    }
    for (int i = k + 1; i < 6; ++i) {
      const double l = m[6 * i + k] / m[6 * k + k];
      m[6 * i + k] = l;
      for (int j = k + 1; j < 6; ++j) m[6 * i + j] -= l * m[6 * k + j];
    }
  }
  return true;
}

void lu_solve(const double (&m)[36], const int (&pivot)[6], const double (&r)[6], double (&y)[6]) {
  for (int i = 0; i < 6; ++i) y[i] = r[i];
  for (int k = 0; k < 6; ++k) {
    const double t = y[k];
    // The exchanges must run in the order in which they were made; a row that is its own pivot
    // stays put.
    y[k] = y[pivot[k]];
    y[pivot[k]] = t;
  }
  for (int i = 1; i < 6; ++i) {
    for (int j = 0; j < i; ++j) y[i] -= m[6 * i + j] * y[j];
  }
  for (int i = 5; i >= 0; --i) {
    for (int j = i + 1; j < 6; ++j) y[i] -= m[6 * i + j] * y[j];
    y[i] /= m[6 * i + i];
  }
}

// The constant and wave forces at time t.
void applied_force(const PlatformIntegrator& p, double t, double (&f)[6]) {
  // Stays zero without a wave table, leaving the constant force alone.
  double w[6] = {};
  if (p.wave != nullptr) wave_force_at(*p.wave, t, w);
  for (int i = 0; i < 6; ++i) f[i] = p.force[i] + w[i];
}

} // namespace

void platform_mass_solve(const double (&factor)[36], const double (&r)[6], double (&y)[6]) {
  for (int i = 0; i < 6; ++i) {
    double s = r[i];
    for (int k = 0; k < i; ++k) s -= factor[6 * i + k] * y[k];
    y[i] = s / factor[6 * i + i];
  }
  // L^T is read out of the lower triangle with its indices swapped. The rows run upwards because
  // row i needs the finished y[k] of the rows below it.
  for (int i = 5; i >= 0; --i) {
    double s = y[i];
    for (int k = i + 1; k < 6; ++k) s -= factor[6 * k + i] * y[k];
    y[i] = s / factor[6 * i + i];
  }
}

bool platform_integrator_start(PlatformIntegrator& p, const PlatformSettings& platform, double dt,
                               std::string& error) {
  p = PlatformIntegrator{};
  p.h = dt;
  for (int i = 0; i < 36; ++i) {
    p.mass[i] = platform.mass[i] + platform.added_mass[i];
    p.damping[i] = platform.damping[i];
    p.stiffness[i] = platform.stiffness[i];
  }
  for (int i = 0; i < 6; ++i) {
    p.quadratic[i] = platform.quadratic_damping[i];
    p.force[i] = platform.force[i];
    p.x[i] = platform.initial[i];
    p.v[i] = platform.initial_velocity[i];
  }
  // Points into `platform`, which must therefore outlive the stepping.
  p.wave = platform.has_wave ? &platform.wave : nullptr;
  if (!symmetric_positive_definite(p.mass, p.mass_factor)) {
    error = "MASS + ADDED_MASS is not symmetric positive definite";
    return false;
  }
  // For dt = 0.1 the weights are 0.05 on B and 0.0025 on C. They are fixed into the factors here,
  // so a changed p.h needs a new start.
  const double h2 = 0.5 * dt, h4 = 0.25 * dt * dt;
  for (int i = 0; i < 36; ++i) {
    p.s_lu[i] = p.mass[i] + h2 * p.damping[i] + h4 * p.stiffness[i];
  }
  if (!lu_factor(p.s_lu, p.s_pivot)) {
    error = "the step's matrix M + A + DT/2 B + DT^2/4 C is singular";
    return false;
  }
  return true;
}

void platform_integrator_step(PlatformIntegrator& p, const double (&rotor)[6]) {
  const double h = p.h;
  double q[6];
  // The product |v| v keeps the sign of v, so the drag opposes the motion: b = 3 and v = -2 give
  // +12.
  for (int i = 0; i < 6; ++i) q[i] = rotor[i] - p.quadratic[i] * std::fabs(p.v[i]) * p.v[i];
  double f[6], bv[6], cx[6], r[6];
  if (p.n == 0) {
    // The acceleration at the start from the equation of motion itself.
    applied_force(p, 0.0, f);
    multiply(p.damping, p.v, bv);
    multiply(p.stiffness, p.x, cx);
    for (int i = 0; i < 6; ++i) r[i] = f[i] + q[i] - bv[i] - cx[i];
    platform_mass_solve(p.mass_factor, r, p.a);
    // With no step before, q_prev = q makes the extrapolation below return q itself.
    for (int i = 0; i < 6; ++i) p.q_prev[i] = q[i];
  }
  // Time comes from the step count, so rounding does not build up over a long run.
  applied_force(p, double(p.n + 1) * h, f);
  double vp[6], xp[6];
  for (int i = 0; i < 6; ++i) {
    // The parts of x and v at t_n+1 that are already known; the share of the unknown acceleration
    // sits in S.
    vp[i] = p.v[i] + 0.5 * h * p.a[i];
    xp[i] = p.x[i] + h * p.v[i] + 0.25 * h * h * p.a[i];
  }
  multiply(p.damping, vp, bv);
  multiply(p.stiffness, xp, cx);
  // Loads of 10 and then 12 extrapolate to 2 * 12 - 10 = 14.
  for (int i = 0; i < 6; ++i) r[i] = f[i] + (2.0 * q[i] - p.q_prev[i]) - bv[i] - cx[i];
  double a1[6];
  lu_solve(p.s_lu, p.s_pivot, r, a1);
  for (int i = 0; i < 6; ++i) {
    const double sum = p.a[i] + a1[i];
    // x goes first because it needs v at t_n, which the next line overwrites.
    p.x[i] = p.x[i] + h * p.v[i] + 0.25 * h * h * sum;
    p.v[i] = p.v[i] + 0.5 * h * sum;
    p.a[i] = a1[i];
    p.q_prev[i] = q[i];
  }
  ++p.n;
}

void rotor_generalised_load(const double (&transf)[9], const float (&hubpos)[3], const float* fext,
                            Gyroscopic gyroscopic, double (&load)[6]) {
  const double f[3] = {fext[0], fext[1], fext[2]};
  const double r[3] = {hubpos[0], hubpos[1], hubpos[2]};
  // The sign touches the rotor's own moment only, not the moment of the hub force. A force of 1000
  // N along x at a hub 90 m up gives 90000 N m about y either way.
  const double sign = gyroscopic == Gyroscopic::REACTION ? -1.0 : 1.0;
  // Body-frame moment about the origin: the thrust's at the hub and the rotor's own.
  const double m[3] = {r[1] * f[2] - r[2] * f[1] + sign * double(fext[3]),
                       r[2] * f[0] - r[0] * f[2] + sign * double(fext[4]),
                       r[0] * f[1] - r[1] * f[0] + sign * double(fext[5])};
  for (int i = 0; i < 3; ++i) {
    load[i] = transf[i] * f[0] + transf[i + 3] * f[1] + transf[i + 6] * f[2];
    load[3 + i] = transf[i] * m[0] + transf[i + 3] * m[1] + transf[i + 6] * m[2];
  }
}

} // namespace keldranor::standin
