#include "check_case.hpp"

#include "body_motion.hpp"
#include "host_arrays.hpp"
#include "library_messages.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace keldranor::standin {
namespace {

namespace fs = std::filesystem;

constexpr const char* CHECK_RESULT = "check.res";    // the result file of the library's call
constexpr const char* CHECK_CONSOLE = "console.txt"; // its console, both outputs

#ifndef _WIN32
std::string system_reason() { return std::error_code(errno, std::generic_category()).message(); }
#endif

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
#ifdef _WIN32
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const fs::path dir =
        parent / (stem + std::to_string(_getpid()) + "-" + std::to_string(attempt));
    if (fs::create_directory(dir, ec)) return dir;
    if (ec) break;
  }
  error = "cannot make a temporary folder in " + parent.string() + ": " + ec.message();
  return {};
#else
  std::string pattern = (parent / (stem + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary folder in " + parent.string() + ": " + system_reason();
    return {};
  }
  return fs::path(pattern);
#endif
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

// How the library's call went, and what it said.
struct CallOutcome {
  bool refused = false;                   // IERR was not 0
  bool ended = false;                     // the library ended the process itself
  std::string ended_how;                  // its status or signal, when it did
  std::string console;                    // what it wrote on the console
  std::vector<std::string> result_errors; // the error lines of its result file
};

#ifndef _WIN32
// POSIX: the call runs in a child process, so that a library that ends the process over an
// input it cannot read is reported like any other refusal.
bool call_in_folder(gfexfo_fn* gfexfo, const CaseSettings& settings, const std::string& wind,
                    const std::string& turbine, const fs::path& dir, CallOutcome& outcome,
                    std::string& error) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "cannot start the library's first call: " +
            std::error_code(errno, std::generic_category()).message();
    return false;
  }
  if (pid == 0) {
    int status = 3;
    const int fd = ::open((dir / CHECK_CONSOLE).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::chdir(dir.c_str()) == 0 && fd >= 0 && ::dup2(fd, 1) == 1 && ::dup2(fd, 2) == 2) {
      status = first_call(gfexfo, settings, wind, turbine) == 0 ? 0 : 1;
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) {
      error = "lost the library's first call";
      return false;
    }
  }
  if (WIFEXITED(raw) && WEXITSTATUS(raw) == 3) {
    error = "cannot work in the temporary folder " + dir.string();
    return false;
  }
  outcome.refused = !(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  if (WIFEXITED(raw) && WEXITSTATUS(raw) != 0 && WEXITSTATUS(raw) != 1) {
    outcome.ended = true;
    outcome.ended_how = "status " + std::to_string(WEXITSTATUS(raw));
  } else if (WIFSIGNALED(raw)) {
    outcome.ended = true;
    outcome.ended_how = "signal " + std::to_string(WTERMSIG(raw));
  }
  return true;
}
#else
// Windows: the call runs in this process with its standard output caught in a file; a
// library that ends the process then ends the check with its own status 2, its message on
// the error output.
bool call_in_folder(gfexfo_fn* gfexfo, const CaseSettings& settings, const std::string& wind,
                    const std::string& turbine, const fs::path& dir, CallOutcome& outcome,
                    std::string& error) {
  std::cout.flush();
  std::fflush(nullptr);
  std::error_code ec;
  const fs::path previous = fs::current_path(ec);
  fs::current_path(dir, ec);
  if (ec) {
    error = "cannot work in the temporary folder " + dir.string();
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE file = CreateFileA((dir / CHECK_CONSOLE).string().c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  if (file != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, file);
  outcome.refused = first_call(gfexfo, settings, wind, turbine) != 0;
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  fs::current_path(previous, ec);
  return true;
}
#endif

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
  CallOutcome outcome;
  const bool called = call_in_folder(run.gfexfo, run.settings, wind, turbine, dir, outcome, error);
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
