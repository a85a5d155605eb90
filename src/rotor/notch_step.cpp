// One forward Euler step of the notch filter, x' = A x + b u, y = c x + d u.
#include "rotor/notch_filter.hpp"

namespace keldranor {

float NOTCH_STEP(NotchState& state, const float& u, const float& h, const std::int32_t& repeat) {
  float* x = state.XSTATE;
  if (repeat == 0) {
    // Both derivatives from the old state, then both states advanced.
    const float dx1 = state.BCOEF[0] * u + x[1];
    const float dx2 = (state.ACOEF[0] * x[0] + state.ACOEF[1] * x[1]) + state.BCOEF[1] * u;
    x[0] = x[0] + h * dx1;
    x[1] = x[1] + h * dx2;
  }
  return (state.CCOEF[0] * x[0] + state.CCOEF[1] * x[1]) + state.DCOEF * u;
}

} // namespace keldranor
