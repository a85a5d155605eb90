/*
 * Handles the --post command from the first look at argv to the exit status. is_post_command only
 * detects the mode; run_post then has parse_post_arguments fill one PostArguments and hands that
 * same set to post_folder for each folder in turn. A status of -1 from the parser means go on,
 * while 0 or more ends the command before a folder is touched. Options therefore apply to all the
 * folders, wherever they stand on the line.
 */
#include "post_run.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr int EXIT_POST_BAD = 3; // the command line, a prepared case, no time step

void post_usage(std::ostream& out) {
  out << "Usage: keldranor-run --post [--dt S] [--result NAME] RUN_DIR...\n"
         "\n"
         "Writes summary.json, loads.out and cycles.bin into each RUN_DIR from the traces a\n"
         "host left there: fort.99 (required) and fort.98, each plain or compressed (.gz).\n"
         "\n"
         "      --dt S         the time step of the run, s (default: DT of the run's prepared\n"
         "                     case, case.txt in RUN_DIR or the folder above it; else the\n"
         "                     mean step of the trace times)\n"
         "      --result NAME  the run's result file, relative to RUN_DIR: the wind and the\n"
         "                     thrust table as the library echoed them, when there is no case\n"
         "\n"
         "Exit status: 0 every folder done, 3 a wrong command line or prepared case, or no\n"
         "time step, 4 a folder whose traces cannot be read or whose outputs cannot be\n"
         "written. See docs/standin.md.\n";
}

// from_chars takes no leading blank or plus sign, and the end check refuses a tail: "0.05" passes;
// "0.05s", "+1", "0" and "inf" do not.
bool positive_number(const std::string& text, double& value) {
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size() && std::isfinite(value) && value > 0.0;
}

} // namespace

bool is_post_command(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--post") return true;
  }
  return false;
}

int parse_post_arguments(int argc, const char* const* argv, PostArguments& args, std::ostream& out,
                         std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Skipped wherever it stands, since is_post_command accepts it in any position.
    if (arg == "--post") continue;
    if (arg == "-h" || arg == "--help") {
      post_usage(out);
      return 0;
    }
    std::string value;
    const bool has_value = arg == "--dt" || arg == "--result";
    // The value is whatever comes next, even if it starts with a dash; ++i steps over it so the
    // loop does not read it as a folder.
    if (has_value) {
      if (i + 1 >= argc) {
        err << "keldranor-run: " << arg << " needs a value\n";
        return EXIT_POST_BAD;
      }
      value = argv[++i];
    }
    if (arg == "--dt") {
      if (!positive_number(value, args.dt)) {
        err << "keldranor-run: --dt: expected a positive time step in s, found \"" << value
            << "\"\n";
        return EXIT_POST_BAD;
      }
    } else if (arg == "--result") {
      args.result = value;
    } else if (!arg.empty() && arg[0] == '-') {
      err << "keldranor-run: --post takes --dt and --result, not " << arg << "\n";
      post_usage(err);
      return EXIT_POST_BAD;
    } else {
      args.folders.push_back(arg);
    }
  }
  if (args.folders.empty()) {
    err << "keldranor-run: --post needs one or more run folders\n";
    post_usage(err);
    return EXIT_POST_BAD;
  }
  return -1;
}

int run_post(int argc, const char* const* argv, const char* version) {
  PostArguments args;
  const int status = parse_post_arguments(argc, argv, args, std::cout, std::cerr);
  if (status >= 0) return status;
  // A failing folder does not stop the others: statuses 0, 4 and 3 in that order give 4.
  int worst = 0;
  for (const std::string& folder : args.folders) {
    worst = std::max(worst, post_folder(folder, args, version, std::cout, std::cerr));
  }
  return worst;
}

} // namespace keldranor::standin
