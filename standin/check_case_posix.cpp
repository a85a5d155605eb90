// keldranor-run --check on POSIX systems: the temporary folder by mkdtemp, the library's first
// call in a forked child whose console goes to a file.
#ifndef _WIN32

#include "check_case_os.hpp"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldranor::standin::check_os {
namespace {

namespace fs = std::filesystem;

std::string system_reason() { return std::error_code(errno, std::generic_category()).message(); }

} // namespace

fs::path make_unique_folder(const fs::path& parent, const std::string& stem, std::string& error) {
  // mkdtemp overwrites the six X in place, so the pattern is a writable string and afterwards
  // holds the folder's name.
  std::string pattern = (parent / (stem + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary folder in " + parent.string() + ": " + system_reason();
    return {};
  }
  return fs::path(pattern);
}

bool call_in_folder(const std::function<std::int32_t()>& first_call, const fs::path& dir,
                    const fs::path& console, CallOutcome& outcome, std::string& error) {
  // Text still buffered at the fork would be copied into the child and written a second time by
  // its own flush.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "cannot start the library's first call: " + system_reason();
    return false;
  }
  if (pid == 0) {
    // Status 3 tells the parent that the setup failed before the call; 0 and 1 carry its IERR.
    int status = 3;
    // Opened before chdir, so that a relative console path still starts from the parent's folder.
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (::chdir(dir.c_str()) == 0 && fd >= 0 && ::dup2(fd, 1) == 1 && ::dup2(fd, 2) == 2) {
      status = first_call() == 0 ? 0 : 1;
    }
    // _exit skips the exit handlers and static destructors inherited from the parent, and also
    // stream flushing, hence the flush first.
    std::fflush(nullptr);
    ::_exit(status);
  }
  int raw = 0;
  // A signal may interrupt the wait, which is then repeated.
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
  // A child exiting with status 2 is reported as refused and ended, "status 2"; one killed by
  // signal 11 as "signal 11".
  if (WIFEXITED(raw) && WEXITSTATUS(raw) != 0 && WEXITSTATUS(raw) != 1) {
    outcome.ended = true;
    outcome.ended_how = "status " + std::to_string(WEXITSTATUS(raw));
  } else if (WIFSIGNALED(raw)) {
    outcome.ended = true;
    outcome.ended_how = "signal " + std::to_string(WTERMSIG(raw));
  }
  return true;
}

} // namespace keldranor::standin::check_os

#endif // !_WIN32
