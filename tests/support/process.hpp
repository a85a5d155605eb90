// Starting a program and watching how it ends, on POSIX systems and on Windows alike.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace keldranor::test_support {

// How a process ended.
struct ProcessEnd {
  bool started = false;   // false: the program could not be started at all
  bool exited = false;    // ended through exit (not killed by a signal or an exception)
  int exit_status = -1;   // when exited
  int signal = 0;         // POSIX signal, or the Windows exception code, when not exited
  bool timed_out = false; // killed by the runner after the time limit
};

struct ProgramRun {
  std::vector<std::string> args;     // args[0] is the program
  std::filesystem::path workdir;     // empty: the current directory
  std::filesystem::path out_file;    // standard output; empty: discarded
  std::filesystem::path err_file;    // error output; empty: discarded
  unsigned time_limit_seconds = 300; // a hung program is killed rather than waited for
};

// Starts the program and waits for it to end.
ProcessEnd run_program(const ProgramRun& run);

// The running program's own file.
std::filesystem::path own_executable();

// Ends this process at once, as a kill from outside would: no exit handlers, no flushing.
[[noreturn]] void kill_self();

// The `signal` of a process that ended through kill_self().
extern const int KILL_SIGNAL;

} // namespace keldranor::test_support
