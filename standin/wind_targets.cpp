#include "wind_targets.hpp"
#include "elementary/double_functions.hpp"
#include "file_guard.hpp"
#include "summary_lines.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "statistics.hpp"

namespace keldranor::standin {
namespace {

constexpr std::int32_t MAX_SAMPLES = 130000; // the library's capacity of a wind series

// The time in the summary's sums, for summary_sums_seconds: each sum adds its own span.
double sums_seconds = 0.0;
struct SumsClock {
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ~SumsClock() {
    sums_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Just enough of free-format input to pick the values the summary needs out of the two
// input files: each read starts on a new line, passes over empty lines and takes values
// separated by blanks or commas until it has enough; the rest of its last line is ignored.
struct ListReader {
  std::vector<std::string> lines;
  std::size_t next = 0;

  explicit ListReader(const std::filesystem::path& path) {
    std::string text, error;
    if (!read_regular_file(path, text, error)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
  }

  // A comment line of the wind specification file: one whole line, empty or not.
  bool whole_line() { return next < lines.size() ? (++next, true) : false; }

  bool values(std::size_t count, std::vector<std::string>& out) {
    out.clear();
    while (out.size() < count) {
      if (next >= lines.size()) return false;
      const std::string& s = lines[next++];
      std::size_t i = 0;
      while (i < s.size() && out.size() < count) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        if (s[i] == '/') return false; // a slash would end the read early: not for us
        std::size_t j = i;
        if (s[i] == '\'' || s[i] == '"') {
          j = s.find(s[i], i + 1);
          j = j == std::string::npos ? s.size() : j + 1;
        } else {
          while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != ',') ++j;
        }
        out.push_back(s.substr(i, j - i));
        i = j;
      }
    }
    return true;
  }
};

bool real(const std::string& token, double& value) {
  std::string t = token;
  for (char& c : t) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  std::string_view v = t;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && ptr == v.data() + v.size() && std::isfinite(value);
}

bool integer(const std::string& token, std::int32_t& value) {
  std::string_view v = token;
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  return ec == std::errc() && ptr == v.data() + v.size();
}

bool value(const std::string& token, double& out) { return real(token, out); }
bool value(const std::string& token, std::int32_t& out) { return integer(token, out); }

// The values of one line of the wind specification file (2, 4 or 6), read into their fields
// in the order of the key table.
bool read_wind_line(ListReader& in, int line, WindTargets& w) {
#define CASE_KEY(...)
#define SWEEP_KEY(...)
#define TURBINE_KEY(...)
#define WIND_KEY(name, l, kind, unit, field)                                                       \
  static_assert(std::is_same_v<decltype(WindTargets::field), std::int32_t> ==                      \
                    (std::string_view(kind) == "int"),                                             \
                #name ": an integer of the wind file is held in an integer field");                \
  count += l == line ? 1 : 0;
  std::size_t count = 0;
#include "keldranor/keys.def"
#undef WIND_KEY
  std::vector<std::string> v;
  if (!in.values(count, v)) return false;
  std::size_t i = 0;
  bool ok = true;
#define WIND_KEY(name, l, kind, unit, field)                                                       \
  if (l == line) ok = ok && value(v[i++], w.field);
#include "keldranor/keys.def"
#undef CASE_KEY
#undef SWEEP_KEY
#undef TURBINE_KEY
#undef WIND_KEY
  return ok;
}

double turbine_radius(const std::filesystem::path& turbine_file) {
  ListReader in(turbine_file);
  std::vector<std::string> v;
  for (int comment = 0; comment < 5; ++comment) {
    if (!in.values(1, v)) return -1.0;
  }
  double radius = 0.0;
  if (!in.values(7, v) || !real(v[0], radius)) return -1.0;
  return radius;
}

// The Kaimal density is amplitude / base(f)^(5/3).
double kaimal_amplitude(const WindTargets& w) {
  const double u = w.umean;
  const double scale = 8.1 * w.lambda;
  const double sigma = w.turb * (0.75 * u + 5.6);
  return 4.0 * sigma * sigma * scale / u;
}

double kaimal_base(const WindTargets& w, double f) {
  const double scale = 8.1 * w.lambda;
  return 1.0 + 6.0 * f * scale / w.umean;
}

// The coherence factor's rings: the mid-radius r of each and (0.12 r / L)^2.
struct Rings {
  std::vector<double> r, bb;
};

Rings coherence_rings(const WindTargets& w) {
  const double scale = 8.1 * w.lambda;
  Rings rings;
  for (std::int32_t k = 0; k < w.nrint; ++k) {
    const double r = (double(k) + 0.5) * w.radius / double(w.nrint);
    const double b = 0.12 * r / scale;
    rings.r.push_back(r);
    rings.bb.push_back(b * b);
  }
  return rings;
}

// The exponent -12 sqrt(a^2 + b^2) of the coherence of ring k at f.
double coherence_exponent(const Rings& rings, std::size_t k, double f, double u) {
  const double a = f * rings.r[k] / u;
  return -12.0 * std::sqrt(a * a + rings.bb[k]);
}

// S(f_k) DF (times the coherence factor when ICOH = 1) of `count` lines from line `first` on,
// a vector of lines at a time in the widest vectors the processor runs (summary_lines.hpp):
// the bits of kaimal_density and coherence_factor at one frequency.
void grid_lines(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
#if KELDRANOR_WIDE_DOUBLES
  if (summary_lanes::processor_has_avx512()) {
    return summary_lanes::line_variances_avx512(g, first, count, out);
  }
  if (wide_vectors::processor_has_avx2()) {
    return summary_lanes::line_variances_wide(g, first, count, out);
  }
#endif
  summary_lanes::line_variances_baseline(g, first, count, out);
}

// The scatter's terms of `count` lines from line `first` on, a vector at a time.
void scatter_terms(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                   const double* lines, double* terms) {
#if KELDRANOR_WIDE_DOUBLES
  if (summary_lanes::processor_has_avx512()) {
    return summary_lanes::scatter_terms_avx512(g, record, first, count, lines, terms);
  }
  if (wide_vectors::processor_has_avx2()) {
    return summary_lanes::scatter_terms_wide(g, record, first, count, lines, terms);
  }
#endif
  summary_lanes::scatter_terms_baseline(g, record, first, count, lines, terms);
}

// The sums over the lines k = 1 .. NT - 1 of the generated grid, in the order of k: the
// variance S(f_k) DF (times the coherence factor when ICOH = 1) and, when `record` is a
// number, the square of the scatter of the mean over it. The lines are worked out a block at
// a time and kept no longer than their block. False when the grid or the coherence cannot be
// set up.
bool grid_sums(const WindTargets& w, double record, double& variance, double& scatter) {
  variance = scatter = 0.0;
  const std::int64_t nt = grid_points(w);
  if (nt < 0) return false;
  const LineGrid g = line_grid(w);
  const bool with_scatter = !std::isnan(record);
  constexpr std::int64_t BLOCK = 1024;
  double lines[BLOCK], terms[BLOCK];
  for (std::int64_t first = 1; first < nt; first += BLOCK) {
    const std::int64_t n = std::min(BLOCK, nt - first);
    grid_lines(g, first, n, lines);
    for (std::int64_t j = 0; j < n; ++j) variance += lines[j];
    if (!with_scatter) continue;
    scatter_terms(g, record, first, n, lines, terms);
    for (std::int64_t j = 0; j < n; ++j) scatter += terms[j];
  }
  return true;
}

} // namespace

LineGrid line_grid(const WindTargets& w) {
  LineGrid g;
  g.fmin = w.fmin;
  g.df = double(0.5f / static_cast<float>(w.tslen));
  g.umean = w.umean;
  g.scale = 8.1 * w.lambda;
  g.amplitude = kaimal_amplitude(w);
  g.nrint = double(w.nrint);
  g.coherent = w.icoh == 1;
  if (g.coherent) {
    Rings rings = coherence_rings(w);
    g.r = std::move(rings.r);
    g.bb = std::move(rings.bb);
  }
  return g;
}

std::int64_t grid_points(const WindTargets& w) {
  if (!(w.umean > 0.0) || !(w.tslen > 0.0)) return -1;
  const float df = 0.5f / static_cast<float>(w.tslen);
  const double m = std::floor((w.fmax - w.fmin) / double(df) + 0.5);
  if (!(m >= 0.0) || m + 1.0 > double(MAX_SAMPLES)) return -1;
  if (w.icoh == 1 && (!(w.radius > 0.0) || w.nrint < 1)) return -1;
  return std::int64_t(m) + 1;
}

double kaimal_density(const WindTargets& w, double f) {
  return kaimal_amplitude(w) / portable::pow(kaimal_base(w, f), 5.0 / 3.0);
}

double coherence_factor(const WindTargets& w, double f) {
  if (w.nrint <= 0) return 0.0;
  const Rings rings = coherence_rings(w);
  std::vector<double> x(rings.r.size()), e(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = coherence_exponent(rings, k, f, w.umean);
  portable::exp_each(x.data(), e.data(), static_cast<int>(x.size()));
  double factor = 0.0;
  for (double ek : e) factor += std::sqrt(ek);
  return factor / double(w.nrint);
}

bool read_thrust_table(const std::filesystem::path& turbine_file, std::vector<double>& wind,
                       std::vector<double>& ct) {
  ListReader in(turbine_file);
  std::vector<std::string> v;
  wind.clear();
  ct.clear();
  // Five comments, the rotor line, two comments, the control line, two comments, the notch
  // line, two comments, the row count and the table heading.
  const std::size_t reads[] = {1, 1, 1, 1, 1, 7, 1, 1, 2, 1, 1, 5, 1, 1};
  for (std::size_t count : reads) {
    if (!in.values(count, v)) return false;
  }
  std::int32_t rows = 0;
  if (!in.values(1, v) || !integer(v[0], rows) || rows < 1 || rows > 50) return false;
  if (!in.values(1, v)) return false;
  for (std::int32_t i = 0; i < rows; ++i) {
    double u = 0.0, c = 0.0;
    if (!in.values(2, v) || !real(v[0], u) || !real(v[1], c)) return false;
    wind.push_back(u);
    ct.push_back(c);
  }
  return true;
}

double band_limited_sigma(const WindTargets& w) {
  double variance = 0.0, scatter = 0.0;
  if (!grid_sums(w, std::numeric_limits<double>::quiet_NaN(), variance, scatter)) return -1.0;
  return std::sqrt(variance);
}

double mean_scatter(const WindTargets& w, double record) {
  const SumsClock clock;
  if (record == w.scatter_record) return w.scatter; // worked out before, or asked again
  // A line a cos(2 pi f t + phi) with a random phase has a mean over [0, T] whose square
  // averages a^2 (1 - cos x) / x^2, x = 2 pi f T; a^2 = 2 S DF (scatter_terms).
  double variance = 0.0, scatter = 0.0;
  const bool ok = grid_sums(w, record, variance, scatter);
  w.scatter_record = record;
  w.scatter = ok ? std::sqrt(scatter) : -1.0;
  return w.scatter;
}

double summary_sums_seconds() { return sums_seconds; }

WindTargets read_wind_targets(const std::filesystem::path& wind_file,
                              const std::filesystem::path& turbine_file, double expected_record) {
  WindTargets w;
  ListReader in(wind_file);
  if (!in.whole_line() || !read_wind_line(in, 2, w)) {
    w.why_unknown = "IWTYP and IPRINT could not be read from the wind specification file";
    return w;
  }
  const std::int32_t iwtyp = w.iwtyp;
  std::vector<std::string> v;
  if (iwtyp == -1) {
    w.generated = true;
    if (!in.whole_line() || !read_wind_line(in, 4, w) || !in.whole_line() ||
        !read_wind_line(in, 6, w)) {
      w.why_unknown = "the spectrum line could not be read from the wind specification file";
      return w;
    }
    w.sigma_kaimal = w.turb * (0.75 * w.umean + 5.6);
    w.radius = turbine_radius(turbine_file);
    {
      // The standard deviation over the band, and the scatter of the mean over the record
      // the run is to have, in one pass over the lines.
      const SumsClock clock;
      double variance = 0.0, scatter = 0.0;
      const bool ok = grid_sums(w, expected_record, variance, scatter);
      w.sigma_band = ok ? std::sqrt(variance) : -1.0;
      if (ok && !std::isnan(expected_record)) {
        w.scatter_record = expected_record;
        w.scatter = std::sqrt(scatter);
      }
    }
    w.nt = grid_points(w);
    if (w.nt > 1) w.series_step = w.tslen / double(w.nt - 1);
    w.known = true;
    return w;
  }
  if (iwtyp < 1 || iwtyp > MAX_SAMPLES) {
    w.why_unknown = "IWTYP is neither -1 nor a sample count the library accepts";
    return w;
  }
  Stats u;
  for (std::int32_t i = 0; i < iwtyp; ++i) {
    double t = 0.0, scratch = 0.0, speed = 0.0;
    if (!in.values(3, v) || !real(v[0], t) || !real(v[1], scratch) || !real(v[2], speed)) {
      w.why_unknown = "sample " + std::to_string(i + 1) + " could not be read";
      return w;
    }
    if (i == 0) w.file_t0 = t;
    w.file_t1 = t;
    u.add(speed);
  }
  w.samples = iwtyp;
  w.file_mean = u.mean;
  w.file_std = u.stddev();
  w.known = true;
  return w;
}

} // namespace keldranor::standin
