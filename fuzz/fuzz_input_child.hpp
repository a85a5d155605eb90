// Runs one fuzz input through an input-file reader in a forked child.
//
// The readers end the process on a line they cannot read, by design. So each input runs in a
// child: a normal return or the deliberate end (FATAL_EXIT_STATUS) is a fine outcome; a
// signal, a sanitizer report or any other status is a failure, reported by aborting the
// fuzzer. The child's coverage counters are copied back to the parent through shared memory,
// so the fuzzer still learns from inputs that end the process. Each input costs a fork: expect
// about a hundred inputs a second.
//
// A child that runs longer than its allowance (KELDRANOR_FUZZ_CHILD_SECONDS, 300 s when unset)
// is killed and reaped, and the input is reported as a hang. The allowance covers the slowest
// input of bounded work: a generated series of the longest length with coherence over
// 10000 rings takes about 150 s in the instrumented build. A child never outlives the fuzzer:
// it is killed as soon as the fuzzer process ends, however that happens (the fuzzer's own
// timeout, a crash, a signal).
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fatal.hpp"
#include "support/scratch.hpp"

namespace keldranor::fuzz {

// The inline 8-bit coverage counters of the program, found from its own section headers.
struct CounterRegion {
  std::uint8_t* start = nullptr;
  std::size_t size = 0;
};

inline CounterRegion find_counters() {
  std::uintptr_t bias = 0; // load address of the main program, listed first
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        *static_cast<std::uintptr_t*>(out) = info->dlpi_addr;
        return 1;
      },
      &bias);
  std::ifstream f("/proc/self/exe", std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(f)),
                                std::istreambuf_iterator<char>());
  Elf64_Ehdr eh;
  if (image.size() < sizeof eh) return {};
  std::memcpy(&eh, image.data(), sizeof eh);
  if (eh.e_shoff == 0 || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shoff + static_cast<std::size_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > image.size())
    return {};
  auto section = [&](std::size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  const Elf64_Shdr names = section(eh.e_shstrndx);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    const std::size_t at = names.sh_offset + sh.sh_name;
    if (at >= image.size()) continue;
    if (std::strncmp(image.data() + at, "__sancov_cntrs", image.size() - at) == 0)
      return {reinterpret_cast<std::uint8_t*>(bias + sh.sh_addr),
              static_cast<std::size_t>(sh.sh_size)};
  }
  return {};
}

inline const CounterRegion& counters() {
  static const CounterRegion region = find_counters();
  return region;
}

// Shared pages that carry the child's counters back to the parent; the last byte says
// that the child filled them.
inline std::uint8_t* shared_counters() {
  static std::uint8_t* shared = [] {
    void* p = ::mmap(nullptr, counters().size + 1, PROT_READ | PROT_WRITE,
                     MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    return static_cast<std::uint8_t*>(p);
  }();
  return shared;
}

inline void hand_counters_to_parent() {
  const CounterRegion& c = counters();
  if (c.size > 0) std::memcpy(shared_counters(), c.start, c.size);
  shared_counters()[c.size] = 1;
}

// A private directory for the input and result files, under TMPDIR (/tmp when unset),
// removed at exit.
inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    const std::string made = test_support::make_scratch_dir("keldranor-fuzz-input").string();
    if (made.empty()) std::abort();
    return made;
  }();
  static const bool removal = [] {
    return std::atexit([] { test_support::remove_tree(dir); }) == 0;
  }();
  (void)removal;
  return dir;
}

inline void write_input(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// Seconds a child may run before it counts as hung.
inline int child_allowance_seconds() {
  static const int seconds = [] {
    const char* text = std::getenv("KELDRANOR_FUZZ_CHILD_SECONDS");
    const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return value > 0 && value < 86400 ? static_cast<int>(value) : 300;
  }();
  return seconds;
}

inline double monotonic_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Waits for the child until `deadline` (monotonic seconds). Returns true with its status once
// it ended, false when the deadline passed first (the child is still running).
inline bool wait_until(pid_t pid, double deadline, int& wstatus) {
  // A descriptor for the child lets poll() wake the moment it ends; kernels without one fall
  // back to looking every few milliseconds.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  for (;;) {
    const pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
    if (got == pid) {
      ended = true;
      break;
    }
    if (got < 0 && errno != EINTR) std::abort();
    const double left = deadline - monotonic_seconds();
    if (left <= 0.0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left * 1000.0) + 1);
    } else {
      const timespec pause{0, 2000000};
      ::nanosleep(&pause, nullptr);
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return ended;
}

// Runs `body` in a child; returns only when the child ended in one of the fine ways.
template <class Body>
void run_in_child(Body body) {
  const std::size_t n = counters().size;
  std::uint8_t* shared = shared_counters();
  shared[n] = 0;
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    // Die with the fuzzer; if it ended before the request took hold, leave at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    // Keep the console quiet; sanitizer reports still reach the original error output.
    const int report_fd = ::dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(report_fd)));
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    // The deliberate end calls exit(): hand over the counters and leave before the fuzzer's
    // own exit handler would call it a failure.
    std::atexit([] {
      hand_counters_to_parent();
      ::_exit(FATAL_EXIT_STATUS);
    });
    body();
    hand_counters_to_parent();
    ::_exit(0);
  }
  int wstatus = 0;
  const int allowance = child_allowance_seconds();
  if (!wait_until(pid, monotonic_seconds() + allowance, wstatus)) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &wstatus, 0) < 0) {
      if (errno != EINTR) std::abort();
    }
    std::fprintf(stderr,
                 "reader child still running after %d s: killed; the input hangs the reader\n",
                 allowance);
    std::abort();
  }
  if (shared[n] == 1 && n > 0) std::memcpy(counters().start, shared, n);
  const bool fine = WIFEXITED(wstatus) &&
                    (WEXITSTATUS(wstatus) == 0 || WEXITSTATUS(wstatus) == FATAL_EXIT_STATUS);
  if (!fine) {
    std::fprintf(stderr, "reader child ended with %s %d\n",
                 WIFSIGNALED(wstatus) ? "signal" : "status",
                 WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : WEXITSTATUS(wstatus));
    std::abort();
  }
}

} // namespace keldranor::fuzz
