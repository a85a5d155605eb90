// The platform file of a coupled run: the matrices of a linear six-degree-of-freedom floating
// platform, its constant and wave forces and its initial state, in the case file's
// KEY = values syntax. All quantities SI, about the body origin, in the generalised coordinates
// x = (surge, sway, heave in m; roll, pitch, yaw in rad) of the global frame.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

inline constexpr int PLATFORM_DOF = 6;
inline constexpr double MAX_PLATFORM_ANGLE_DEG = 30.0; // the linear model's limit of rotation

// A wave excitation series: time and six generalised forces (N, N m), global frame.
struct WaveForceTable {
  std::filesystem::path file;
  std::vector<double> time;                 // s, increasing
  std::vector<std::array<double, 6>> force; // at the samples
};

// Which moment of the spinning rotor acts on the body: FEXT(4..6) as the library returns it
// (+omega x H, what a host that adds FEXT does), or its physical reaction -omega x H.
enum class Gyroscopic { AS_RETURNED, REACTION };

struct PlatformSettings {
  std::filesystem::path file;
  // 6 x 6 matrices row by row: element (i, j) at index 6 i + j.
  double mass[36] = {};
  double added_mass[36] = {};
  double damping[36] = {};
  double quadratic_damping[6] = {}; // the force -b_i |v_i| v_i
  double stiffness[36] = {};
  double force[6] = {};            // constant generalised force at the origin, global
  double initial[6] = {};          // m and rad
  double initial_velocity[6] = {}; // m/s and rad/s
  Gyroscopic gyroscopic = Gyroscopic::AS_RETURNED;
  bool has_wave = false;
  WaveForceTable wave;
};

// Reads and checks a platform file. On failure `error` holds one line naming the file, the
// line and the key.
bool read_platform_file(const std::filesystem::path& path, PlatformSettings& platform,
                        std::string& error);

// The same on text already read; `path` names the file in messages and its folder anchors a
// relative WAVE_FORCE.
bool parse_platform_text(std::string_view text, const std::filesystem::path& path,
                         PlatformSettings& platform, std::string& error);

// Reads a wave-force file: a header row, then rows of seven numbers (time in s, then the six
// forces and moments) separated by commas or blanks, times increasing, at least two rows.
bool read_wave_force_file(const std::filesystem::path& path, WaveForceTable& table,
                          std::string& error);
bool parse_wave_force_text(std::string_view text, const std::filesystem::path& path,
                           WaveForceTable& table, std::string& error);

// The wave force at time t, linear between the samples (held at the end values outside).
void wave_force_at(const WaveForceTable& table, double t, double (&f)[6]);

// Whether `a` (6 x 6, row by row) is symmetric (within 1e-9 of the diagonal's scale) and
// positive definite; the factor L of a = L L^T, lower triangle row by row, when it is.
bool symmetric_positive_definite(const double* a, double* factor);

} // namespace keldranor::standin
