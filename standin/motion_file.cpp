#include "motion_file.hpp"
#include "time_rows.hpp"
#include "file_guard.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double MAX_ANGLE_DEG = 90.0;
constexpr const char* COLUMNS[7] = {"time", "surge", "sway", "heave", "roll", "pitch", "yaw"};

// Derivative of y over t at the samples from the parabola through each sample and its two
// neighbours: the central difference (y[i+1] - y[i-1]) / (t[i+1] - t[i-1]) on an even grid,
// of second order on an uneven one too, and one-sided of second order at the two ends. With
// only two samples, their difference quotient.
std::vector<std::array<double, 6>> differentiate(const std::vector<double>& t,
                                                 const std::vector<std::array<double, 6>>& y) {
  const std::size_t n = t.size();
  std::vector<std::array<double, 6>> d(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (n == 2) {
      for (int c = 0; c < 6; ++c) d[i][c] = (y[1][c] - y[0][c]) / (t[1] - t[0]);
      continue;
    }
    // Parabola through samples m-1, m, m+1, differentiated at t[i].
    const std::size_t m = i == 0 ? 1 : (i + 1 == n ? n - 2 : i);
    const double h1 = t[m] - t[m - 1], h2 = t[m + 1] - t[m];
    const double s = t[i] - t[m];
    const double w0 = (2.0 * s - h2) / (h1 * (h1 + h2));
    const double w1 = (h2 - h1 - 2.0 * s) / (h1 * h2);
    const double w2 = (2.0 * s + h1) / (h2 * (h1 + h2));
    for (int c = 0; c < 6; ++c) d[i][c] = w0 * y[m - 1][c] + w1 * y[m][c] + w2 * y[m + 1][c];
  }
  return d;
}

// Second derivative at the samples: the central second difference (the parabola through each
// sample and its neighbours), and at the two ends the line through the two next values, which
// keeps the error of second order there too. Zero with only two samples.
std::vector<std::array<double, 6>>
differentiate_twice(const std::vector<double>& t, const std::vector<std::array<double, 6>>& y) {
  const std::size_t n = t.size();
  std::vector<std::array<double, 6>> d(n, std::array<double, 6>{});
  if (n < 3) return d;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double h1 = t[i] - t[i - 1], h2 = t[i + 1] - t[i];
    for (int c = 0; c < 6; ++c) {
      d[i][c] = 2.0 * (y[i - 1][c] / (h1 * (h1 + h2)) - y[i][c] / (h1 * h2) +
                       y[i + 1][c] / (h2 * (h1 + h2)));
    }
  }
  if (n == 3) {
    d[0] = d[2] = d[1];
    return d;
  }
  for (int c = 0; c < 6; ++c) {
    d[0][c] = d[1][c] + (t[0] - t[1]) * (d[2][c] - d[1][c]) / (t[2] - t[1]);
    d[n - 1][c] =
        d[n - 2][c] + (t[n - 1] - t[n - 2]) * (d[n - 2][c] - d[n - 3][c]) / (t[n - 2] - t[n - 3]);
  }
  return d;
}

} // namespace

bool parse_motion_text(std::string_view text, const std::filesystem::path& path, MotionTable& table,
                       std::string& error) {
  table = MotionTable{};
  table.file = path;
  const TimeRowsLayout layout{COLUMNS,
                              "time in s; surge, sway, heave in m; roll, pitch, yaw in degrees",
                              "a number", [](int column, std::string_view field, double value) {
                                if (column < 4 || std::fabs(value) < MAX_ANGLE_DEG)
                                  return std::string();
                                return std::string(COLUMNS[column]) + ": " + std::string(field) +
                                       " degrees; angles must lie between -90 and 90";
                              }};
  if (!parse_time_rows(text, path, layout, table.time, table.value, error)) return false;
  for (std::array<double, 6>& row : table.value) {
    for (std::size_t c = 3; c < 6; ++c) row[c] = row[c] * (PI / 180.0);
  }
  table.rate = differentiate(table.time, table.value);
  table.rate2 = differentiate_twice(table.time, table.value);
  return true;
}

bool read_motion_file(const std::filesystem::path& path, MotionTable& table, std::string& error) {
  std::string text;
  if (!read_regular_file(path, text, error)) {
    error = error.rfind("is ", 0) == 0 ? "the motion file " + path.string() + " " + error
                                       : path.string() + ": cannot open the motion file";
    return false;
  }
  return parse_motion_text(text, path, table, error);
}

void motion_at(const MotionTable& table, double t, double (&x)[6], double (&v)[6], double (&a)[6]) {
  std::size_t i = 0;
  double w = 0.0;
  segment_at(table.time, t, i, w);
  for (std::size_t c = 0; c < 6; ++c) {
    x[c] = table.value[i][c] + w * (table.value[i + 1][c] - table.value[i][c]);
    v[c] = table.rate[i][c] + w * (table.rate[i + 1][c] - table.rate[i][c]);
    a[c] = table.rate2[i][c] + w * (table.rate2[i + 1][c] - table.rate2[i][c]);
  }
}

} // namespace keldranor::standin
