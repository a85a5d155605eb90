#pragma once
#include <cstdint>

namespace keldranor {

// Opens the wind specification (87), turbine input (85) and result (86) files named in the
// host's 360-character FILNAM block. IOSTAT > 0 on failure: the error number of the refused
// opening, or 17 for a result file that is the same file as an input or as the default file
// of channel 98, 99 or 86 (such a result file is left untouched). Inputs that are not regular
// files are refused by the opening itself.
void OPEN_FILES(const char* FILNAM, std::int32_t& UNIT_TURBINE, std::int32_t& UNIT_RESULT,
                std::int32_t& UNIT_WIND, std::int32_t& IOSTAT);

} // namespace keldranor
