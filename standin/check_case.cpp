#include "check_case.hpp"

#include "body_motion.hpp"
#include "check_case_os.hpp"
#include "host_arrays.hpp"
#include "library_messages.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

constexpr const char* CHECK_RESULT = "check.res";    // the result file of the library's call
constexpr const char* CHECK_CONSOLE = "console.txt"; // its console, both outputs

// A new empty folder beside the run's output folder, with the same parent, so that a name
// relative to the output folder reaches the same file from it. Parents that do not exist yet
// are made, the first of them given in `made_from` (to be removed with the folder). Empty on
// failure, with the cause in `error`.
fs::path make_check_folder(const fs::path& run_dir, fs::path& made_from, std::string& error) {
  std::error_code ec;
  const fs::path parent = run_dir.parent_path();
  for (fs::path p = parent; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    made_from = p;
    if (p == p.parent_path()) break;
  }
  fs::create_directories(parent, ec);
  if (ec) {
    error = "cannot make " + parent.string() + ", the output folder's parent: " + ec.message();
    return {};
  }
  std::string stem(1, '.');
  stem.append(run_dir.filename().string()).append(".check-");
  return check_os::make_unique_folder(parent, stem, error);
}

// An input named relative to the output folder without leaving it (it lies inside): a copy
// under the same name in the check folder, which does not see the output folder's files.
bool place_inside_input(const std::string& name, const fs::path& file, const fs::path& dir,
                        std::string& error) {
  const fs::path relative(name);
  if (relative.is_absolute() || (!relative.empty() && *relative.begin() == "..")) return true;
  std::error_code ec;
  fs::create_directories((dir / relative).parent_path(), ec);
  if (!ec) fs::copy_file(file, dir / relative, ec);
  if (ec) error = "cannot copy " + file.string() + " into the temporary folder: " + ec.message();
  return !ec;
}

// The first call of a run, with the body at rest at t = 0: it opens and reads the wind and
// turbine files and prepares the series. Returns the call's IERR.
std::int32_t first_call(gfexfo_fn* gfexfo, const CaseSettings& settings,
                        const std::string& wind_name, const std::string& turbine_name) {
  HostArrays host;
  if (!host_arrays_init(host, settings, wind_name, turbine_name, CHECK_RESULT)) return -1;
  BodyState rest;
  const double zero[DOF_COUNT] = {};
  body_state_from(zero, zero, zero, rest);
  host_arrays_set_step(host, settings, 0.0, rest, 1, 0);
  host_call(gfexfo, host);
  return host.ierr;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

int check_case(const Arguments& args, std::ostream& out, std::ostream& err) {
  PreparedRun run;
  const int status = prepare_check(args, run, err);
  if (status != CONTINUE) return status;

  // The library works in a folder beside the output folder, and gets the input names exactly
  // as the run will pass them.
  std::string wind, turbine, error;
  fs::path made_from;
  const fs::path dir = make_check_folder(run.run_dir, made_from, error);
  if (dir.empty()) {
    err << "keldranor-run: " << error << "; the library's first call needs a folder there\n";
    return EXIT_NO_LIBRARY;
  }
  std::error_code ec;
  const auto remove_folder = [&] {
    fs::remove_all(dir, ec);
    if (!made_from.empty()) fs::remove_all(made_from, ec);
  };
  if (!host_input_names(run.settings, run.run_dir, wind, turbine)) {
    remove_folder();
    err << "keldranor-run: the wind or turbine file name does not fit the host's 120-character "
           "field, not even relative to the output folder "
        << run.run_dir.string() << "\n";
    return EXIT_BAD_CASE;
  }
  if (!place_inside_input(wind, run.settings.wind_file, dir, error) ||
      !place_inside_input(turbine, run.settings.turbine_file, dir, error)) {
    remove_folder();
    err << "keldranor-run: " << error << "\n";
    return EXIT_NO_LIBRARY;
  }
  check_os::CallOutcome outcome;
  const auto call = [&] { return first_call(run.gfexfo, run.settings, wind, turbine); };
  const bool called = check_os::call_in_folder(call, dir, dir / CHECK_CONSOLE, outcome, error);
  if (called) {
    outcome.console = read_text(dir / CHECK_CONSOLE);
    if (outcome.refused) outcome.result_errors = result_file_errors(dir / CHECK_RESULT);
  }
  remove_folder();
  if (!called) {
    err << "keldranor-run: " << error << "\n";
    return EXIT_NO_LIBRARY;
  }
  if (!outcome.refused) {
    // A warning does not stop a run, but it may waste one: it is passed on.
    std::istringstream lines(outcome.console);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("WARNING") != std::string::npos) {
        err << "keldranor-run: " << args.case_file << ": the library warns:" << line << "\n";
      }
    }
    out << args.case_file << ": ok\n";
    return EXIT_OK;
  }
  err << "keldranor-run: " << args.case_file << ": the library refuses the inputs";
  if (outcome.ended) err << " (it would end the process, " << outcome.ended_how << ")";
  err << "; it says:\n";
  std::istringstream lines(outcome.console);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) err << "  " << line << "\n";
  }
  if (!outcome.result_errors.empty()) {
    err << "  and in its result file:\n";
    for (const std::string& line : outcome.result_errors) err << "  " << line << "\n";
  }
  return EXIT_LIBRARY_FAILED;
}

} // namespace keldranor::standin
