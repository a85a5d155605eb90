#include "fft/fft_passes.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_roots.hpp"
#include "fft/fft_vector.hpp"
#include "fft/fft_work.hpp"

namespace keldranor {

namespace fft_detail {

namespace {
using testing::FftPath;
FftPath path_in_use = FftPath::automatic;
} // namespace

bool use_wide_kernels() {
#if FFT_WIDE_KERNELS
  if (path_in_use == FftPath::baseline) return false;
  if (path_in_use == FftPath::wide) return true;
  return wide_vectors::processor_has_avx2();
#else
  return false;
#endif
}

namespace {
constexpr float PI = 3.1415927f;
constexpr float SIN72 = 0.95105654f;
constexpr float SIN60 = 0.8660254f;
constexpr float COS72 = 0.309017f;

// The first pass of a tail (fft_vector.hpp) of contiguous lines of n values and the factor list,
// or the list's length when there is none: the first pass after the first whose span is at
// most TAIL_BLOCK and from which on all factors are 2 to 5, if at least two passes follow.
std::size_t tail_from(std::int32_t n, std::span<const std::int32_t> factors) {
  const std::size_t m = factors.size();
  std::size_t small = m; // from here on all factors are 2 to 5
  while (small > 0 && factors[small - 1] <= 5) --small;
  std::int64_t span = n;
  for (std::size_t i = 0; i + 1 < m; ++i) {
    if (i > 0 && i >= small && span <= TAIL_BLOCK) return m - i > TAIL_PASSES ? m : i;
    span /= factors[i];
  }
  return m;
}

// One pass per entry of the factor list over the dimension (ntotal, n, nspan). The general odd
// kernel's tables are in odd, the chirp-z pass's storage in chirp (null when no factor of the
// list reaches the chirp-z threshold).
template <class Values>
void pass_list(Values values, std::int64_t ntotal, std::int32_t n, std::int32_t nspan,
               std::span<const std::int32_t> factors, bool plus, OddWork* odd, ChirpWork* chirp) {
  const float sigma = plus ? 1.0f : -1.0f;
  const float rad = sigma * PI;
  const float s72 = sigma * SIN72;
  const float s120 = sigma * SIN60;
  const std::int32_t jc = nspan / n;
  const float radf = static_cast<float>(jc) * rad;
  const float rad2 = 2.0f * rad;
  // phi = 2x = sigma 2 pi jc / S; cd = 1 - cos(phi), sd = sin(phi).
  const auto step_of = [radf](std::int32_t span) {
    const float x = radf / static_cast<float>(span);
    const float sx = rotation_sin(x);
    return RotationStep{2.0f * sx * sx, rotation_sin(2.0f * x)};
  };

  // The tail's tables fill beside the first pass's recurrence where that pass runs the vector
  // kernels (a factor 2 to 5), else all at once before the tail.
  std::size_t tail = factors.size();
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (jc == 1) tail = tail_from(n, factors);
  }
  // cos 144 = cos^2 72 - sin^2 72 and sigma sin 144 = s72 * 2 cos 72, as in the radix-5 pass.
  TailPlan plan{{}, 0, plus, s120, {COS72, s72, 0.095491506f - s72 * s72, s72 * 0.618034f}};
  TailTables tables;
  if (tail < factors.size()) {
    std::int32_t tail_span = nspan;
    for (std::size_t i = 0; i < factors.size(); ++i) {
      if (i >= tail) plan.pass[plan.count++] = {factors[i], tail_span, step_of(tail_span)};
      tail_span /= factors[i];
    }
    tables.prepare(plan);
  }
  std::int32_t span = nspan;
  for (std::size_t i = 0; i < tail; ++i) {
    const std::int32_t p = factors[i];
    const RotationStep step = step_of(span);
    const std::int32_t stride = span / p;
    TailTables* beside = i == 0 && tail < factors.size() ? &tables : nullptr;
    const PassGeometry g{ntotal, jc, span, stride, stride / jc, p, plus, beside};
    switch (p) {
    case 2: radix2_pass(values, g, step); break;
    case 3: radix3_pass(values, g, step, s120); break;
    case 4: radix4_pass(values, g, step); break;
    case 5: radix5_pass(values, g, step, s72); break;
    default:
      if (chirp != nullptr && p >= chirp_threshold()) {
        chirp_pass(values, g, step, *chirp);
      } else {
        odd_pass(values, g, step, rad2, *odd);
      }
      break;
    }
    span = stride;
  }
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (tail == factors.size()) return;
    run_either(
        [&](auto wide) { tail_lanes<LANE_SIDE<decltype(wide)::value>>(values.d, ntotal, tables); });
  }
}
} // namespace

} // namespace fft_detail

void FFT_PASSES(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                std::span<const std::int32_t> factors, std::int32_t inverse) {
  using namespace fft_detail;
  FftState& st = FFT_STATE;
  const std::int32_t maxfactor = *std::max_element(factors.begin(), factors.end());
  st.MAXFACTOR = maxfactor;

  // The general odd kernel's tables serve only the factors below the chirp-z threshold.
  std::int32_t oddmax = 1;
  for (const std::int32_t p : factors) {
    if (p < chirp_threshold()) oddmax = std::max(oddmax, p);
  }
  const auto size = static_cast<std::size_t>(maxfactor);
  const auto odd_size = static_cast<std::size_t>(oddmax);
  FftWork<Complex> pair_terms(odd_size, st.FFT_STATUS);
  if (st.FFT_STATUS != 0) return;
  FftWork<float> sin_table(odd_size, st.FFT_STATUS);
  if (st.FFT_STATUS != 0) return;
  FftWork<float> cos_table(odd_size, st.FFT_STATUS);
  if (st.FFT_STATUS != 0) return;
  OddWork odd{pair_terms.get(), sin_table.get(), cos_table.get(), 0};

  // A prime factor from the chirp-z threshold up needs the convolution's storage as well,
  // requested here with the others so that a refusal, like theirs, leaves the data untouched.
  const bool chirped = maxfactor >= chirp_threshold();
  const std::int32_t m = chirped ? chirp_length(maxfactor) : 0;
  FftWork<float> chirp(chirped ? 2 * size : 0, st.FFT_STATUS, chirped);
  if (st.FFT_STATUS != 0) return;
  FftWork<float> kernel(chirped ? chirp_kernel_size(m) : 0, st.FFT_STATUS, chirped);
  if (st.FFT_STATUS != 0) return;
  FftWork<float> buffer(chirped ? chirp_buffer_size(m) : 0, st.FFT_STATUS, chirped);
  if (st.FFT_STATUS != 0) return;
  FftWork<double> angles(chirped ? chirp_angles_size(maxfactor) : 0, st.FFT_STATUS, chirped);
  if (st.FFT_STATUS != 0) return;
  ChirpWork convolution{chirp.get(), kernel.get(), buffer.get(), angles.get(), 0, 0};

  const bool plus = (inverse & 1) != 0;
  with_values(data, [&](auto values) {
    pass_list(values, ntotal, n, nspan, factors, plus, &odd, chirped ? &convolution : nullptr);
  });

  // The first release that fails gives the status; the others are released unchecked.
  const std::int32_t released[] = {pair_terms.release(), sin_table.release(), cos_table.release(),
                                   chirp.release(),      kernel.release(),    buffer.release(),
                                   angles.release()};
  st.FFT_STATUS = 0;
  for (const std::int32_t code : released) {
    if (code != 0) {
      st.FFT_STATUS = code;
      break;
    }
  }
}

} // namespace keldranor

namespace keldranor::testing {
void fft_force_path(FftPath path) { fft_detail::path_in_use = path; }
bool fft_wide_path_available() {
#if FFT_WIDE_KERNELS
  return wide_vectors::processor_has_avx2();
#else
  return false;
#endif
}
} // namespace keldranor::testing
