// Support for the input-file tests: a scratch directory per test, whole-file reading, and an
// independent rendering of the fixed-format fields (printf-based) to build expected echoes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/files.hpp"
#include "support/scratch_test.hpp"

namespace keldranor::test {

// Every test runs in a fresh directory of its own, with the channels as at process start.
using keldranor::test_support::ScratchDirTest;

using keldranor::test_support::file_exists;
using keldranor::test_support::read_file;
using keldranor::test_support::write_file;

// Fw.d: printf rounding of the exact binary value, right-aligned; the zero before the point
// dropped only when that makes it fit; asterisks when it still does not.
inline std::string F(double v, int w, int d) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, v);
  std::string s = buf;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  if (static_cast<int>(s.size()) == w + 1) {
    const std::size_t z = s[0] == '-' ? 1 : 0;
    if (s.compare(z, 2, "0.") == 0) s.erase(z, 1);
  }
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Iw: right-aligned decimal, asterisks when too wide.
inline std::string I(long long v, int w) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

inline std::string B(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

} // namespace keldranor::test
