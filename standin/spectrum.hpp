// Spectral estimate of a sampled series: Welch's averaged, windowed periodogram, with a
// small radix-2 transform of its own (the stand-in sees the library only through its entry
// routine, not its transform).
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace keldranor::standin {

// In-place forward discrete Fourier transform X_k = sum_j x_j exp(-2 pi i j k / n), unscaled.
// False (data untouched) unless n is a power of two (n = 1 included).
bool fft_radix2(std::vector<std::complex<double>>& data);

struct WelchEstimate {
  std::size_t segment_length = 0; // samples per segment, a power of two
  double overlap = 0.5;           // fraction of a segment shared with the next
  std::size_t segments = 0;       // segments averaged
  std::vector<double> frequency;  // k / (L dt), k = 0 .. L/2, Hz
  std::vector<double> density;    // one-sided power spectral density, unit^2 / Hz
};

// The segment length used for a record of n samples: the largest power of two not above
// n / 4 (seven half-overlapping segments at least) and not above 8192, but at least 16 and
// at most n.
std::size_t welch_segment_length(std::size_t n);

// Welch estimate of x, sampled every dt seconds: half-overlapping segments of
// `segment_length` samples, the mean of each removed, a periodic Hann window
// w_j = (1 - cos(2 pi j / L)) / 2, and the one-sided density 2 |X_k|^2 / (fs sum w_j^2)
// (not doubled at k = 0 and k = L/2), averaged over the segments. Its integral over
// frequency is the variance of x. False when segment_length is not a power of two of at
// least 2, or the record is shorter than one segment, or dt is not positive.
bool welch(const std::vector<double>& x, double dt, std::size_t segment_length, WelchEstimate& out);

// welch() as the samples arrive: each segment is transformed and summed when it is full, and
// only the samples of the open segment are kept. finish() gives what welch() gives for the
// samples added.
class WelchAccumulator {
public:
  WelchAccumulator(std::size_t segment_length, double dt);
  void add(double x);
  bool finish(WelchEstimate& out) const;

private:
  std::size_t length_;
  double dt_;
  bool usable_ = false;
  double power_ = 0.0; // sum of the squared window
  std::vector<double> window_, density_, samples_;
  std::vector<std::complex<double>> segment_;
  std::size_t segments_ = 0;
};

// A series whose Welch estimate (at welch_segment_length of its final length) is wanted at
// its end, in memory that stops growing: the samples are kept only until the length makes
// the segment length the longest, 8192; from there they go into a WelchAccumulator. Without
// a step set before the samples come, all are kept.
class SeriesSpectrum {
public:
  void set_step(double dt) { dt_ = dt; }
  void add(double x);
  std::size_t size() const { return count_; }
  // The samples while they are kept (records of fewer than 32768 samples).
  const std::vector<double>& kept() const { return kept_; }
  // The estimate for samples `dt` apart (the step set before, when one was).
  bool estimate(double dt, WelchEstimate& out) const;

private:
  double dt_ = 0.0;
  std::size_t count_ = 0;
  std::vector<double> kept_;
  std::shared_ptr<WelchAccumulator> welch_;
};

} // namespace keldranor::standin
