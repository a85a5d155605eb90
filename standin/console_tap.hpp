// The library writes its warnings and errors on the console, where a script reading the
// run's summary never sees them. While the library is called, the tap passes the process's
// standard output and error output through unchanged and keeps the library's warning and
// error lines for summary.json. POSIX systems only; elsewhere it keeps nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

// A console line of the library that belongs in the summary: its warnings (" WARNING : "),
// errors (" ERROR ", "*** ERROR ***", "FEIL") and the platform's complaints ("KELDRANOR: ").
bool is_library_warning(std::string_view line);

// Starts passing both console outputs through the tap; false when it cannot (the console is
// then left as it is).
bool console_tap_start();

// Puts the console back as it was and returns the library lines seen since the start, in
// order, trailing blanks removed. Safe to call when the tap is not running.
std::vector<std::string> console_tap_stop();

} // namespace keldranor::standin
