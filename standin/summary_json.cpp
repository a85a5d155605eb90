#include "summary_json.hpp"
#include "channel_fatigue.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

namespace keldranor::standin {
namespace {

std::string number_list(const std::vector<double>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ", ";
    s += json_number(values[i]);
  }
  return s + "]";
}

std::string stats_object(const Stats& st, double scale = 1.0) {
  if (st.count == 0) return "{\"mean\": null, \"std\": null, \"min\": null, \"max\": null}";
  return "{\"mean\": " + json_number(st.mean * scale) +
         ", \"std\": " + json_number(st.stddev() * scale) +
         ", \"min\": " + json_number(st.min * scale) + ", \"max\": " + json_number(st.max * scale) +
         "}";
}

std::string wind_object(const RunRecord& run) {
  const WindTargets& w = run.wind;
  const Stats& u = run.trace.wind;
  const std::string realised =
      ", \"realised_mean\": " + (u.count ? json_number(u.mean) : std::string("null")) +
      ", \"realised_std\": " + (u.count ? json_number(u.stddev()) : std::string("null"));
  if (!w.known) {
    return "{\"kind\": null, \"seed\": null, \"umean\": null, \"turb\": null, "
           "\"target_mean\": null" +
           realised + ", \"target_std\": null, \"why_unknown\": " + json_string(w.why_unknown) +
           "}";
  }
  if (!w.generated) {
    return "{\"kind\": \"series\", \"seed\": null, \"umean\": " + json_number(w.file_mean) +
           ", \"turb\": null, \"target_mean\": " + json_number(w.file_mean) + realised +
           ", \"target_std\": " + json_number(w.file_std) +
           ", \"samples\": " + std::to_string(w.samples) +
           ", \"series_start\": " + json_number(w.file_t0) +
           ", \"series_end\": " + json_number(w.file_t1) + "}";
  }
  std::string s = "{\"kind\": \"generated\", \"seed\": [" + std::to_string(w.iseed) +
                  "], \"umean\": " + json_number(w.umean) + ", \"turb\": " + json_number(w.turb) +
                  ", \"lambda\": " + json_number(w.lambda) +
                  ", \"tslen\": " + json_number(w.tslen) + ", \"fmax\": " + json_number(w.fmax) +
                  ", \"icoh\": " + std::to_string(w.icoh) +
                  ", \"target_mean\": " + json_number(w.umean) + realised +
                  ", \"target_std\": " + json_number(w.sigma_kaimal);
  const double record = double(run.trace.wind.count) * run.settings->dt;
  const double scatter = mean_scatter(w, record);
  if (w.sigma_band >= 0.0 && scatter >= 0.0 && run.trace.wind.count > 0) {
    s += ", \"expected_mean_scatter\": " + json_number(scatter) + ", \"expected_std\": " +
         json_number(std::sqrt(std::max(0.0, w.sigma_band * w.sigma_band - scatter * scatter)));
  }
  return s + "}";
}

std::string spectrum_object(const RunRecord& run) {
  if (!run.have_spectrum) return "null";
  const HubSpectrum& h = run.spectrum;
  std::string s =
      "{\"window\": \"hann\", \"segment_length\": " + std::to_string(h.estimate.segment_length) +
      ", \"overlap\": " + json_number(h.estimate.overlap) +
      ", \"segments\": " + std::to_string(h.estimate.segments) +
      ",\n    \"frequency\": " + number_list(h.estimate.frequency) +
      ",\n    \"realised\": " + number_list(h.estimate.density) +
      ",\n    \"target_kaimal\": " + number_list(h.kaimal) +
      ",\n    \"target_coherent\": " + number_list(h.coherent) +
      ",\n    \"interpolation_transfer\": " + number_list(h.transfer) +
      ",\n    \"series_step\": " + json_number(run.wind.series_step) +
      ", \"band_low\": " + json_number(h.band_low) +
      ", \"band_high\": " + json_number(h.band_high) + ",\n    \"bands\": [";
  for (std::size_t i = 0; i < h.bands.size(); ++i) {
    const SpectrumBand& b = h.bands[i];
    s += i == 0 ? "\n      " : ",\n      ";
    s += "{\"f_low\": " + json_number(b.f_low) + ", \"f_high\": " + json_number(b.f_high) +
         ", \"realised\": " + json_number(b.realised) + ", \"target\": " + json_number(b.target) +
         ", \"ratio\": " + json_number(b.target > 0.0 ? b.realised / b.target : NAN) + "}";
  }
  return s + "]}";
}

} // namespace

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      s += buf;
    } else {
      s += char(c);
    }
  }
  return s + "\"";
}

std::string summary_json(const RunRecord& run, const std::string& version, int exit_status) {
  const CaseSettings& settings = *run.settings;
  static const char* names[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
  static const char* units[6] = {"N", "N", "N", "N m", "N m", "N m"};
  std::string s = "{\n  \"version\": " + json_string(version) +
                  ",\n  \"case\": " + json_string(settings.case_file.string()) +
                  ",\n  \"output_folder\": " + json_string(run.run_dir.string()) +
                  ",\n  \"exit_status\": " + std::to_string(exit_status) +
                  ",\n  \"steps\": " + std::to_string(run.steps_done) +
                  ", \"steps_planned\": " + std::to_string(settings.steps) +
                  ", \"dt\": " + json_number(settings.dt) +
                  ", \"mode\": " + std::to_string(settings.mode) +
                  ", \"calls\": " + std::to_string(run.calls) +
                  ", \"failed_calls\": " + std::to_string(run.failed_calls) +
                  ",\n  \"wind\": " + wind_object(run) + ",\n  \"loads\": {";
  for (int i = 0; i < 6; ++i) {
    std::string stats = stats_object(run.loads[i]);
    stats.insert(stats.size() - 1,
                 channel_fatigue_json(run.history, i, settings.woehler, settings.dt));
    s += std::string(i ? ",\n    \"" : "\n    \"") + names[i] + "\": " + stats;
  }
  s += "},\n  \"load_units\": {";
  for (int i = 0; i < 6; ++i) {
    s += std::string(i ? ", " : "") + "\"" + names[i] + "\": \"" + units[i] + "\"";
  }
  s += "},\n  \"trace\": {\"thrust\": " + stats_object(run.trace.thrust) +
       ", \"power\": " + stats_object(run.trace.power) + ", \"ct\": " + stats_object(run.trace.ct) +
       ", \"controller_wind\": " + stats_object(run.trace.uc) +
       ", \"axial_wind\": " + stats_object(run.trace.uax) + "}";
  s += ",\n  \"spectrum\": " + spectrum_object(run);
  s += ",\n  \"thrust_table\": ";
  if (run.table_wind.empty()) {
    s += "null";
  } else {
    s += "{\"wind\": " + number_list(run.table_wind) + ", \"ct\": " + number_list(run.table_ct) +
         "}";
  }
  s += ",\n  \"controller_wind_outside_thrust_table\": " +
       (run.outside_share >= 0.0 ? json_number(run.outside_share) : std::string("null"));
  const std::string zero = zero_thrust_mode(settings.mode);
  s += ",\n  \"zero_thrust_mode\": " + (zero.empty() ? std::string("null") : json_string(zero));
  s += ",\n  \"warnings\": [";
  for (std::size_t i = 0; i < run.warnings.size(); ++i) {
    s += (i ? ", " : "") + json_string(run.warnings[i]);
  }
  return s + "]\n}\n";
}

bool write_summary_json(const std::filesystem::path& path, const RunRecord& run,
                        const std::string& version, int exit_status) {
  const std::string text = summary_json(run, version, exit_status);
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.string().c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

} // namespace keldranor::standin
