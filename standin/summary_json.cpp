/*
 * Builds the run's summary as one JSON text by joining strings, then puts it on disk by way of a
 * temporary file. The writer asks the text builder for the whole document first, so no file is
 * touched until the text is complete. The builder goes through the RunRecord in output order and
 * takes nested objects from the helpers, which return finished values, while it places the commas
 * and keys between them. Floating-point values and free text pass through two shared formatters,
 * so a non-finite number becomes null and quotes or odd bytes cannot break the syntax. The record
 * is only read, but its settings pointer must be set, as it is dereferenced without a test.
 */
#include "summary_json.hpp"
#include "path_text.hpp"
#include "platform_summary.hpp"
#include "file_guard.hpp"
#include "channel_fatigue.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <vector>

namespace keldranor::standin {
namespace {

// A non-finite element becomes null instead of being dropped, so index i still matches index i in
// the lists written beside it. An empty vector gives [].
std::string number_list(const std::vector<double>& values) {
  std::string s = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ", ";
    s += json_number(values[i]);
  }
  return s + "]";
}

// The empty case needs its own branch: with no samples, mean and stddev() are 0 and would read as
// measured zeros. `scale` has to be positive, since a negative one would swap the roles of min and
// max and make the deviation negative.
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
  // Shared by the three shapes of the object below, so the realised figures appear whatever is
  // known of the input. A count of zero gives null, as the statistics would otherwise report 0.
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
  // The result file's echo, read for host traces without their case, holds no seed.
  std::string seed = "null";
  // The seed is written as a list of one number: 42 becomes [42].
  if (!run.host_traces || run.have_case) {
    seed = std::to_string(w.iseed);
    seed.insert(0, 1, '[');
    seed.push_back(']');
  }
  std::string s =
      "{\"kind\": \"generated\", \"seed\": " + seed + ", \"umean\": " + json_number(w.umean) +
      ", \"turb\": " + json_number(w.turb) + ", \"lambda\": " + json_number(w.lambda) +
      ", \"tslen\": " + json_number(w.tslen) + ", \"fmax\": " + json_number(w.fmax) +
      ", \"icoh\": " + std::to_string(w.icoh) + ", \"target_mean\": " + json_number(w.umean) +
      realised + ", \"target_std\": " + json_number(w.sigma_kaimal);
  // Length of the record in seconds: 12000 samples at a step of 0.05 s make 600 s.
  const double record = double(run.trace.wind.count) * run.settings->dt;
  const double scatter = mean_scatter(w, record);
  // A negative band deviation or scatter marks a value that could not be had; both keys are then
  // absent, not null. The expected deviation is about the record's own mean, so the variance of
  // that mean is taken off the band's: 1.5 and 0.9 give sqrt(2.25 - 0.81) = 1.2. The clamp at zero
  // keeps a scatter above the band's deviation from giving the root of a negative number.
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
    // A band without a positive target has no ratio; NAN turns into null in json_number, which
    // also avoids the division by zero.
    s += "{\"f_low\": " + json_number(b.f_low) + ", \"f_high\": " + json_number(b.f_high) +
         ", \"realised\": " + json_number(b.realised) + ", \"target\": " + json_number(b.target) +
         ", \"ratio\": " + json_number(b.target > 0.0 ? b.realised / b.target : NAN) + "}";
  }
  return s + "]}";
}

// The length of the valid UTF-8 sequence of two to four bytes at text[i]; 0 when none starts
// there (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8_sequence(const std::string& text, std::size_t i) {
  // Reading past the end yields 0, which lies below any continuation byte, so a sequence cut off
  // by the end of the text fails the range tests without a length check.
  const auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned lead = byte(i);
  std::size_t n = 0;
  unsigned low = 0x80, high = 0xBF; // the range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    // The narrowed second byte excludes what the lead alone would let through: E0 80..9F is
    // overlong, ED A0..BF is a surrogate. Likewise below, F0 80..8F is overlong and F4 90..BF lies
    // beyond U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return n;
}

// `"key": "text"`, and where the text (a path's bytes) is not UTF-8, which json_string can
// only show by its Latin-1 reading, `, "key_bytes": "hex"` with the bytes themselves, so that
// the path can be rebuilt.
std::string json_path_field(const char* key, const std::string& text) {
  // The key goes in unescaped, so it must be plain text. The result is one or two members without
  // a trailing comma.
  std::string s(1, '"');
  s.append(key).append("\": ").append(json_string(text));
  if (valid_utf8(text)) return s;
  s.append(", \"").append(key).append("_bytes\": \"");
  static const char* digits = "0123456789abcdef";
  for (const char c : text) {
    // Through unsigned char, since a negative char would index before the digits. Byte 0xE9 gives
    // digits 14 and 9, "e9".
    const auto b = static_cast<unsigned char>(c);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s + "\"";
}

} // namespace

std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // to_chars ignores the locale, so the decimal point never turns into a comma. The shortest form
  // of a double fits the buffer with room to spare.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("null");
}

std::string json_string(const std::string& text) {
  std::string s = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A whole UTF-8 sequence is kept; a byte outside one (a name in Latin-1, say) is
      // written as the character of its Latin-1 reading, so that the file stays UTF-8.
      const std::size_t n = utf8_sequence(text, i);
      if (n > 0) {
        s.append(text, i, n);
        // The loop's own ++i accounts for the last byte of the sequence.
        i += n - 1;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        s += buf;
      }
    } else if (c == '"' || c == '\\') {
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
  const bool host = run.host_traces;
  const auto unless_host = [&](const std::string& text) { return host ? "null" : text; };
  // Host traces may come with or without their case; without it the case path and the planned
  // steps are null, though the other settings, such as dt, are still used.
  const bool named_case = !host || run.have_case;
  std::string s = "{\n  \"version\": " + json_string(version) +
                  (host ? ",\n  \"source\": \"host traces\"" : "") + ",\n  " +
                  (named_case ? json_path_field("case", path_text(settings.case_file))
                              : std::string("\"case\": null")) +
                  ",\n  " + json_path_field("output_folder", path_text(run.run_dir)) +
                  ",\n  \"exit_status\": " + unless_host(std::to_string(exit_status)) +
                  ",\n  \"steps\": " + std::to_string(run.steps_done) +
                  ", \"steps_planned\": " + (named_case ? std::to_string(settings.steps) : "null") +
                  ", \"dt\": " + json_number(settings.dt) +
                  ", \"mode\": " + unless_host(std::to_string(settings.mode)) +
                  ", \"calls\": " + unless_host(std::to_string(run.calls)) +
                  ", \"failed_calls\": " + unless_host(std::to_string(run.failed_calls)) +
                  ",\n  \"wind\": " + wind_object(run) + ",\n  \"loads\": {";
  for (int i = 0; i < 6; ++i) {
    std::string stats = stats_object(run.loads[i]);
    // Inserted before the closing brace, so the fatigue figures become further members of the
    // channel's object. A fatigue vector shorter than six is filled up with default entries, so
    // the call is made for all six channels.
    stats.insert(stats.size() - 1, channel_fatigue_json(std::size_t(i) < run.fatigue.size()
                                                            ? run.fatigue[std::size_t(i)]
                                                            : ChannelFatigue{},
                                                        settings.woehler));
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
  // A negative share means that none was worked out.
  s += ",\n  \"controller_wind_outside_thrust_table\": " +
       (run.outside_share >= 0.0 ? json_number(run.outside_share) : std::string("null"));
  // Appended between two members with no comma added here, so any text it returns must start with
  // its own.
  if (!host) s += platform_summary_json(run);
  const std::string zero = host ? "" : zero_thrust_mode(settings.mode);
  s += ",\n  \"zero_thrust_mode\": " + (zero.empty() ? std::string("null") : json_string(zero));
  s += ",\n  \"warnings\": [";
  for (std::size_t i = 0; i < run.warnings.size(); ++i) {
    s += (i ? ", " : "") + json_string(run.warnings[i]);
  }
  if (host) return s + "],\n  \"library_warnings\": null\n}\n"; // the host's console is not kept
  s += "],\n  \"library_warnings\": [";
  for (std::size_t i = 0; i < run.library_lines.size(); ++i) {
    s += (i ? ", " : "") + json_string(run.library_lines[i]);
  }
  return s + "]\n}\n";
}

bool write_summary_json(const std::filesystem::path& path, const RunRecord& run,
                        const std::string& version, int exit_status, std::string& error) {
  const std::string text = summary_json(run, version, exit_status);
  std::filesystem::path temporary = path;
  temporary += ".part";
  std::FILE* file = create_fresh(temporary, error);
  if (file == nullptr) return false;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Flushed before closing because fwrite may only have filled the buffer; a full disk can show up
  // as late as here.
  if (written) written = std::fflush(file) == 0;
  if (!written) error = std::error_code(errno, std::generic_category()).message();
  // The file is closed whatever happened before, but a close error is reported only if nothing
  // failed earlier, so that the first reason is kept.
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = std::error_code(errno, std::generic_category()).message();
  }
  if (!written) {
    // A separate error code, so that a failed removal does not replace the reason already in
    // `error`.
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // Reached only with the temporary written and closed in full; until this call `path` itself has
  // not been touched.
  return replace_with(temporary, path, error);
}

} // namespace keldranor::standin
