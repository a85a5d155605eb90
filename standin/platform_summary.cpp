/*
 * Builds the platform's part of the run summary as JSON text from the settings and the motion
 * statistics gathered during the run. The natural modes are not taken from the run but solved
 * afresh from the platform's matrices.
 */
#include "platform_summary.hpp"
#include "platform_modes.hpp"
#include "summary_json.hpp"

namespace keldranor::standin {
namespace {

std::string motion_stats(const Stats& st, const char* unit) {
  // Without samples the figures are written as null, so an empty record cannot pass for a measured
  // zero.
  const bool any = st.count > 0;
  const auto number = [&](double v) { return any ? json_number(v) : std::string("null"); };
  return "{\"unit\": \"" + std::string(unit) + "\", \"mean\": " + number(st.mean) +
         ", \"std\": " + number(st.stddev()) + ", \"min\": " + number(st.min) +
         ", \"max\": " + number(st.max) + "}";
}

} // namespace

std::string platform_summary_json(const RunRecord& run) {
  const CaseSettings& settings = *run.settings;
  if (!settings.coupled) return "";
  const PlatformSettings& p = settings.platform;
  static const char* names[6] = {"surge", "sway", "heave", "roll", "pitch", "yaw"};
  // Labels only: nothing here converts, so run.motion must already hold its angles in degrees.
  static const char* units[6] = {"m", "m", "m", "deg", "deg", "deg"};
  // The two paths on a line of their own, which a comparison between platforms leaves out.
  std::string s = ",\n  \"platform\": {\n    \"file\": " + json_string(p.file.string()) +
                  ", \"wave_force\": " +
                  (p.has_wave ? json_string(p.wave.file.string()) : std::string("null")) +
                  ",\n    \"gyroscopic\": \"" +
                  (p.gyroscopic == Gyroscopic::REACTION ? "reaction" : "as_returned") +
                  "\", \"stop_reason\": " +
                  (run.stop_reason.empty() ? std::string("null") : json_string(run.stop_reason)) +
                  ",\n    \"motion\": {";
  for (int i = 0; i < 6; ++i) {
    s += std::string(i ? ",\n      \"" : "\n      \"") + names[i] +
         "\": " + motion_stats(run.motion[i], units[i]);
  }
  // The first brace closes "motion", the last one "platform"; the enclosing object stays open for
  // the caller.
  s += "},\n    \"natural_modes\": " + platform_modes_json(platform_modes(p)) + "}";
  return s;
}

} // namespace keldranor::standin
