// The stand-in host's case file: a small key = value text that says which turbine and wind
// files to load, how long and how finely to step, and how the floating body moves.
#pragma once

#include "motion_file.hpp"
#include "platform_file.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keldranor::standin {

// Degrees of freedom of the prescribed body motion, in the order of the case file keys.
enum Dof { SURGE = 0, SWAY, HEAVE, ROLL, PITCH, YAW, DOF_COUNT };

// x(t) = amplitude * sin(2 pi t / period). Amplitude in m (surge, sway, heave) or degrees
// (roll, pitch, yaw); a zero amplitude means no motion in that degree of freedom.
struct HarmonicMotion {
  double amplitude = 0.0;
  double period = 0.0;
};

struct CaseSettings {
  std::filesystem::path case_file;      // as named on the command line
  std::filesystem::path wind_file;      // absolute
  std::filesystem::path turbine_file;   // absolute
  std::string result_file;              // as given: relative names land in the output folder
  int result_line = 0;                  // the line of RESULT in the case file
  double duration = 0.0;                // s
  double dt = 0.0;                      // s
  std::int64_t steps = 0;               // duration / dt, rounded to a whole number
  float rho = 1.225f;                   // air density, kg/m^3
  float hubpos[3] = {0.0f, 0.0f, 0.0f}; // hub relative to the body origin, body frame, m
  std::int32_t nbody = 1;               // bodies in the host arrays
  std::int32_t ibody = 1;               // the body that carries the turbine
  std::int32_t mode = 3;                // host run mode
  std::int32_t icoord = 1;              // coordinate switch; the library accepts only 1
  std::int32_t irepeat = 0;             // 1: a second call per step with IREPEAT = 1
  HarmonicMotion motion[DOF_COUNT];
  bool motion_from_file = false; // MOTION given: the body follows motion_table instead
  MotionTable motion_table;
  std::vector<std::int32_t> woehler{3, 4, 5, 10}; // exponents of the damage-equivalent loads
  bool coupled = false;                           // PLATFORM given: the body answers to its loads
  PlatformSettings platform;                      // of a coupled run
  std::filesystem::path wave_force_file;          // WAVE_FORCE of the case file, absolute
};

inline constexpr std::int64_t MAX_STEPS = 100000000;
// A DT of fewer spacings of single-precision times at the run's last time is warned of: TSIM
// moves there by steps that differ from DT by up to half a spacing.
inline constexpr double MIN_STEP_SPACINGS = 100.0;
inline constexpr std::int32_t MAX_BODIES = 1000;
inline constexpr double MAX_ANGLE_DEG = 90.0;
inline constexpr std::int32_t MAX_WOEHLER = 20; // exponents 1 to 20

// One line per case-file key for the usage text: name, unit, whether required, what it holds.
std::string case_file_keys();

// The stand-in's keys for keldranor-run --print-keys, one a line, fields separated by tabs:
//   case NAME required|optional UNIT WHAT   a key of the case file, in the file's table order
//   wind NAME LINE int|real UNIT             a value of a generated series' wind file
std::string key_table();

// Reads and checks a case file. On failure `error` holds one line naming the file, the line
// and the key, and the function returns false.
bool read_case_file(const std::filesystem::path& path, CaseSettings& settings, std::string& error);

// The spacing of single-precision times at the run's last time, (steps - 1) DT, in s.
double time_spacing_at_end(const CaseSettings& settings);

// The same on text already read; `path` names the file in messages and its folder anchors
// relative WIND and TURBINE paths.
bool parse_case_text(std::string_view text, const std::filesystem::path& path,
                     CaseSettings& settings, std::string& error);

} // namespace keldranor::standin
