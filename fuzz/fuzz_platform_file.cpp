// Fuzzes the stand-in's platform-file and wave-force readers on the same input, and what a
// coupled run does with an accepted platform: its natural modes and a hundred steps of the
// integrator. No input may crash or hang them, and every outcome must keep their promises: a
// refusal names the file, an accepted platform has a symmetric positive definite mass matrix
// and angles below 30 degrees, a wave table increasing times. The platform sits in a folder
// that does not exist, so a relative WAVE_FORCE is never found and nothing is read or created.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform_file.hpp"
#include "platform_integrator.hpp"
#include "platform_modes.hpp"

namespace {

using namespace keldranor::standin;

const std::filesystem::path PLATFORM_PATH = "/nonexistent-keldranor-fuzz/platform.txt";
const std::filesystem::path WAVE_PATH = "/nonexistent-keldranor-fuzz/waves.csv";

void check(bool promise) {
  if (!promise) std::abort();
}

bool names_special_files(std::string_view text) {
  for (const char* root : {"/proc", "/sys", "/dev"}) {
    if (text.find(root) != std::string_view::npos) return true;
  }
  return false;
}

void exercise(const PlatformSettings& p) {
  double factor[36], total[36];
  for (int i = 0; i < 36; ++i) total[i] = p.mass[i] + p.added_mass[i];
  check(symmetric_positive_definite(total, factor));
  for (int i = 3; i < 6; ++i) check(std::fabs(p.initial[i]) < 30.0 * 3.1416 / 180.0);
  const PlatformModes modes = platform_modes(p);
  check(modes.modes.size() <= 6);
  platform_modes_json(modes);
  PlatformIntegrator integrator;
  std::string error;
  if (!platform_integrator_start(integrator, p, 0.1, error)) return;
  const double rotor[6] = {1e5, 0.0, 0.0, 0.0, 9e6, 0.0};
  for (int k = 0; k < 100; ++k) platform_integrator_step(integrator, rotor);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (names_special_files(text)) return 0;

  PlatformSettings platform;
  std::string error;
  if (parse_platform_text(text, PLATFORM_PATH, platform, error)) {
    exercise(platform);
  } else {
    check(error.rfind(PLATFORM_PATH.string(), 0) == 0);
  }

  WaveForceTable table;
  if (parse_wave_force_text(text, WAVE_PATH, table, error)) {
    check(table.time.size() >= 2 && table.force.size() == table.time.size());
    for (std::size_t i = 1; i < table.time.size(); ++i) check(table.time[i] > table.time[i - 1]);
    double f[6];
    wave_force_at(table, table.time.front() - 1.0, f);
    wave_force_at(table, 0.5 * (table.time.front() + table.time.back()), f);
    for (double v : f) check(std::isfinite(v) || std::isinf(v));
  } else {
    check(error.rfind(WAVE_PATH.string(), 0) == 0);
  }
  return 0;
}
