// Body motion replayed from a file: time and the six positions of the body, a header row
// first, interpolated linearly in time. Rates come from central differences at the samples
// (first and second), of second order also at the two ends.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

struct MotionTable {
  std::filesystem::path file;
  std::vector<double> time;                 // s, increasing
  std::vector<std::array<double, 6>> value; // surge, sway, heave (m); roll, pitch, yaw (rad)
  std::vector<std::array<double, 6>> rate;  // first derivatives at the samples
  std::vector<std::array<double, 6>> rate2; // second derivatives at the samples
};

// Reads `path`: a header row, then rows of seven numbers (time in s; surge, sway, heave in m;
// roll, pitch, yaw in degrees, each below 90 in size) separated by commas or blanks, times
// increasing. On failure `error` names the file and the line.
bool read_motion_file(const std::filesystem::path& path, MotionTable& table, std::string& error);

// The same on text already read; `path` names the file in messages.
bool parse_motion_text(std::string_view text, const std::filesystem::path& path, MotionTable& table,
                       std::string& error);

// Values, rates and second rates at time t, each linear between the samples (held at the
// end values outside the table). Angles in radians.
void motion_at(const MotionTable& table, double t, double (&x)[6], double (&v)[6], double (&a)[6]);

} // namespace keldranor::standin
