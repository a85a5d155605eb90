// Fresh processes for tests that need one: code that ends the process, writes the console, or
// must start with the library's state as at load time.
//
// A child is the test program itself, started again with the running test as its only test
// and the argument --keldranor-child=TEST#N. It runs the test from the start; each child that
// comes before the N-th is not run again but answered with the outcome the parent recorded
// for it, so the test takes the same path as in the parent; at the N-th it runs only the
// child's work, with its working directory and console outputs as the parent chose, then
// ends. Until its turn a child works in a private folder (scratch_test.hpp), so whatever the
// test did before it is done again there, not in the parent's folder. Nothing relies on
// fork, so the same tests run on Windows; the price is that a test builds the same children
// in the same order every time it runs, which plain test code does.
//
// The program's main must be the one in support/runner_main.cpp, which takes these arguments.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/process.hpp"

namespace keldranor::test_support {

// What the parent saw of a child.
struct ChildOutcome {
  bool exited = false;  // ended through exit, not killed
  int exit_status = -1; // status when exited
  int signal = 0;       // signal (Windows: exception code) when killed
  std::string out;      // what it wrote on standard output
  std::string err;      // what it wrote on the error output
};

// What a parent hands its child: the working directory and the files that take its console.
struct ChildPlace {
  std::filesystem::path dir;
  std::filesystem::path out_file;
  std::filesystem::path err_file;
  unsigned time_limit_seconds = 300;
};

// The role of the next child of the running test in this process.
enum class ChildTurn {
  parent,   // this process is the parent: start the child
  this_one, // this process is that child: do its work, then end
  other     // this process is a child for a later one: pass over it
};

// Claims the next child of the running test. `index` receives its number.
ChildTurn next_child(int& index);

// In a child: the place its parent chose.
const ChildPlace& child_place();

// In a child: a folder of its own for what the test does before the child's turn (files it
// lays out, FIFOs it makes), so that doing it a second time leaves the parent's folder alone.
// It lies in the folder of the child's console files, which the parent removes.
std::filesystem::path child_private_dir();

// In a child: enters the place (working directory, console on the files).
void enter_child_place();

// In a child: flushes the console and ends the process with `status`, skipping exit handlers.
[[noreturn]] void leave_child(int status);

// Outcomes of children as bytes: the parent records each one, a later child replays them.
class OutcomeWriter {
public:
  void put(long long value);
  void put(const std::string& text);
  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

class OutcomeReader {
public:
  explicit OutcomeReader(std::string bytes) : bytes_(std::move(bytes)) {}
  long long get_int();
  std::string get_text();

private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// In the parent: keeps the outcome of the child just run for the later children of the test.
void record_outcome(const std::string& bytes);

// In a child: the outcome the parent recorded for its earlier child `index`.
std::string replayed_outcome(int index);

// In the parent: starts child `index` of the running test and waits for it. Failures of the
// runner itself (cannot start, the child never reached its work) are test failures.
ProcessEnd start_child(int index, const ChildPlace& place);

// True when this process runs as somebody's child.
bool is_child_process();

// For main: takes the child arguments out of the command line; false when they are malformed.
bool take_child_arguments(int& argc, char** argv);

// The exit status of a child that ended without reaching its work.
inline constexpr int CHILD_NOT_REACHED = 125;

// In the parent: runs child `index` in the current directory with its console caught.
ChildOutcome run_child_in_current_dir(int index);

// In a child: the outcome of an earlier child, as its parent saw it.
ChildOutcome replay_child(int index);

// Runs `body` in a fresh process, in the current working directory, and returns how it ended
// with what it wrote on the console. If `body` returns, the child ends with status 0, or 1
// when a check inside it failed.
template <class Body>
ChildOutcome run_in_child(Body body) {
  int index = 0;
  const ChildTurn turn = next_child(index);
  if (turn == ChildTurn::other) return replay_child(index);
  if (turn == ChildTurn::this_one) {
    enter_child_place();
    body();
    leave_child(::testing::Test::HasFailure() ? 1 : 0);
  }
  return run_child_in_current_dir(index);
}

} // namespace keldranor::test_support
