/*
 * Compares the estimated spectrum of the simulated hub wind with the target of the generated
 * series. The vector overload only gathers the samples and hands them to the other, which
 * evaluates the target at each frequency of the estimate and then averages both over octave bands.
 * The vectors of the result share one index with the estimate's frequencies.
 */
#include "hub_spectrum.hpp"
#include "elementary/double_functions.hpp"

#include <algorithm>
#include <cmath>

namespace keldranor::standin {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr std::size_t MIN_SEGMENT = 16;
constexpr double WHOLE_MULTIPLE = 1e-6; // relative: dt / step this close to an integer

} // namespace

double interpolation_transfer(double f, double step, double dt) {
  if (!(step > 0.0)) return 1.0;
  const double ratio = dt / step;
  const double whole = std::round(ratio);
  // The test for 1 keeps out a dt far below step, whose ratio rounds to 0. With dt 0.1 and step
  // 0.05 the ratio is 2 and the transfer 1.
  if (whole >= 1.0 && std::fabs(ratio - whole) <= WHOLE_MULTIPLE * ratio) return 1.0;
  const double x = PI * f * step;
  if (x == 0.0) return 1.0;
  const double sinc = portable::sin(x) / x;
  // Linear interpolation scales amplitudes by sinc^2, hence densities by sinc^4. At f * step =
  // 0.5, sinc is 2/pi and the transfer about 0.164.
  return sinc * sinc * sinc * sinc;
}

bool hub_spectrum(const WindTargets& w, const std::vector<double>& wind, double dt,
                  HubSpectrum& out) {
  SeriesSpectrum series;
  series.set_step(dt);
  for (double u : wind) series.add(u);
  return hub_spectrum(w, series, dt, out);
}

bool hub_spectrum(const WindTargets& w, const SeriesSpectrum& wind, double dt, HubSpectrum& out) {
  out = HubSpectrum{};
  if (!w.known || !w.generated || !(w.tslen > 0.0) || !(w.umean > 0.0)) return false;
  if (wind.size() < MIN_SEGMENT) return false;
  if (!wind.estimate(dt, out.estimate)) return false;
  const std::vector<double>& f = out.estimate.frequency;
  for (double fk : f) {
    const double s = kaimal_density(w, fk);
    out.kaimal.push_back(s);
    out.coherent.push_back(w.icoh == 1 ? s * coherence_factor(w, fk) : s);
    out.transfer.push_back(interpolation_transfer(fk, w.series_step, dt));
  }
  out.band_low = 1.0 / w.tslen;
  out.band_high = std::min(w.fmax, 0.5 / dt);
  // Octaves from 1/TSLEN; the last one ends at band_high.
  for (double lo = out.band_low; lo < out.band_high; lo *= 2.0) {
    SpectrumBand band;
    band.f_low = lo;
    band.f_high = std::min(2.0 * lo, out.band_high);
    const bool last = band.f_high >= out.band_high;
    std::size_t bins = 0;
    for (std::size_t k = FIRST_BAND_BIN; k < f.size(); ++k) {
      // A bin on a shared edge belongs to the upper band; only the last band takes its own upper
      // end. Limits of 0.01 and 0.05 Hz give 0.01-0.02, 0.02-0.04 and 0.04-0.05.
      if (f[k] < band.f_low || f[k] > band.f_high || (f[k] == band.f_high && !last)) continue;
      band.realised += out.estimate.density[k];
      band.target += out.coherent[k] * out.transfer[k];
      ++bins;
    }
    if (bins == 0) continue;
    band.realised /= double(bins);
    band.target /= double(bins);
    out.bands.push_back(band);
  }
  return true;
}

} // namespace keldranor::standin
