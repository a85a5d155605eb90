// Independent references for the transform tests: random complex data, the directly summed
// transform in long double, a mixed-radix transform in double with exactly computed roots of
// unity, and the error measures the accuracy criteria are stated in.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "fft/fft_entry.hpp"

namespace keldranor::fft_test {

using CFloat = std::complex<float>;
using CDouble = std::complex<double>;
using CLong = std::complex<long double>;

// Uniform random values in the unit square: every radix stage sees nonzero, unstructured work.
inline std::vector<CFloat> random_values(std::int64_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<CFloat> x(static_cast<std::size_t>(n));
  for (auto& v : x) {
    const float re = u(gen);
    v = {re, u(gen)};
  }
  return x;
}

inline FftData view(std::vector<CFloat>& x) {
  return FftData{reinterpret_cast<char*>(x.data()), static_cast<std::ptrdiff_t>(sizeof(CFloat))};
}

// The one-dimensional normalised transform through the entry.
inline std::int32_t transform(std::vector<CFloat>& x, bool inverse) {
  const std::int32_t shape[] = {static_cast<std::int32_t>(x.size())};
  std::int32_t status = -99;
  FFT_ENTRY(view(x), shape, std::nullopt, inverse ? std::optional<std::int32_t>(-1) : std::nullopt,
            &status);
  return status;
}

// e^(sigma 2 pi i j / n) for j < n, from the exact angle in long double.
inline std::vector<CLong> roots_long(std::int64_t n, bool inverse) {
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<CLong> w(static_cast<std::size_t>(n));
  for (std::int64_t j = 0; j < n; ++j) {
    const long double a = (inverse ? 2.0L : -2.0L) * pi * static_cast<long double>(j) / n;
    w[j] = {std::cos(a), std::sin(a)};
  }
  return w;
}

// Directly summed normalised transform in long double.
inline std::vector<CLong> direct_transform(const std::vector<CFloat>& x, bool inverse) {
  const auto n = static_cast<std::int64_t>(x.size());
  const auto w = roots_long(n, inverse);
  std::vector<CLong> out(x.size());
  const long double scale = 1.0L / std::sqrt(static_cast<long double>(n));
  for (std::int64_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    std::int64_t index = 0; // k t mod n
    for (std::int64_t t = 0; t < n; ++t) {
      const long double a = x[t].real(), b = x[t].imag();
      re += a * w[index].real() - b * w[index].imag();
      im += a * w[index].imag() + b * w[index].real();
      index += k;
      if (index >= n) index -= n;
    }
    out[k] = {re * scale, im * scale};
  }
  return out;
}

// Unnormalised transform of m points (a power of two) in double: iterative radix 2 on
// bit-reversed input, the roots e^(sigma 2 pi i j / m) from long double.
class PowerOfTwoDouble {
public:
  PowerOfTwoDouble(std::int64_t m, bool inverse) : m_(m) {
    const auto w = roots_long(m, inverse);
    roots_.assign(w.begin(), w.begin() + m / 2);
  }
  void operator()(std::vector<CDouble>& a) const {
    for (std::int64_t i = 1, j = 0; i < m_; ++i) {
      std::int64_t bit = m_ >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(a[i], a[j]);
    }
    for (std::int64_t len = 2; len <= m_; len *= 2) {
      const std::int64_t step = m_ / len;
      for (std::int64_t i = 0; i < m_; i += len) {
        for (std::int64_t k = 0; k < len / 2; ++k) {
          const CDouble u = a[i + k], v = a[i + k + len / 2] * roots_[k * step];
          a[i + k] = u + v;
          a[i + k + len / 2] = u - v;
        }
      }
    }
  }

private:
  std::int64_t m_;
  std::vector<CDouble> roots_;
};

// Unnormalised transform of a prime length n as a convolution with a chirp (exact angles in
// long double), carried out by PowerOfTwoDouble over m >= 2n - 1 points: order n log n, so
// that long primes can be checked in reasonable time.
class ChirpReference {
public:
  ChirpReference(std::int64_t n, bool inverse)
      : n_(n), m_(power_of_two_above(2 * n - 1)), forward_(m_, false), back_(m_, true) {
    const long double pi = 3.141592653589793238462643383279502884L;
    chirp_.resize(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
      const long double a = (inverse ? pi : -pi) * static_cast<long double>((k * k) % (2 * n)) / n;
      chirp_[k] = {static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a))};
    }
    kernel_.assign(static_cast<std::size_t>(m_), 0.0);
    for (std::int64_t k = 0; k < n; ++k) {
      kernel_[k] = std::conj(chirp_[k]);
      if (k > 0) kernel_[m_ - k] = std::conj(chirp_[k]);
    }
    forward_(kernel_);
  }
  // out[0..n) = transform of in[0], in[stride], ..., in[(n - 1) stride].
  void operator()(const CDouble* in, std::int64_t stride, CDouble* out) const {
    std::vector<CDouble> a(static_cast<std::size_t>(m_), 0.0);
    for (std::int64_t k = 0; k < n_; ++k) a[k] = in[k * stride] * chirp_[k];
    forward_(a);
    for (std::int64_t k = 0; k < m_; ++k) a[k] *= kernel_[k];
    back_(a);
    for (std::int64_t k = 0; k < n_; ++k) out[k] = a[k] * chirp_[k] / static_cast<double>(m_);
  }

private:
  static std::int64_t power_of_two_above(std::int64_t v) {
    std::int64_t m = 1;
    while (m < v) m *= 2;
    return m;
  }
  std::int64_t n_, m_;
  PowerOfTwoDouble forward_, back_;
  std::vector<CDouble> chirp_, kernel_;
};

// Mixed-radix decimation-in-time transform in double: split off the smallest prime p,
// transform the p decimated sequences, and combine them with the roots of the full length.
// A prime beyond DIRECT_UP_TO is transformed as a chirp convolution.
class DoubleReference {
public:
  static constexpr std::int64_t DIRECT_UP_TO = 64;

  DoubleReference(std::int64_t n, bool inverse) : n_(n), inverse_(inverse) {
    const auto w = roots_long(n, inverse);
    roots_.assign(w.begin(), w.end());
  }

  // Normalised transform of x.
  std::vector<CDouble> operator()(const std::vector<CFloat>& x) const {
    std::vector<CDouble> in(x.begin(), x.end()), out(x.size());
    run(in.data(), 1, n_, out.data());
    const double scale = 1.0 / std::sqrt(static_cast<double>(n_));
    for (auto& v : out) v *= scale;
    return out;
  }

private:
  // out[0..n) = unnormalised transform of in[0], in[stride], ..., in[(n - 1) stride].
  void run(const CDouble* in, std::int64_t stride, std::int64_t n, CDouble* out) const {
    const std::int64_t root_step = n_ / n;
    std::int64_t p = n;
    for (std::int64_t f = 2; f * f <= n; ++f) {
      if (n % f == 0) {
        p = f;
        break;
      }
    }
    if (p == n && n > DIRECT_UP_TO) {
      if (!chirp_ || chirp_length_ != n) {
        chirp_.emplace(n, inverse_);
        chirp_length_ = n;
      }
      (*chirp_)(in, stride, out);
      return;
    }
    if (p == n) {
      for (std::int64_t k = 0; k < n; ++k) {
        CDouble s = 0;
        std::int64_t index = 0;
        for (std::int64_t t = 0; t < n; ++t) {
          s += in[t * stride] * roots_[index * root_step];
          index += k;
          if (index >= n) index -= n;
        }
        out[k] = s;
      }
      return;
    }
    const std::int64_t m = n / p;
    for (std::int64_t r = 0; r < p; ++r) run(in + r * stride, stride * p, m, out + r * m);
    std::vector<CDouble> combined(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k) {
      CDouble s = 0;
      for (std::int64_t r = 0; r < p; ++r)
        s += out[r * m + k % m] * roots_[(r * k % n) * root_step];
      combined[k] = s;
    }
    std::copy(combined.begin(), combined.end(), out);
  }

  std::int64_t n_;
  bool inverse_;
  std::vector<CDouble> roots_;
  // A length has at most one prime factor above its square root: one chirp serves the call.
  mutable std::optional<ChirpReference> chirp_;
  mutable std::int64_t chirp_length_ = 0;
};

// Error of a result against a reference: RMS of the error over RMS of the reference, and the
// largest element error over the largest reference element.
struct ErrorRatios {
  double rms = 0;
  double max = 0;
};

template <class Ref>
ErrorRatios error_ratios(const std::vector<CFloat>& got, const std::vector<Ref>& ref) {
  long double err2 = 0, ref2 = 0, err_max = 0, ref_max = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const std::complex<long double> r(static_cast<long double>(ref[k].real()),
                                      static_cast<long double>(ref[k].imag()));
    const std::complex<long double> g(got[k].real(), got[k].imag());
    const long double e = std::abs(g - r), a = std::abs(r);
    err2 += e * e;
    ref2 += a * a;
    err_max = std::max(err_max, e);
    ref_max = std::max(ref_max, a);
  }
  ErrorRatios out;
  out.rms =
      ref2 > 0 ? static_cast<double>(std::sqrt(err2 / ref2)) : static_cast<double>(std::sqrt(err2));
  out.max = ref_max > 0 ? static_cast<double>(err_max / ref_max) : static_cast<double>(err_max);
  return out;
}

// Single precision carries 24 bits (unit roundoff 6e-8). A transform of a few dozen rounded
// butterflies per value, with rotations generated by recurrence from single-precision steps,
// stays within about 16 units in the RMS and 32 units in the largest element.
inline constexpr double RMS_TOLERANCE = 1e-6;
inline constexpr double MAX_TOLERANCE = 2e-6;

} // namespace keldranor::fft_test

namespace keldranor::fft_test {

// Where the passes leave transform value k of a line with factor list f1..fm: element
// t = d1 (n / f1) + ... + dm holds the value of index d1 + d2 f1 + ... + dm f1 ... f(m-1).
inline std::int64_t digit_reversed_index(std::int64_t t, const std::vector<std::int32_t>& f) {
  std::int64_t n = 1;
  for (const std::int32_t v : f) n *= v;
  std::int64_t index = 0, weight_in = n, weight_out = 1;
  for (const std::int32_t v : f) {
    weight_in /= v;
    const std::int64_t digit = (t / weight_in) % v;
    index += digit * weight_out;
    weight_out *= v;
  }
  return index;
}

} // namespace keldranor::fft_test
