// Rotor thrust and gyroscopic moment on the floating body for one host call.
//
// Thrust F_T = K Ct(U_c) U_c^2 along the rotor axis, K = rho pi R^2 / 2, with U_c the
// controller wind speed: the axial relative wind at the hub, used directly, averaged, or
// with the hub's axial motion passed through the notch filter first. Gyroscopic moment
// M = omega x H, H = (RPM 2 pi / 60) INERTIA along the rotor axis. Both in body components.
//
// Frame changes: global -> rotor is T^T (TRANSF^T v), rotor -> global is TRANSF (T v).
#include "rotor/rotor_loads.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "model/table_interp.hpp"
#include "platform/elementary.hpp"
#include "platform/channels.hpp"
#include "platform/format.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rot_coord_syst.hpp"
#include "rotor/running_mean.hpp"

namespace keldranor {

namespace {

constexpr float HALF_PI = 1.5707964f;
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;

// Kept from call to call; zero at load.
float U_CONTROL = 0.0f;             // controller wind speed U_c
float W_NOTCH_ROTOR[3] = {0, 0, 0}; // notch-path relative wind, rotor frame

// The channel-98 trace line: 64 fields of (2B, F18.5).
constexpr int TRACE_FIELDS = 64;
constexpr int TRACE_FIELD_WIDTH = 20;
char TRACE_LINE[TRACE_FIELDS * TRACE_FIELD_WIDTH];

void to_rotor(const float* TRANSF, const float* T, const float* v_global, float* v_rotor) {
  float v_body[3];
  MAT_T_VEC(TRANSF, v_global, v_body);
  MAT_T_VEC(T, v_body, v_rotor);
}

// Window length n = floor(TMEAN / DTSIM), the quotient of the two floats formed in double.
// A quotient that is not finite or beyond the 32-bit range (a zero time step, say) counts
// as a window longer than the buffer, so that the running mean refuses it.
std::int32_t mean_window(float TMEAN, float DTSIM) {
  const double q = std::floor(static_cast<double>(TMEAN) / static_cast<double>(DTSIM));
  if (!(q >= static_cast<double>(INT32_MIN) && q <= static_cast<double>(INT32_MAX))) {
    return MAX_MEAN_WINDOW + 1;
  }
  return static_cast<std::int32_t>(q);
}

} // namespace

namespace testing {
void rotor_loads_reset() {
  U_CONTROL = 0.0f;
  W_NOTCH_ROTOR[0] = W_NOTCH_ROTOR[1] = W_NOTCH_ROTOR[2] = 0.0f;
}
} // namespace testing

void ROTOR_LOADS(float* LOADS, const float* HUBPOS, const float* BODYMOT, const float* TRANSF,
                 const float& RHO, const float& TSIM, const float& DTSIM, const CoefTable& CT,
                 const CoefTable& CP, const std::int32_t& IFIRST, const std::int32_t& MODE,
                 NotchState& notch, const std::int32_t& IREPEAT, const float* VELLOC,
                 const float* ACCEL, const ControlData& control, const RotorData& rotor,
                 std::int32_t& status) {
  const float R = rotor.RADIUS;
  const float K = ((R * HALF_PI) * R) * RHO;

  float F[3] = {0, 0, 0};
  float M[3] = {0, 0, 0};
  float N[3] = {0, 0, 0};   // notch filter output, rotor frame
  float N_b[3] = {0, 0, 0}; // ... in the body frame
  float N_g[3] = {0, 0, 0}; // ... in the global frame
  const float r[3] = {HUBPOS[0], HUBPOS[1], HUBPOS[2]};

  float e1[3], e2[3], e3[3], T[9];
  rot_coord_syst(rotor, e1, e2, e3, T, status);
  if (status != 0) return;

  // Horizontal wind blowing towards theta, measured from global x towards global y.
  const float U = rotor.UCUR;
  const float theta = (rotor.WINDDIR * PI) / 180.0f;
  const float W[3] = {U * elementary::cos(theta), U * elementary::sin(theta), 0.0f};

  // Body kinematics in the global frame.
  const float* v_g = BODYMOT + 6;
  float omega_g[3], alpha_g[3], a_g[3], r_g[3];
  MAT_VEC(TRANSF, VELLOC + 3, omega_g);
  MAT_VEC(TRANSF, ACCEL + 3, alpha_g);
  MAT_VEC(TRANSF, ACCEL, a_g);
  MAT_VEC(TRANSF, r, r_g);

  // Hub velocity and acceleration (the acceleration only for the trace).
  float omega_x_r[3];
  CROSS_PRODUCT(omega_g, r_g, omega_x_r);
  float V[3], V_r[3];
  for (int k = 0; k < 3; ++k) V[k] = omega_x_r[k] + v_g[k];
  to_rotor(TRANSF, T, V, V_r);

  float alpha_x_r[3], centripetal[3];
  CROSS_PRODUCT(alpha_g, r_g, alpha_x_r);
  CROSS_PRODUCT(omega_g, omega_x_r, centripetal);
  float A[3], A_b[3], A_r[3];
  for (int k = 0; k < 3; ++k) A[k] = (alpha_x_r[k] + a_g[k]) + centripetal[k];
  MAT_T_VEC(TRANSF, A, A_b);
  MAT_T_VEC(T, A_b, A_r);

  // Notch path: the hub's axial velocity through the notch filter, taken off the wind.
  if (control.INOTCH > 0 && MODE > 2) {
    N[0] = NOTCH_STEP(notch, V_r[0], rotor.DT_NOTCH, IREPEAT);
    MAT_VEC(T, N, N_b); // rotor -> body -> global
    MAT_VEC(TRANSF, N_b, N_g);
    const float W_n[3] = {W[0] - N_g[0], W[1] - N_g[1], 0.0f - N_g[2]};
    to_rotor(TRANSF, T, W_n, W_NOTCH_ROTOR);
  }

  // Relative wind at the hub.
  const float W_rel[3] = {W[0] - V[0], W[1] - V[1], 0.0f - V[2]};
  float W_rel_r[3];
  to_rotor(TRANSF, T, W_rel, W_rel_r);

  // Axial wind speeds; a rotor does not draw thrust from wind coming from behind.
  const float U_ax = W_rel_r[0] < 0.0f ? 0.0f : W_rel_r[0];
  const float U_n = W_NOTCH_ROTOR[0] < 0.0f ? 0.0f : W_NOTCH_ROTOR[0];

  // Controller wind speed by run mode and control method; other run modes keep the last one.
  const bool notched = control.INOTCH > 0;
  if (MODE == 2) {
    U_CONTROL = U_ax;
  } else if (MODE == 3 || MODE == 4) {
    const float sample = notched ? U_n : U_ax;
    if (control.IMETH != 1) {
      U_CONTROL = sample;
    } else if (IREPEAT == 0) {
      const std::int32_t n = mean_window(rotor.TMEAN, DTSIM);
      if (n >= 1) {
        const MeanBuffer buffer = notched ? MeanBuffer::MEAN_NOTCHED : MeanBuffer::MEAN_DIRECT;
        float mean = 0.0f;
        RUNNING_MEAN(buffer, mean, TSIM, sample, IFIRST, n, status);
        if (status != 0) return;
        U_CONTROL = mean;
      } else {
        // Averaging period shorter than one time step.
        U_CONTROL = sample;
      }
    }
  }
  const float U_c = U_CONTROL;

  // Coefficients at the controller wind speed: Cp first, then Ct. A failed look-up stays in
  // the status word; the call still completes.
  float Cp = 0.0f, Ct = 0.0f, slope = 0.0f;
  TABLE_INTERP(CP.U, CP.C, control.NCP, U_c, Cp, slope, status);
  TABLE_INTERP(CT.U, CT.C, control.NCT, U_c, Ct, slope, status);

  const float F_T = (K * Ct) * (U_c * U_c);
  const float P = (K * Cp) * ((U_c * U_c) * U_c);

  const float F_r[3] = {F_T, 0.0f, 0.0f};
  MAT_VEC(T, F_r, F);

  // Gyroscopic moment of the spinning rotor, omega x H, in rotor components.
  float omega_r[3];
  to_rotor(TRANSF, T, omega_g, omega_r);
  const float H[3] = {((rotor.RPM * TWO_PI) / 60.0f) * rotor.INERTIA, 0.0f, 0.0f};
  float M_r[3];
  CROSS_PRODUCT(omega_r, H, M_r);
  MAT_VEC(T, M_r, M);

  LOADS[0] = F[0];
  LOADS[1] = F[1];
  LOADS[2] = F[2];
  LOADS[3] = M[0];
  LOADS[4] = M[1];
  LOADS[5] = M[2];

  if (IREPEAT != 0) return;

  char* out = TRACE_LINE;
  auto field = [&out](float v) {
    out[0] = ' ';
    out[1] = ' ';
    out += 2;
    out += put_F(out, 18, 5, v);
  };
  auto fields = [&field](const float* v, int count) {
    for (int k = 0; k < count; ++k) field(v[k]);
  };
  field(TSIM);
  for (int k = 0; k < 4; ++k) field(U_c);
  field(Ct);
  field(Cp);
  field(P);
  field(F_T);
  field(U);
  field(U_ax);
  fields(omega_g, 3);
  fields(TRANSF, 9);
  fields(T, 9);
  fields(V, 3);
  fields(W_rel, 3);
  fields(r, 3);
  fields(r_g, 3);
  fields(v_g, 3);
  field(U_n);
  field(N_g[0]);
  field(W[0]);
  field(V_r[0]);
  fields(A, 3);
  fields(A_b, 3);
  fields(A_r, 3);
  fields(alpha_g, 3);
  field(N[0]);
  channel_write_line(UNIT_ROTOR_TRACE, std::string_view(TRACE_LINE, sizeof TRACE_LINE));
}

} // namespace keldranor
