#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Checks the parameters (ending the process on a bad one) and sets the filter up.
void NOTCH_INIT(NotchState& state, const float& OMEGA0, const float& ZETAN, const float& ZETAD);

// Advances the filter by one forward Euler step of h (unless repeat != 0) and returns its output.
float NOTCH_STEP(NotchState& state, const float& u, const float& h, const std::int32_t& repeat);

} // namespace keldranor
