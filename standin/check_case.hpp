// keldranor-run --check CASE: the case file and the files it names checked as a run would
// check them, and the wind and turbine files by the library's own rules, without stepping.
#pragma once

#include "run.hpp"

#include <ostream>

namespace keldranor::standin {

// Checks the case of `args`. Prints "CASE: ok" on `out` and returns EXIT_OK when a run would
// start; otherwise says why on `err` and returns EXIT_BAD_CASE (case file, names, outputs),
// EXIT_LIBRARY_FAILED (the library refuses the inputs; its lines are quoted) or
// EXIT_NO_LIBRARY. The library's first call runs in a temporary folder removed afterwards,
// so that nothing lands in the output folder.
int check_case(const Arguments& args, std::ostream& out, std::ostream& err);

} // namespace keldranor::standin
