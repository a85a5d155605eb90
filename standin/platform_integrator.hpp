// The linear floating platform integrated step by step with the rotor's loads:
//
//   (M + A) x'' + B x' + b o |x'| o x' + C x = F + F_wave(t) + F_rotor(t)
//
// by the average-acceleration (trapezoidal) Newmark scheme, beta = 1/4, gamma = 1/2, whose
// linear part is implicit with one matrix S = M + A + h/2 B + h^2/4 C factorised once. The
// loads that depend on the state, the rotor's and the quadratic drag, come from the step's
// one library call at (t_n, x_n, x'_n); their value at t_n+1 is extrapolated linearly from the
// last two steps, 2 q_n - q_n-1, so that each step makes exactly one call and every call
// advances the library's filters at its own time. The whole scheme is of second order.
//
// All arithmetic is scalar double in a fixed order, so the state is the same bit for bit on
// every platform: the stand-in is a host, which may keep its state in double precision.
#pragma once

#include "platform_file.hpp"

#include <cstdint>
#include <string>

namespace keldranor::standin {

struct PlatformIntegrator {
  double h = 0.0;                         // time step, s
  double mass[36] = {};                   // M + A, row by row
  double damping[36] = {};                // B
  double stiffness[36] = {};              // C
  double quadratic[6] = {};               // b
  double force[6] = {};                   // constant force
  double mass_factor[36] = {};            // Cholesky factor of M + A
  double s_lu[36] = {};                   // LU factors of S, row by row, unit lower triangle
  int s_pivot[6] = {};                    // row exchanged with each row of S
  const WaveForceTable* wave = nullptr;   // none when nullptr
  double x[6] = {}, v[6] = {}, a[6] = {}; // at t_n
  double q_prev[6] = {};                  // state-dependent load of the step before
  std::int64_t n = 0;                     // steps taken
};

// Sets up the integrator from the platform and the step `dt`. False, with `error`, when the
// scheme's matrix S is singular.
bool platform_integrator_start(PlatformIntegrator& p, const PlatformSettings& platform, double dt,
                               std::string& error);

// Takes one step from t_n = n dt to t_n+1, given the rotor's generalised load at t_n (global
// frame, about the origin).
void platform_integrator_step(PlatformIntegrator& p, const double (&rotor)[6]);

// The rotor's loads as the library returns them (FEXT, body frame, force at the hub) brought
// to the body origin in the global frame: R F, R (hub x F) and +-R M. `transf` is the body to
// global matrix column by column.
void rotor_generalised_load(const double (&transf)[9], const float (&hubpos)[3], const float* fext,
                            Gyroscopic gyroscopic, double (&load)[6]);

// Solves (M + A) y = r with the Cholesky factor.
void platform_mass_solve(const double (&factor)[36], const double (&r)[6], double (&y)[6]);

} // namespace keldranor::standin
