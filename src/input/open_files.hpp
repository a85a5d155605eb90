#pragma once
#include <cstdint>

namespace keldranor {

// Opens the wind specification (87), turbine input (85) and result (86) files named in the
// host's 360-character FILNAM block. IOSTAT > 0 on failure.
void OPEN_FILES(const char* FILNAM, std::int32_t& UNIT_TURBINE, std::int32_t& UNIT_RESULT,
                std::int32_t& UNIT_WIND, std::int32_t& IOSTAT);

} // namespace keldranor
