// Prescribed motion of the floating body (harmonic, or replayed from a file) and the
// kinematics the host hands over.
//
// The body origin moves by surge, sway and heave along the global axes; the body turns by
// roll phi, pitch theta and yaw psi (the ship convention: body to global is
// Rz(psi) Ry(theta) Rx(phi)). Each degree of freedom is x(t) = A sin(2 pi t / T).
#pragma once

#include "case_file.hpp"
#include "motion_file.hpp"

namespace keldranor::standin {

struct BodyState {
  double position[3];   // body origin, global frame, m
  double angles[3];     // roll, pitch, yaw, rad
  double transf[9];     // body to global, stored column by column
  double vel_global[3]; // translational velocity of the origin, global frame, m/s
  double omega_body[3]; // angular velocity, body frame, rad/s
  double acc_body[3];   // translational acceleration of the origin, body frame, m/s^2
  double alpha_body[3]; // angular acceleration, body frame, rad/s^2
  double rate[6];       // the six rates: m/s along global x, y, z; roll, pitch, yaw rates, rad/s
};

void body_state_at(const HarmonicMotion (&motion)[DOF_COUNT], double t, BodyState& state);

// The state at time t of a motion replayed from a file.
void body_state_at(const MotionTable& table, double t, BodyState& state);

// The state from the six positions x (surge, sway, heave in m along global x, y, z; roll,
// pitch, yaw in rad), their rates v and second rates a.
void body_state_from(const double (&x)[DOF_COUNT], const double (&v)[DOF_COUNT],
                     const double (&a)[DOF_COUNT], BodyState& state);

} // namespace keldranor::standin
