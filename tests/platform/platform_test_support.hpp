// Helpers of the platform tests: a fresh working directory per test, whole-file reads and
// writes, and running a piece of code in a child process to watch how it ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/channels.hpp"

namespace keldranor_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Every test runs in a directory of its own, as if the process had just started there.
class InFreshDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "keldranor-platform-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
    keldranor::testing::channels_reset();
  }
  void TearDown() override {
    keldranor::testing::channels_reset();
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& dir() const { return dir_; }

private:
  fs::path dir_;
  fs::path previous_;
};

struct ChildOutcome {
  bool exited = false;  // ended through exit, not through a signal
  int exit_status = -1; // status when exited
  int signal = 0;       // signal when killed
  std::string out;      // what it wrote on standard output
  std::string err;      // what it wrote on the error output
};

// Runs `body` in a forked child whose standard and error outputs go to files. If `body`
// returns, the child ends with status 0, or 1 when a check inside it failed.
template <class Body>
ChildOutcome run_in_child(Body body) {
  const fs::path tmp = fs::temp_directory_path();
  std::string out_name = (tmp / "keldranor-child-out-XXXXXX").string();
  std::string err_name = (tmp / "keldranor-child-err-XXXXXX").string();
  const int out_fd = ::mkstemp(out_name.data());
  const int err_fd = ::mkstemp(err_name.data());
  ChildOutcome result;
  if (out_fd < 0 || err_fd < 0) {
    ADD_FAILURE() << "cannot create the child's output files";
    return result;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  ::close(out_fd);
  ::close(err_fd);
  EXPECT_GT(pid, 0) << "fork failed";
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = slurp(out_name);
  result.err = slurp(err_name);
  fs::remove(out_name);
  fs::remove(err_name);
  return result;
}

} // namespace keldranor_test
