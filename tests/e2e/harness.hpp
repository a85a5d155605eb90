// End-to-end harness: every scenario runs in a fresh process (the test program started again,
// see support/child.hpp), in a fresh temporary directory, and drives the built shared library
// through the system's loader exactly as the host does.
// The parent sees what the child left behind: its exit status, its console output, the files
// in its working directory and the status and loads of every call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace e2e {

inline constexpr int MAX_BODIES = 3;

// One body's motion as the host hands it over.
struct BodyMotion {
  std::array<float, 9> TRANSF{1, 0, 0, 0, 1, 0, 0, 0, 1}; // body -> global, column by column
  std::array<float, 3> velocity{};                        // translational, global frame
  std::array<float, 3> angular_velocity{};                // body frame
  std::array<float, 3> acceleration{};                    // translational, body frame
  std::array<float, 3> angular_acceleration{};            // body frame
};

// The host's arguments of one call.
struct HostCall {
  std::int32_t MODE = 3;
  std::int32_t IBODY = 1;
  std::int32_t IFIRST = 0;
  std::int32_t IREPEAT = 0;
  float TSIM = 0.0f;
  float DTSIM = 0.1f;
  float RHO = 1.225e-3f;
  std::int32_t ICOORD = 1;
  std::int32_t IERR_IN = 0;
  std::array<float, 3> HUBPOS{};
  int nbodies = 1;
  std::array<BodyMotion, MAX_BODIES> bodies{};
  // Runs in the child just before the call (create a file, look at open descriptors, ...).
  std::function<void()> before;
};

// What one call returned.
struct CallRecord {
  float FEXT[9];
  std::int32_t IERR;
};

// The file names the host passes, relative to the scenario's working directory.
struct FileNames {
  std::string wind = "wind.inp";
  std::string turbine = "turbine.inp";
  std::string result = "result.out";
};

// A file to lay out in the working directory before the child starts.
struct InputFile {
  std::string name;
  std::string content;
};

struct Scenario {
  FileNames names;
  std::vector<InputFile> files;
  std::vector<HostCall> calls;
  std::int32_t accel_start = 1001; // IWORK(718): 1-based entry of body 1's acceleration block
};

struct RunResult {
  bool exited = false; // ended through exit (not by a signal)
  int exit_status = -1;
  int signal = 0;
  std::string harness_error; // the child could not load the library, say
  std::string notes;         // written by the child through note()
  std::string stdout_text;
  std::string stderr_text;
  std::vector<CallRecord> calls;
  std::string run_dir;

  bool has_file(const std::string& name) const;
  std::string file(const std::string& name) const; // "" when missing
  // Names of the files in the working directory, sorted.
  std::vector<std::string> files() const;
};

// Runs the scenario in a child process and collects what it left behind.
RunResult run_scenario(const Scenario& scenario);

// For `before` hooks: appends a line to the notes the parent receives.
void note(const std::string& line);

// For `before` hooks: the absolute paths of every regular file the child has open.
std::vector<std::string> open_regular_files();

// The host's 360-character block of three blank-padded 120-character names.
std::string filnam_block(const FileNames& names);

// Splits a text into lines (without their '\n'); a last line without '\n' counts too.
std::vector<std::string> split_lines(const std::string& text);

// Writes a text file (used by `before` hooks in the child, and by the parent).
using keldranor::test_support::write_file;

} // namespace e2e
