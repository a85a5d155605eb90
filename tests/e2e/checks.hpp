// Checks shared by the end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/harness.hpp"

namespace e2e {

inline constexpr std::int32_t HOST_FAILURE = -10;

// The child ran every call and ended normally.
inline ::testing::AssertionResult ran_to_completion(const RunResult& r) {
  if (!r.harness_error.empty())
    return ::testing::AssertionFailure() << "harness: " << r.harness_error;
  if (!r.exited) return ::testing::AssertionFailure() << "child killed by signal " << r.signal;
  if (r.exit_status != 0) {
    return ::testing::AssertionFailure() << "child exit status " << r.exit_status << "\nstderr:\n"
                                         << r.stderr_text;
  }
  return ::testing::AssertionSuccess();
}

// What every call owes the host: FEXT(7..9) zero, and a failure is -10 with nine zeros.
inline void expect_host_contract(const RunResult& r) {
  for (std::size_t i = 0; i < r.calls.size(); ++i) {
    const CallRecord& c = r.calls[i];
    EXPECT_TRUE(c.IERR == 0 || c.IERR == HOST_FAILURE) << "call " << i << " IERR " << c.IERR;
    for (int k = 6; k < 9; ++k)
      EXPECT_EQ(c.FEXT[k], 0.0f) << "call " << i << " FEXT(" << k + 1 << ")";
    if (c.IERR != 0) {
      for (int k = 0; k < 6; ++k)
        EXPECT_EQ(c.FEXT[k], 0.0f) << "failed call " << i << " FEXT(" << k + 1 << ")";
    }
  }
}

inline std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

template <class... Parts>
std::vector<std::string> concat(std::vector<std::string> first, const Parts&... rest) {
  (first.insert(first.end(), rest.begin(), rest.end()), ...);
  return first;
}

} // namespace e2e
