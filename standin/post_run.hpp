// keldranor-run --post: the outputs of a run (summary.json, loads.out) from the traces that
// a host left in its run folder, for runs made in the simulation host rather than here.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace keldranor::standin {

struct PostArguments {
  std::vector<std::string> folders;
  double dt = 0.0;    // --dt; 0 when not given
  std::string result; // --result: the run's result file, relative to each folder
};

// True when the command line asks for --post.
bool is_post_command(int argc, const char* const* argv);

// Reads a --post command line into `args`; returns -1 to go on, or the exit status.
int parse_post_arguments(int argc, const char* const* argv, PostArguments& args, std::ostream& out,
                         std::ostream& err);

// Post-processes one run folder; returns 0 when its outputs are written, else the exit status
// (3: its prepared case is wrong or no time step can be found, 4: its traces cannot be read or
// its outputs written), with the reason on `err`.
int post_folder(const std::string& folder, const PostArguments& args, const char* version,
                std::ostream& out, std::ostream& err);

// The whole --post command: every folder in turn; returns the largest status of them.
int run_post(int argc, const char* const* argv, const char* version);

} // namespace keldranor::standin
