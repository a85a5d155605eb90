/*
 * Estimates the power spectral density of a sampled series by averaging the transforms of
 * half-overlapping, windowed segments. A caller can derive the segment length from the record's
 * size and pass it on with the series; the estimate checks that length before it runs the in-place
 * transform on each segment. The functions share no state beyond their arguments.
 */
#include "spectrum.hpp"
#include "portable_math.hpp"

#include <cmath>

namespace keldranor::standin {
namespace {

constexpr double PI = 3.14159265358979323846;
// Longer segments resolve finer than a sweep needs and make summary.json large: 8192
// samples of 0.05 s are 410 s, bins 0.0024 Hz apart.
constexpr std::size_t MAX_SEGMENT = 8192;

bool power_of_two(std::size_t n) { return n >= 1 && (n & (n - 1)) == 0; }

} // namespace

bool fft_radix2(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  if (!power_of_two(n)) return false;
  // Bit-reversed order first, then log2(n) passes of butterflies on blocks of doubling size.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    // Adds one to j with its bits read from the top, so the carry moves right: for n = 8, j runs
    // 0, 4, 2, 6, 1, 5, 3, 7.
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    // Swapping only when i < j handles each pair once; a second swap would undo the first.
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    for (std::size_t k = 0; k < half; ++k) {
      // Each twiddle from its own angle: no error builds up along a block.
      const double angle = -2.0 * PI * double(k) / double(len);
      const std::complex<double> w(portable::cos(angle), portable::sin(angle));
      for (std::size_t start = 0; start < n; start += len) {
        const std::complex<double> a = data[start + k];
        const std::complex<double> b = data[start + k + half] * w;
        data[start + k] = a + b;
        data[start + k + half] = a - b;
      }
    }
  }
  return true;
}

std::size_t welch_segment_length(std::size_t n) {
  // 12000 samples give 2048, as 4096 exceeds 12000 / 4; 10 samples give 8, halved from 16. An
  // empty record gives 1, which welch refuses.
  std::size_t length = 16;
  while (length * 2 <= n / 4 && length * 2 <= MAX_SEGMENT) length *= 2;
  while (length > n && length > 1) length /= 2;
  return length;
}

bool welch(const std::vector<double>& x, double dt, std::size_t segment_length,
           WelchEstimate& out) {
  const std::size_t L = segment_length;
  // Written as !(dt > 0.0) so that a NaN is refused too. `out` is still untouched here.
  if (!power_of_two(L) || L < 2 || x.size() < L || !(dt > 0.0)) return false;
  const double fs = 1.0 / dt;
  std::vector<double> window(L);
  double power = 0.0;
  for (std::size_t j = 0; j < L; ++j) {
    window[j] = 0.5 * (1.0 - portable::cos(2.0 * PI * double(j) / double(L)));
    power += window[j] * window[j];
  }
  const std::size_t step = L / 2;
  out = WelchEstimate{};
  out.segment_length = L;
  out.overlap = 0.5;
  out.frequency.resize(L / 2 + 1);
  out.density.assign(L / 2 + 1, 0.0);
  for (std::size_t k = 0; k <= L / 2; ++k) out.frequency[k] = double(k) * fs / double(L);

  std::vector<std::complex<double>> segment(L);
  // Samples after the last whole segment are left out: 12000 samples with L = 2048 give 10
  // segments, ending at sample 11264.
  for (std::size_t start = 0; start + L <= x.size(); start += step) {
    double mean = 0.0;
    for (std::size_t j = 0; j < L; ++j) mean += x[start + j];
    mean /= double(L);
    for (std::size_t j = 0; j < L; ++j) segment[j] = (x[start + j] - mean) * window[j];
    fft_radix2(segment);
    for (std::size_t k = 0; k <= L / 2; ++k) {
      // The inner bins also carry the power of their mirror images above L/2; the two end bins
      // have none.
      const double scale = (k == 0 || k == L / 2) ? 1.0 : 2.0;
      out.density[k] += scale * std::norm(segment[k]) / (fs * power);
    }
    ++out.segments;
  }
  for (double& d : out.density) d /= double(out.segments);
  return true;
}

} // namespace keldranor::standin
