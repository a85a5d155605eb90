// The operating-system part of keldranor-run --check, one implementation per platform:
// check_case_posix.cpp (mkdtemp, the first call in a forked child) and check_case_windows.cpp
// (a numbered folder, the first call in this process). check_case.cpp holds the rest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace keldranor::standin::check_os {

// A new empty folder in `parent` whose name begins with `stem`; empty on failure, with the
// cause in `error`.
std::filesystem::path make_unique_folder(const std::filesystem::path& parent,
                                         const std::string& stem, std::string& error);

// How the library's call went, and what it said.
struct CallOutcome {
  bool refused = false;                   // IERR was not 0
  bool ended = false;                     // the library ended the process itself
  std::string ended_how;                  // its status or signal, when it did
  std::string console;                    // what it wrote on the console
  std::vector<std::string> result_errors; // the error lines of its result file
};

// Runs `first_call` (which returns the call's IERR) in `dir`, its console written to
// `console`. On POSIX systems it runs in a child process, so that a library that ends the
// process over an input it cannot read is reported like any other refusal; on Windows in this
// process, with its standard output caught in the file, so that a library that ends the
// process ends the check with its own status. False, with the cause in `error`, when the call
// could not be made.
bool call_in_folder(const std::function<std::int32_t()>& first_call,
                    const std::filesystem::path& dir, const std::filesystem::path& console,
                    CallOutcome& outcome, std::string& error);

} // namespace keldranor::standin::check_os
