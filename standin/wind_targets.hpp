// What the wind at the hub should look like, worked out from the case's own input files, to
// set beside what the run realised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace keldranor::standin {

struct WindTargets {
  bool known = false;     // the wind specification file could be read
  bool generated = false; // IWTYP = -1
  std::string why_unknown;
  std::int32_t iwtyp = 0, iprint = 0; // line 2: the series' type and the echo switch

  // Generated series: the Kaimal spectrum's parameters.
  double umean = 0, turb = 0, lambda = 0, tslen = 0, fmin = 0, fmax = 0;
  std::int32_t icoh = 0, nrint = 0;
  double sigma_kaimal = 0; // TURB (0.75 UMEAN + 5.6), the normal turbulence model
  double sigma_band = -1;  // from the spectrum on the generated grid up to FMAX (times the
                           // coherence factor when ICOH = 1); negative when not known
  double radius = -1;      // rotor radius from the turbine input, for the coherence
  std::int32_t iseed = 0;
  std::int64_t nt = -1;   // samples of the generated series; -1 when not known
  double series_step = 0; // TSLEN / (NT - 1), s
  // The last record length mean_scatter was asked for (or read_wind_targets expected), and
  // its answer (NaN: none yet).
  mutable double scatter_record = std::numeric_limits<double>::quiet_NaN();
  mutable double scatter = -1;

  // Series read from file.
  std::int32_t samples = 0;
  double file_mean = 0, file_std = 0, file_t0 = 0, file_t1 = 0;
};

// The targets of a case's wind. For a generated series the standard deviation over the band
// is worked out at once and, when `expected_record` (s) is a number, the scatter of the mean
// over that record in the same pass over the grid (what mean_scatter then answers for it).
WindTargets read_wind_targets(const std::filesystem::path& wind_file,
                              const std::filesystem::path& turbine_file,
                              double expected_record = std::numeric_limits<double>::quiet_NaN());

// Points NT of the generated grid; -1 when the spectrum line cannot give one.
std::int64_t grid_points(const WindTargets& w);

// The one-sided Kaimal density S(f) of the wind specification, (m/s)^2/Hz, in double.
double kaimal_density(const WindTargets& w, double f);

// The coherence factor F(f) over the rotor disc: the mean over NRINT rings of the square root
// of the exponential coherence at the ring's mid-radius.
double coherence_factor(const WindTargets& w, double f);

// The thrust-coefficient table of a turbine input (wind speeds and Ct in file order); false
// when the file cannot be read that far.
bool read_thrust_table(const std::filesystem::path& turbine_file, std::vector<double>& wind,
                       std::vector<double>& ct);

// Standard deviation of the series that a one-sided spectrum S(f_k) (times the coherence
// factor) on the grid f_k = FMIN + k DF, DF = 0.5 / TSLEN, k = 1 .. NT - 1 carries.
double band_limited_sigma(const WindTargets& w);

// Standard deviation of the mean over a record of `record` seconds of that series: how far
// the realised mean of a generated series may lie from UMEAN. Negative when not known.
double mean_scatter(const WindTargets& w, double record);

// The wall time this process has spent so far in the summary's sums over the generated grid
// (working its lines out, band_limited_sigma and mean_scatter), in seconds: what
// keldranor-run reports under KELDRANOR_SUMMARY_TIMING, for the benchmarks.
double summary_sums_seconds();

} // namespace keldranor::standin
