#include "fft/fft_entry.hpp"

#include <cmath>
#include <limits>

#include "fft/fft_driver.hpp"
#include "fft/fft_kernels.hpp"
#include "fft/fft_work.hpp"

namespace keldranor {

namespace {
// Multiplies the real and imaginary part of the first ntotal values by w.
template <class Values>
void scale(const Values& x, std::int64_t ntotal, double w) {
  for (std::int64_t v = 0; v < ntotal; ++v) {
    x.re(v) = static_cast<float>(x.re(v) * w);
    x.im(v) = static_cast<float>(x.im(v) * w);
  }
}

// The same for contiguous values, compiled for AVX2: twice the values per instruction, the
// same rounded product of each.
#if FFT_WIDE_KERNELS
FFT_WIDE void scale_wide(float* d, std::int64_t count, double w) {
  for (std::int64_t k = 0; k < count; ++k) d[k] = static_cast<float>(d[k] * w);
}
#endif

void scale_values(FftData data, std::int64_t ntotal, double w) {
#if FFT_WIDE_KERNELS
  if (data.step == static_cast<std::ptrdiff_t>(2 * sizeof(float)) &&
      fft_detail::use_wide_kernels()) {
    scale_wide(reinterpret_cast<float*>(data.base), 2 * ntotal, w);
    return;
  }
#endif
  fft_detail::with_values(data, [&](auto x) { scale(x, ntotal, w); });
}
} // namespace

void FFT_ENTRY(FftData data, std::span<const std::int32_t> shape,
               std::optional<std::span<const std::int32_t>> dims,
               std::optional<std::int32_t> inverse, std::int32_t* status) {
  FftState& st = FFT_STATE;
  st.FFT_STATUS = 0;
  const std::size_t d = shape.size();
  const std::size_t c = dims ? std::min(dims->size(), d) : d;
  const auto selected = [&](std::size_t k) -> std::int32_t {
    return dims ? (*dims)[k] : static_cast<std::int32_t>(k + 1);
  };

  // A shape or selection that cannot be addressed (a negative extent, more values than 32 bits
  // count, a dimension number outside 1..d) is refused before any value is touched.
  std::int64_t ntotal = 1;
  bool addressable = true;
  for (const std::int32_t extent : shape) {
    if (extent < 0) addressable = false;
    ntotal *= extent;
    if (ntotal > std::numeric_limits<std::int32_t>::max()) addressable = false;
    if (!addressable) break;
  }
  for (std::size_t k = 0; k < c && addressable; ++k) {
    const std::int32_t e = selected(k);
    if (e < 1 || static_cast<std::size_t>(e) > d) addressable = false;
  }
  if (!addressable || (ntotal > 0 && data.base == nullptr)) {
    st.FFT_STATUS = FFT_BAD_SHAPE;
    if (status != nullptr) *status = st.FFT_STATUS;
    return;
  }

  // One scaling by sqrt(1 / N) before any pass; a dimension chosen twice counts twice.
  double total = 1.0;
  for (std::size_t k = 0; k < c; ++k) total *= shape[static_cast<std::size_t>(selected(k) - 1)];
  if (ntotal > 0 && total != 1.0) {
    const double w = std::sqrt(1.0 / total);
    scale_values(data, ntotal, w);
  }

  const std::int32_t flag = inverse.value_or(0);
  for (std::size_t k = 0; k < c && ntotal > 0; ++k) {
    const auto e = static_cast<std::size_t>(selected(k));
    const std::int32_t n = shape[e - 1];
    std::int32_t nspan = 1;
    for (std::size_t i = 0; i < e; ++i) nspan *= shape[i];
    FFT_DRIVER(data, static_cast<std::int32_t>(ntotal), n, nspan, flag);
    if (st.FFT_STATUS != 0) break;
  }
  if (status != nullptr) *status = st.FFT_STATUS;
}

} // namespace keldranor
