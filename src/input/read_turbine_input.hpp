#pragma once
#include <cstdint>
#include "model/records.hpp"

namespace keldranor {

// Reads and echoes the turbine input file; IERR = -1 on a refusal, never set to 0.
void READ_TURBINE_INPUT(ControlData& control, RotorData& rotor, CoefTable& CT, CoefTable& CP,
                        const std::int32_t& UNIT_TURBINE, const std::int32_t& UNIT_RESULT,
                        std::int32_t& IERR);

} // namespace keldranor
