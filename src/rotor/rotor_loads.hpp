#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Rotor thrust and gyroscopic moment in the body frame for one host call; writes the channel
// 98 trace line when IREPEAT == 0. BODYMOT: 12 reals, TRANSF: 9, VELLOC: 6, ACCEL: 6 (the
// body's blocks). Sets status only through the routines it calls.
void ROTOR_LOADS(float* LOADS, const float* HUBPOS, const float* BODYMOT, const float* TRANSF,
                 const float& RHO, const float& TSIM, const float& DTSIM, const CoefTable& CT,
                 const CoefTable& CP, const std::int32_t& IFIRST, const std::int32_t& MODE,
                 NotchState& notch, const std::int32_t& IREPEAT, const float* VELLOC,
                 const float* ACCEL, const ControlData& control, const RotorData& rotor,
                 std::int32_t& status);

namespace testing {
// Returns the controller wind speed, the stored notch-path wind and the once-only console
// reports (empty table, table extrapolation) to their load-time state.
void rotor_loads_reset();
} // namespace testing

} // namespace keldranor
