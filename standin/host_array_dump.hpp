// --dump-host-arrays FILE: what the stand-in gives the library at every call, so that a host
// of another language can feed the library the very same inputs (the body's motion comes from
// the stand-in's own sine and cosine, whose last bits another maths library need not match).
//
// The file: one ASCII line "KELDRANOR host arrays 1 IBODY <n>\n", then one record of 24
// little-endian four-byte words per call, no padding: int32 IFIRST, int32 IREPEAT, float32
// TSIM, BODYMOT(7..9), TRANSF(1..9), VELLOC(4..6) and the six reals of the acceleration
// block, all of body IBODY.
#pragma once

#include "host_arrays.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

namespace keldranor::standin {

inline constexpr int HOST_ARRAY_DUMP_WORDS = 24;

class HostArrayDump {
public:
  HostArrayDump() = default;
  ~HostArrayDump() { close(); }
  HostArrayDump(const HostArrayDump&) = delete;
  HostArrayDump& operator=(const HostArrayDump&) = delete;

  // Creates `path` and writes the header line; false when it cannot (error() says why).
  bool open(const std::filesystem::path& path, int ibody);
  bool is_open() const { return file_ != nullptr; }
  // The record of one call, from the arrays as they go to the library.
  void write(const HostArrays& h, int ibody);
  // Closes the file; false when a write or the closing failed (error() says why).
  bool close();
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

private:
  void fail();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string error_;
  std::filesystem::path path_;
};

} // namespace keldranor::standin
