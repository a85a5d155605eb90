#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Checks the parameters (ending the process on a bad one: OMEGA0, ZETAN, ZETAD and the step
// DT_NOTCH must be positive finite numbers) and sets the filter up. A step
// DT_NOTCH beyond the forward Euler stability limit (2 ZETAD / OMEGA0 for ZETAD <= 1) is
// reported on the console once; the filter is set up all the same.
void NOTCH_INIT(NotchState& state, const float& OMEGA0, const float& ZETAN, const float& ZETAD,
                const float& DT_NOTCH);

// Advances the filter by one forward Euler step of h (unless repeat != 0) and returns its output.
float NOTCH_STEP(NotchState& state, const float& u, const float& h, const std::int32_t& repeat);

} // namespace keldranor
