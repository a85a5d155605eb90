// Radix passes along the first dimension of contiguous data, several groups side by side.
//
// The groups of one block with consecutive rotation indices stand at consecutive positions,
// so member r of SIDE of them is one run of SIDE complex values, real and imaginary parts
// interleaved: one vector (Lanes). Every operation on such vectors is the same rounded
// single-precision operation on each lane that the one-group kernels do, in the same order;
// the only rewritings are exact identities of IEEE arithmetic: a - b is a + (-b), -(s b) is
// (-s) b, and a sum or product does not depend on the order of its two operands. So the bits
// are those of the one-group kernels, whatever the width.
//
// The kernels exist twice, from the same text (fft_lanes_body.hpp): in lanes2 with vectors
// of two values, one SSE2 register, for the baseline, and in lanes4 with vectors of four
// values, compiled for AVX2, for the _wide twins. Neither enables fused multiply-adds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace lanes2 {
#define FFT_LANES_SIDE 2
#include "fft/fft_lanes_body.hpp"
#undef FFT_LANES_SIDE
} // namespace lanes2

#if FFT_WIDE_KERNELS
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace lanes4 {
#define FFT_LANES_SIDE 4
#include "fft/fft_lanes_body.hpp"
#undef FFT_LANES_SIDE
} // namespace lanes4
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

} // namespace keldranor::fft_detail
