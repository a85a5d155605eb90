// Helpers of the platform tests: a fresh working directory per test, whole-file reads and
// writes, and running a piece of code in a fresh process to watch how it ends. All of them
// live in tests/support; these are the names the platform tests know them by.
#pragma once

#include <filesystem>
#include <string>

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/scratch_test.hpp"

namespace keldranor_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path) { return keldranor::test_support::read_file(path); }

inline void put_file(const fs::path& path, const std::string& content) {
  keldranor::test_support::write_file(path, content);
}

// Every test runs in a directory of its own, as if the process had just started there.
using InFreshDirectory = keldranor::test_support::ScratchDirTest;

using keldranor::test_support::ChildOutcome;
using keldranor::test_support::kill_self;
using keldranor::test_support::KILL_SIGNAL;
using keldranor::test_support::run_in_child;

} // namespace keldranor_test
