#include "spectrum.hpp"
#include "elementary/double_functions.hpp"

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

WelchAccumulator::WelchAccumulator(std::size_t segment_length, double dt)
    : length_(segment_length), dt_(dt) {
  if (!power_of_two(length_) || length_ < 2 || !(dt > 0.0)) return;
  usable_ = true;
  const std::size_t L = length_;
  window_.resize(L);
  for (std::size_t j = 0; j < L; ++j) {
    window_[j] = 0.5 * (1.0 - portable::cos(2.0 * PI * double(j) / double(L)));
    power_ += window_[j] * window_[j];
  }
  density_.assign(L / 2 + 1, 0.0);
  samples_.reserve(L);
  segment_.resize(L);
}

void WelchAccumulator::add(double x) {
  if (!usable_) return;
  samples_.push_back(x);
  if (samples_.size() < length_) return;
  const std::size_t L = length_;
  const double fs = 1.0 / dt_;
  double mean = 0.0;
  for (std::size_t j = 0; j < L; ++j) mean += samples_[j];
  mean /= double(L);
  for (std::size_t j = 0; j < L; ++j) segment_[j] = (samples_[j] - mean) * window_[j];
  fft_radix2(segment_);
  for (std::size_t k = 0; k <= L / 2; ++k) {
    const double scale = (k == 0 || k == L / 2) ? 1.0 : 2.0;
    density_[k] += scale * std::norm(segment_[k]) / (fs * power_);
  }
  ++segments_;
  // Half-overlapping: the next segment starts half a segment on.
  samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(L / 2));
}

bool WelchAccumulator::finish(WelchEstimate& out) const {
  if (!usable_ || segments_ == 0) return false;
  const std::size_t L = length_;
  const double fs = 1.0 / dt_;
  out = WelchEstimate{};
  out.segment_length = L;
  out.overlap = 0.5;
  out.segments = segments_;
  out.frequency.resize(L / 2 + 1);
  for (std::size_t k = 0; k <= L / 2; ++k) out.frequency[k] = double(k) * fs / double(L);
  out.density = density_;
  for (double& d : out.density) d /= double(segments_);
  return true;
}

bool welch(const std::vector<double>& x, double dt, std::size_t segment_length,
           WelchEstimate& out) {
  WelchAccumulator welch(segment_length, dt);
  for (double v : x) welch.add(v);
  return welch.finish(out);
}

void SeriesSpectrum::add(double x) {
  ++count_;
  if (welch_) {
    welch_->add(x);
    return;
  }
  kept_.push_back(x);
  // From here on the segment length is the longest whatever the record's length: the
  // segments are summed as they fill, and only the open one is kept.
  if (count_ == 4 * MAX_SEGMENT && dt_ > 0.0) {
    welch_ = std::make_unique<WelchAccumulator>(MAX_SEGMENT, dt_);
    for (double v : kept_) welch_->add(v);
    std::vector<double>().swap(kept_);
  }
}

bool SeriesSpectrum::estimate(double dt, WelchEstimate& out) const {
  if (welch_ != nullptr) return welch_->finish(out);
  return welch(kept_, dt_ > 0.0 ? dt_ : dt, welch_segment_length(kept_.size()), out);
}

} // namespace keldranor::standin
