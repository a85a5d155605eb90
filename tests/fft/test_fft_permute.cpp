// The permutation alone: every element labelled with the index whose value the passes leave
// there must end at that index, in every line of the dimension.
#include <gtest/gtest.h>

#include <string>

#include "fft/fft_factor.hpp"
#include "fft/fft_permute.hpp"
#include "fft/fft_reference.hpp"

namespace keldranor::fft_test {
namespace {

// The dimension of extent n with `inner` values between its elements and `outer` blocks.
struct Dimension {
  std::int32_t inner, n, outer;
};

// Permutes labelled data and reports the first misplaced value (empty when all are right).
std::string permute_and_check(const Dimension& dim) {
  const std::int32_t nspan = dim.inner * dim.n, ntotal = nspan * dim.outer;
  FFT_FACTOR(dim.n);
  const std::vector<std::int32_t> f(FFT_STATE.FACTORS, FFT_STATE.FACTORS + FFT_STATE.NFACTOR);
  const std::int32_t maxfactor = *std::max_element(f.begin(), f.end());
  std::vector<CFloat> x(static_cast<std::size_t>(ntotal));
  for (std::int32_t o = 0; o < dim.outer; ++o) {
    for (std::int32_t t = 0; t < dim.n; ++t) {
      for (std::int32_t i = 0; i < dim.inner; ++i) {
        const auto label = static_cast<float>(digit_reversed_index(t, f));
        x[o * nspan + t * dim.inner + i] = {label, static_cast<float>(o * dim.inner + i)};
      }
    }
  }
  FFT_STATE.FFT_STATUS = -1;
  FFT_PERMUTE(view(x), ntotal, dim.n, nspan, std::span<std::int32_t>(FFT_STATE.FACTORS, f.size()),
              FFT_STATE.NSQUARE, maxfactor);
  if (FFT_STATE.FFT_STATUS != 0) return "status " + std::to_string(FFT_STATE.FFT_STATUS);
  for (std::int32_t o = 0; o < dim.outer; ++o) {
    for (std::int32_t k = 0; k < dim.n; ++k) {
      for (std::int32_t i = 0; i < dim.inner; ++i) {
        const CFloat v = x[o * nspan + k * dim.inner + i];
        if (v != CFloat(static_cast<float>(k), static_cast<float>(o * dim.inner + i))) {
          return "element " + std::to_string(k) + " of line (" + std::to_string(i) + ", " +
                 std::to_string(o) + ") holds " + std::to_string(v.real()) + ", " +
                 std::to_string(v.imag());
        }
      }
    }
  }
  return {};
}

TEST(FftPermute, EverySingleLineUpTo3000EndsInNaturalOrder) {
  for (std::int32_t n = 2; n <= 3000; ++n) {
    const std::string fault = permute_and_check({1, n, 1});
    ASSERT_TRUE(fault.empty()) << "n = " << n << ": " << fault;
  }
}

TEST(FftPermute, LongLinesAndLinesOfMultiDimensionalArraysEndInNaturalOrder) {
  const std::vector<Dimension> cases = {
      {1, 30030, 1},               // six square-free factors: stage 2 alone, blocks of one value
      {1, 131072, 1},              // squares around a single 2
      {1, 144000, 1},              // both stages, blocks of 120 values moved in chunks of 5
      {1, 259200, 1}, {12, 12, 1}, // 12 x 12 along its second dimension: runs of 12 values
      {1, 12, 12},                 // ... and along its first
      {3, 840, 2},                 // both stages on runs of 3, for two outer blocks
      {5, 36, 3},                  // squares only, around a single 4
      {7, 30, 4},                  // square-free only
      {2, 1000, 3},
  };
  for (const auto& dim : cases) {
    const std::string fault = permute_and_check(dim);
    EXPECT_TRUE(fault.empty()) << "inner " << dim.inner << ", n " << dim.n << ", outer "
                               << dim.outer << ": " << fault;
  }
}

} // namespace
} // namespace keldranor::fft_test
