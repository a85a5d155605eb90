/*
 * Each platform half starts a program with its outputs sent to files or discarded, waits up to the
 * time limit, kills it when that passes, and reduces its end to a ProcessEnd. Windows joins the
 * arguments into one quoted command line and tells a crash from an exit by the exit code. POSIX
 * hands the argument list to posix_spawn and polls waitpid. KILL_SIGNAL is tied to kill_self on
 * both sides, so a caller can compare it with `signal` without knowing the platform.
 */
#include "support/process.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace keldranor::test_support {

#ifdef _WIN32

// An exception that ends a Windows process leaves its code, an NTSTATUS with both top bits
// set, as the exit code. TerminateProcess with this code stands for a kill from outside.
const int KILL_SIGNAL = static_cast<int>(0xC000013AUL); // STATUS_CONTROL_C_EXIT

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted, with
// backslashes doubled only where they precede a quote.
std::string quoted(const std::string& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    // Backslashes are held back until the next character shows whether they must be doubled.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n+1: the pairs read back as n and the odd one escapes
    // the quote. So a\"b is written as "a\\\"b".
    if (c == '"')
      q.append(2 * backslashes + 1, '\\');
    else
      q.append(backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');
  return q + "\"";
}

HANDLE output_handle(const std::filesystem::path& file) {
  // TRUE makes the handle inheritable; without it the new process could not use it as its console
  // output.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::string name = file.empty() ? std::string("NUL") : file.string();
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ProcessEnd run_program(const ProgramRun& run) {
  ProcessEnd end;
  std::string command;
  for (const std::string& a : run.args) {
    if (!command.empty()) command += ' ';
    command += quoted(a);
  }
  HANDLE out = output_handle(run.out_file);
  HANDLE err = output_handle(run.err_file);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::string dir = run.workdir.string();
  std::fflush(nullptr);
  const BOOL ok = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                  CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 dir.empty() ? nullptr : dir.c_str(), &si, &pi);
  // The new process has its own inherited copies, so the parent's are closed whether or not the
  // start succeeded.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!ok) return end;
  end.started = true;
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, run.time_limit_seconds * 1000u) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, static_cast<UINT>(KILL_SIGNAL));
    // TerminateProcess only requests the end. Waiting again makes sure that the exit code read
    // below is the final one.
    WaitForSingleObject(pi.hProcess, INFINITE);
    end.timed_out = true;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  // Code 3 is an exit with status 3; 0xC0000005 has both top bits set and goes to `signal`. A
  // process killed at the time limit also lands there, with KILL_SIGNAL.
  if ((code & 0xC0000000UL) == 0xC0000000UL) {
    end.signal = static_cast<int>(code);
  } else {
    end.exited = true;
    end.exit_status = static_cast<int>(code);
  }
  return end;
}

std::filesystem::path own_executable() {
  char name[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  return std::filesystem::path(std::string(name, n));
}

void kill_self() {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(KILL_SIGNAL));
  std::_Exit(1); // not reached
}

#else

// run_program kills with the same signal at the time limit, so only `timed_out` tells that case
// from kill_self.
const int KILL_SIGNAL = SIGKILL;

ProcessEnd run_program(const ProgramRun& run) {
  ProcessEnd end;
  std::vector<char*> argv;
  // The pointers lead into run.args, which outlives the call. It must hold at least the program,
  // since argv[0] is also the path to start.
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = run.out_file.empty() ? "/dev/null" : run.out_file.string();
  const std::string err = run.err_file.empty() ? "/dev/null" : run.err_file.string();
  const std::string workdir = run.workdir.string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added. The outputs are opened before the directory
  // changes, so relative output paths refer to the caller's directory and not to run.workdir.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  std::fflush(nullptr);
  pid_t pid = -1;
  // posix_spawn takes argv[0] as a path and does not search PATH; the program gets this process's
  // environment.
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return end;
  end.started = true;

  // Waits with a short and growing pause, so that a quick child costs no more than a few
  // hundred microseconds of waiting.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(run.time_limit_seconds);
  auto pause = std::chrono::microseconds(100);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // An interrupted wait is tried again. After another error the end is unknown: `started` is
    // true, `exited` false and the status -1.
    if (done < 0 && errno != EINTR) return end;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed process, so no zombie remains, and fills `status`. If the program
      // exited just before the kill, its exit status is reported together with `timed_out`.
      waitpid(pid, &status, 0);
      end.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    // The pause doubles from 100 microseconds and stops at 6400, the first step that is not below
    // 5 milliseconds.
    if (pause < std::chrono::milliseconds(5)) pause *= 2;
  }
  end.exited = WIFEXITED(status);
  end.exit_status = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

std::filesystem::path own_executable() {
  std::error_code ec;
  // The link names the running program on Linux; when it cannot be read the path is empty.
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

void kill_self() {
  std::raise(SIGKILL);
  std::_Exit(1); // not reached
}

#endif

} // namespace keldranor::test_support
