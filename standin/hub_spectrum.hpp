// The realised spectrum of the hub wind against the spectrum a generated series is built on.
#pragma once

#include "spectrum.hpp"
#include "wind_targets.hpp"

#include <vector>

namespace keldranor::standin {

struct SpectrumBand {
  double f_low = 0, f_high = 0; // Hz
  double realised = 0;          // mean estimated density of the band's bins, (m/s)^2/Hz
  double target = 0;            // mean target density (times the interpolation transfer)
};

struct HubSpectrum {
  WelchEstimate estimate;
  std::vector<double> kaimal;   // S(f) at the estimate's frequencies
  std::vector<double> coherent; // S(f) F(f); S(f) when ICOH is not 1
  std::vector<double> transfer; // what linear interpolation of the series leaves of a density
  double band_low = 0;          // 1 / TSLEN, the lowest frequency a record of TSLEN holds
  double band_high = 0;         // FMAX, or the run's Nyquist frequency when that is lower
  std::vector<SpectrumBand> bands;
};

// Lowest bin a band takes: bins 0 and 1 carry the window's image of the removed mean.
inline constexpr std::size_t FIRST_BAND_BIN = 2;

// Power transfer of linear interpolation between samples `step` apart, read at times that do
// not line up with them: sinc^4(f step). 1 at every frequency when dt is a whole multiple of
// step, since the run then reads the samples themselves.
double interpolation_transfer(double f, double step, double dt);

// Welch estimate of `wind` (U(t) at every step, dt apart) set against the generated
// series' target, with octave bands from 1/TSLEN up to FMAX. False when the targets are not
// those of a generated series or the record is too short for a segment of 16 samples.
bool hub_spectrum(const WindTargets& w, const std::vector<double>& wind, double dt,
                  HubSpectrum& out);
// The same for a series gathered as the run went (its step set to dt).
bool hub_spectrum(const WindTargets& w, const SeriesSpectrum& wind, double dt, HubSpectrum& out);

} // namespace keldranor::standin
