// The test fixture of a fresh working directory: every test starts in an empty directory of
// its own with the channels as at process start, as if the process had just started there.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/channels.hpp"
#include "support/child.hpp"
#include "support/scratch.hpp"

namespace keldranor::test_support {

class ScratchDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    origin_ = std::filesystem::current_path();
    // A child re-runs the test up to its turn in a folder of its own, which the parent
    // removes; its own work then runs in the parent's folder (support/child.hpp).
    dir_ = is_child_process() ? child_private_dir() : make_scratch_dir(scratch_prefix());
    ASSERT_FALSE(dir_.empty()) << "cannot create a scratch directory";
    std::filesystem::current_path(dir_);
    keldranor::testing::channels_reset();
  }
  void TearDown() override {
    keldranor::testing::channels_reset();
    std::error_code ignored;
    std::filesystem::current_path(origin_, ignored);
    if (!is_child_process() && !dir_.empty()) remove_tree(dir_);
  }
  const std::filesystem::path& dir() const { return dir_; }
  virtual std::string scratch_prefix() const { return "keldranor-test"; }

  std::filesystem::path origin_, dir_;
};

} // namespace keldranor::test_support
