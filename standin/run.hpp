// The stand-in host's run, in three stages: the command line, the preparation (case file,
// output folder, host arrays, the library's entry routine) and the stepping.
#pragma once

#include "case_file.hpp"
#include "host_arrays.hpp"
#include "report.hpp"

#include "keldranor.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace keldranor::standin {

// Status 2 is the library's own, when it ends the process over an unreadable input line or
// invalid notch filter parameters; the stand-in's statuses keep clear of it.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_LIBRARY_FAILED = 1; // the library reported failure or returned no number
inline constexpr int EXIT_LIBRARY_ENDED = 2;  // the library's own, when it ends the process
inline constexpr int EXIT_BAD_CASE = 3;       // usage or case file
inline constexpr int EXIT_NO_LIBRARY = 4;     // library or output folder not usable
inline constexpr int EXIT_PLATFORM_STOPPED = 5; // a coupled platform left its model's range
inline constexpr int CONTINUE = -1;             // a stage went well: go on to the next

struct Arguments {
  std::string library;
  std::string output;
  std::string case_file;
  bool check = false; // --check: check the case, do not run it
  // --dump-host-arrays FILE, made absolute; empty without it
  std::filesystem::path dump_host_arrays;
};

// Reads the command line into `args`. Returns CONTINUE, or the exit status when the program
// ends here (help, version, a wrong option). `version` is what --version prints.
int parse_arguments(int argc, const char* const* argv, const char* version, Arguments& args,
                    std::ostream& out, std::ostream& err);

struct PreparedRun {
  CaseSettings settings;
  std::string library;           // as loaded: absolute when it names a folder
  std::filesystem::path run_dir; // absolute; the process works in it from here on
  HostArrays host;
  gfexfo_fn* gfexfo = nullptr;
  bool case_read = false;    // the case file was read and checked
  bool folder_ready = false; // run_dir exists and is a folder
  // Where every call's host arrays go (empty: nowhere)
  std::filesystem::path dump_host_arrays;
};

// Reads the case, sets up the output folder and the host arrays, loads the library and moves
// into the output folder. Returns CONTINUE or the exit status.
int prepare_run(const Arguments& args, PreparedRun& run, std::ostream& err);

// The same checks of the case as prepare_run, without making the output folder or moving
// into it: for --check. Returns CONTINUE or the exit status.
int prepare_check(const Arguments& args, PreparedRun& run, std::ostream& err);

// The names of the wind and turbine files as the host passes them to a library working in
// `run_dir`; false when one fits the 120-character field neither absolute nor relative.
bool host_input_names(const CaseSettings& settings, const std::filesystem::path& run_dir,
                      std::string& wind, std::string& turbine);

// host_input_names, saying on `err` which name does not fit.
bool fitting_input_names(const Arguments& args, const CaseSettings& settings,
                         const std::filesystem::path& run_dir, std::string& wind,
                         std::string& turbine, std::ostream& err);

// Loads `library` and finds its entry routine; on failure `error` says why.
bool open_entry_routine(const std::string& library, gfexfo_fn*& entry, std::string& error);

// Calls the library once per step (twice with IREPEAT), keeps the record's statistics and
// fatigue count, and writes loads.csv, loads.out (its title naming `version`) and cycles.bin
// as it goes. Returns EXIT_OK, EXIT_LIBRARY_FAILED or EXIT_NO_LIBRARY.
int step_run(PreparedRun& run, RunRecord& record, const char* version, std::ostream& err);

// The whole program: header, stepping, summary. `version` is the project's version.
int run_standin(int argc, const char* const* argv, const char* version);

} // namespace keldranor::standin
