// Reading back the library's channel-98 trace (64 fields per step) for the run summary.
#pragma once

#include "statistics.hpp"

#include <cstdint>
#include <filesystem>

namespace keldranor::standin {

// Fields of the channel-98 line (1-based, as the docs number them).
inline constexpr int TRACE_FIELDS = 64;
inline constexpr int FIELD_TIME = 1;
inline constexpr int FIELD_UC = 2; // controller wind speed
inline constexpr int FIELD_CT = 6;
inline constexpr int FIELD_CP = 7;
inline constexpr int FIELD_POWER = 8;
inline constexpr int FIELD_THRUST = 9;
inline constexpr int FIELD_WIND = 10; // wind speed of the series at the simulation time
inline constexpr int FIELD_UAX = 11;  // axial relative wind at the hub
inline constexpr int FIELD_UN = 48;   // axial relative wind of the notch path

struct RotorTrace {
  std::int64_t lines = 0;
  std::int64_t malformed = 0; // lines without 64 readable numbers (asterisks, say)
  Stats time, uc, ct, cp, power, thrust, wind, uax, un;
};

// False when the file cannot be opened.
bool read_rotor_trace(const std::filesystem::path& path, RotorTrace& trace);

// Lines in a text file; -1 when it cannot be opened.
std::int64_t count_lines(const std::filesystem::path& path);

} // namespace keldranor::standin
