// Builder of one rotor-load call, for tests and benchmarks: everything ROTOR_LOADS reads, with
// a plain case to start from, and the call itself.
#pragma once

#include <cstdint>

#include "model/records.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rotor_loads.hpp"

namespace keldranor::test_support {

// Everything one ROTOR_LOADS call reads.
struct RotorCall {
  RotorData rotor{};
  ControlData control{};
  CoefTable CT{}, CP{};
  float HUBPOS[3] = {0, 0, 0};
  float BODYMOT[12] = {};
  float TRANSF[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float VELLOC[6] = {};
  float ACCEL[6] = {};
  float RHO = 1.225f, TSIM = 1.0f, DTSIM = 0.1f;
  std::int32_t IFIRST = 0, MODE = 2, IREPEAT = 0;

  float* v_g() { return BODYMOT + 6; }
  float* omega_b() { return VELLOC + 3; }
  float* a_b() { return ACCEL; }
  float* alpha_b() { return ACCEL + 3; }
};

// A 60 m rotor with a 10 m/s wind along the body x-axis, the body at rest and level.
inline RotorCall base_rotor_call() {
  RotorCall c;
  c.rotor.RADIUS = 60.0f;
  c.rotor.XAXIS[0] = 1.0f;
  c.rotor.UCUR = 10.0f;
  c.rotor.RPM = 12.0f;
  c.rotor.INERTIA = 4.0e7f;
  c.rotor.TMEAN = 4.0f;
  c.rotor.OMEGA0 = 0.6f;
  c.rotor.ZETAN = 0.05f;
  c.rotor.ZETAD = 0.5f;
  c.rotor.DT_NOTCH = 0.1f;
  c.control.NCT = 4;
  c.control.NCP = 4;
  const float U[4] = {0.0f, 5.0f, 15.0f, 25.0f};
  const float Ct[4] = {0.9f, 0.85f, 0.5f, 0.2f};
  const float Cp[4] = {0.0f, 0.45f, 0.3f, 0.1f};
  for (int k = 0; k < 4; ++k) {
    c.CT.U[k] = c.CP.U[k] = U[k];
    c.CT.C[k] = Ct[k];
    c.CP.C[k] = Cp[k];
  }
  return c;
}

// The call as the host's entry makes it, with the notch filter's state `notch`.
inline void call_rotor_loads(RotorCall& c, NotchState& notch, float* LOADS, std::int32_t& status) {
  ROTOR_LOADS(LOADS, c.HUBPOS, c.BODYMOT, c.TRANSF, c.RHO, c.TSIM, c.DTSIM, c.CT, c.CP, c.IFIRST,
              c.MODE, notch, c.IREPEAT, c.VELLOC, c.ACCEL, c.control, c.rotor, status);
}

} // namespace keldranor::test_support
