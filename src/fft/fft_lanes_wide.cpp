// The vector kernels with four complex values per vector, compiled for AVX2, for the passes'
// wide form. What the kernels use besides their own text is included first, outside the AVX2
// region, so that it stays compiled for the baseline; the kernels' text, fft_lanes.hpp, is
// included inside it, and so is every function this file instantiates from it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

#if FFT_WIDE_KERNELS
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "fft/fft_lanes.hpp"

namespace keldranor::fft_detail {

template void radix2_lanes<4>(float*, const PassGeometry&, RotationStep);
template void radix3_lanes<4>(float*, const PassGeometry&, RotationRecurrence, float);
template void radix4_lanes<4, false>(float*, const PassGeometry&, RotationRecurrence);
template void radix4_lanes<4, true>(float*, const PassGeometry&, RotationRecurrence);
template void radix5_lanes<4>(float*, const PassGeometry&, RotationRecurrence, const Constants5&);
template void tail_lanes<4>(float*, std::int64_t, TailTables&);
template void odd_lanes<4, 7>(float*, const PassGeometry&, RotationRecurrence, const float*,
                              const float*);
template void odd_lanes<4, 11>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 13>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 17>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 19>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 23>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 29>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<4, 31>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);

} // namespace keldranor::fft_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
