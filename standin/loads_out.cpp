#include "loads_out.hpp"

#include "file_guard.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

namespace keldranor::standin {
namespace {

constexpr std::size_t FLUSH_SIZE = 1 << 20; // bytes gathered before each write

// A value in its shortest exact form.
template <typename Real>
void put(std::string& s, Real v) {
  if (!std::isfinite(v)) {
    s += std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
    return;
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  const std::string_view text(buf, ec == std::errc() ? std::size_t(end - buf) : 0);
  s += text;
  // A whole number keeps a decimal point, so that readers take every column as reals.
  if (text.find_first_of(".e") == std::string_view::npos) s += ".0";
}

// A title line keeps to one line: control characters (a tab or line end in a file name)
// become blanks.
std::string one_line(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

bool write_rows(std::FILE* file, const std::vector<StepRecord>& steps, const RotorTrace& trace,
                const std::string& version, const std::string& case_name, double dt) {
  std::string s;
  s.reserve(FLUSH_SIZE + 4096);
  s += "\nLoads and rotor trace of every time step, written by keldranor-run " + one_line(version) +
       "\n";
  s += " Case file " + one_line(case_name) + ": " + std::to_string(steps.size()) + " steps of ";
  put(s, dt);
  s += " s, one row per step (repeated calls left out)\n\n";
  s += "Description: FX..MZ are the loads FEXT(1..6), body frame; U, U_ax, U_c, Ct, Cp, P and "
       "F_T the rotor trace (fort.98); Surge..Yaw the body motion\n\n";
  s += LOADS_OUT_NAMES;
  s += '\n';
  s += LOADS_OUT_UNITS;
  s += '\n';
  const double nan = std::nan("");
  const TraceRow none{nan, nan, nan, nan, nan, nan, nan};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const StepRecord& step = steps[k];
    const TraceRow& t = k < trace.rows.size() ? trace.rows[k] : none;
    put(s, step.time);
    // The library's single-precision values, read back from their five decimals.
    for (double v : {t.wind, t.uax, t.uc, t.ct, t.cp, t.power, t.thrust}) {
      s += '\t';
      put(s, static_cast<float>(v));
    }
    for (float v : step.motion) {
      s += '\t';
      put(s, v);
    }
    for (float v : step.loads) {
      s += '\t';
      put(s, v);
    }
    s += '\n';
    if (s.size() >= FLUSH_SIZE || k + 1 == steps.size()) {
      if (std::fwrite(s.data(), 1, s.size(), file) != s.size()) return false;
      s.clear();
    }
  }
  return s.empty() || std::fwrite(s.data(), 1, s.size(), file) == s.size();
}

} // namespace

bool write_loads_out(const std::filesystem::path& path, const std::vector<StepRecord>& steps,
                     const RotorTrace& trace, const std::string& version,
                     const std::string& case_name, double dt) {
  std::filesystem::path temporary = path;
  temporary += ".part";
  // Opened and renamed as the stand-in's other outputs are: never through a FIFO or into
  // another file, and by its wide name on Windows (a folder name need not be ANSI).
  std::string error;
  std::FILE* file = create_fresh(temporary, error);
  if (file == nullptr) return false;
  const bool written = write_rows(file, steps, trace, version, case_name, dt);
  std::error_code ec;
  if (std::fclose(file) != 0 || !written) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return replace_with(temporary, path, error);
}

} // namespace keldranor::standin
