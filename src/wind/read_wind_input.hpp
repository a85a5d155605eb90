#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Reads the wind specification file on unit_wind, echoes it to unit_result and fills the
// series (TIME, UWIND: MAX_WIND_SAMPLES entries each). status: 0, -1, or -20 (too long).
void READ_WIND_INPUT(std::int32_t& NT, float* TIME, float* UWIND, ControlData& control,
                     RotorData& rotor, const std::int32_t& unit_wind,
                     const std::int32_t& unit_result, std::int32_t& status);

} // namespace keldranor
