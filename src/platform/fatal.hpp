// Ending the process on purpose, as a Fortran STOP after an unrecoverable input error would.
#pragma once

#include <string_view>

namespace keldranor {

inline constexpr int FATAL_EXIT_STATUS = 2;

// Writes `message` (if not empty) as one line on the console's error output, flushes and
// closes every channel, then ends the process with FATAL_EXIT_STATUS. Never returns.
[[noreturn]] void end_process(std::string_view message);

} // namespace keldranor
