// The baseline kernels and their AVX2 twins give the same bits: every length up to 1100, the
// long wind-series lengths, the chirp-z pass taken from 7 up, and strided lines of 2-D arrays,
// each run through both paths from the same input and compared byte for byte. And on each path
// the kernels of contiguous lines (groups side by side in vectors, the last passes block by
// block) give the bits of the one-group kernels that a strided view of the same values runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fft/fft_passes.hpp"
#include "fft/fft_reference.hpp"

namespace keldranor::fft_test {
namespace {

using testing::FftPath;

class FftPaths : public ::testing::Test {
protected:
  void SetUp() override {
    if (!testing::fft_wide_path_available()) GTEST_SKIP() << "no AVX2 on this processor";
  }
  void TearDown() override {
    testing::fft_force_path(FftPath::automatic);
    testing::fft_chirp_from(0);
  }
};

// A transform of shape `shape` along `dims` (all when empty), values `step` bytes apart.
struct Transform {
  std::vector<std::int32_t> shape;
  std::vector<std::int32_t> dims;
  std::ptrdiff_t step;
  bool inverse;
};

// The bytes of the data after the transform through one path.
std::vector<float> run(const Transform& t, FftPath path, std::uint32_t seed) {
  std::int64_t count = 1;
  for (const std::int32_t e : t.shape) count *= e;
  const auto stride = t.step / static_cast<std::ptrdiff_t>(sizeof(CFloat));
  auto values = random_values(count * stride, seed);
  testing::fft_force_path(path);
  std::int32_t status = -99;
  const auto dims =
      t.dims.empty() ? std::nullopt : std::optional<std::span<const std::int32_t>>(t.dims);
  FFT_ENTRY(FftData{reinterpret_cast<char*>(values.data()), t.step}, t.shape, dims,
            t.inverse ? std::optional<std::int32_t>(-1) : std::nullopt, &status);
  testing::fft_force_path(FftPath::automatic);
  EXPECT_EQ(status, 0);
  std::vector<float> bits(2 * values.size());
  std::memcpy(bits.data(), values.data(), bits.size() * sizeof(float));
  return bits;
}

// Whether both paths leave the same bytes; the first differing value is reported.
::testing::AssertionResult same_bits(const Transform& t, std::uint32_t seed) {
  const auto baseline = run(t, FftPath::baseline, seed);
  const auto wide = run(t, FftPath::wide, seed);
  if (std::memcmp(baseline.data(), wide.data(), baseline.size() * sizeof(float)) == 0) {
    return ::testing::AssertionSuccess();
  }
  std::size_t k = 0;
  while (std::memcmp(&baseline[k], &wide[k], sizeof(float)) == 0) ++k;
  return ::testing::AssertionFailure()
         << "float " << k << ": baseline " << baseline[k] << ", wide " << wide[k];
}

Transform line(std::int32_t n, bool inverse) { return {{n}, {}, 8, inverse}; }

TEST_F(FftPaths, EveryLengthUpTo1100GivesTheSameBitsOnBothPaths) {
  for (std::int32_t n = 1; n <= 1100; ++n) {
    for (const bool inverse : {false, true}) {
      EXPECT_TRUE(same_bits(line(n, inverse), static_cast<std::uint32_t>(n)))
          << "n = " << n << " inverse " << inverse;
    }
  }
}

TEST_F(FftPaths, LongLengthsGiveTheSameBitsOnBothPaths) {
  // Smooth, a power of two, primes above the chirp-z threshold and just above a power of two,
  // a product of two primes, 2 p, and 2^5 5^2 157 with a prime below the threshold.
  for (const std::int32_t n :
       {4096, 14401, 28800, 65536, 65537, 72001, 125600, 129600, 131072, 131101, 259200, 259998}) {
    EXPECT_TRUE(same_bits(line(n, true), static_cast<std::uint32_t>(n))) << "n = " << n;
  }
}

TEST_F(FftPaths, TheChirpZPassGivesTheSameBitsOnBothPaths) {
  testing::fft_chirp_from(7);
  for (std::int32_t n = 7; n <= 400; ++n) {
    EXPECT_TRUE(same_bits(line(n, n % 2 == 0), static_cast<std::uint32_t>(n))) << "n = " << n;
  }
  for (const std::int32_t n : {2 * 211, 7 * 1024, 3 * 1009}) {
    EXPECT_TRUE(same_bits(line(n, false), static_cast<std::uint32_t>(n))) << "n = " << n;
  }
}

TEST_F(FftPaths, StridedLinesGiveTheSameBitsOnBothPaths) {
  // Lines of the second dimension (jc > 1), and every value two values apart (a strided view).
  const Transform cases[] = {
      {{12, 12}, {2}, 8, true},  {{7, 30}, {2}, 8, false},   {{840, 3}, {1}, 16, true},
      {{5, 211}, {2}, 8, true},  {{64, 27}, {2}, 16, false}, {{6, 1000}, {1, 2}, 8, true},
      {{97, 5}, {1}, 16, false}, {{128, 6}, {2}, 8, true},   {{173, 4}, {1, 2}, 16, true},
  };
  std::uint32_t seed = 1;
  for (const auto& c : cases) {
    for (const std::int32_t chirp_from : {0, 7}) {
      testing::fft_chirp_from(chirp_from);
      EXPECT_TRUE(same_bits(c, seed++))
          << "shape " << c.shape[0] << " x " << c.shape[1] << " chirp " << chirp_from;
    }
  }
}

// The transform of one line of n values through `path`, contiguous (every value 8 bytes from
// the next) or strided (16 bytes, the values between them untouched); the line's bytes after it.
std::vector<float> line_bits(std::int32_t n, bool inverse, bool strided, FftPath path) {
  const auto input = random_values(n, static_cast<std::uint32_t>(n) + (inverse ? 1u : 0u));
  std::vector<CFloat> values(strided ? 2 * input.size() : input.size(), CFloat(-7.0f, 3.0f));
  for (std::size_t t = 0; t < input.size(); ++t) values[strided ? 2 * t : t] = input[t];
  testing::fft_force_path(path);
  const std::int32_t shape[] = {n};
  std::int32_t status = -99;
  FFT_ENTRY(FftData{reinterpret_cast<char*>(values.data()), strided ? 16 : 8}, shape, std::nullopt,
            inverse ? std::optional<std::int32_t>(-1) : std::nullopt, &status);
  testing::fft_force_path(FftPath::automatic);
  EXPECT_EQ(status, 0);
  std::vector<float> bits;
  for (std::size_t t = 0; t < values.size(); ++t) {
    if (strided && t % 2 == 1) {
      EXPECT_EQ(values[t], CFloat(-7.0f, 3.0f)) << "value between the line's, n = " << n;
      continue;
    }
    bits.push_back(values[t].real());
    bits.push_back(values[t].imag());
  }
  return bits;
}

TEST(FftContiguousLines, GiveTheBitsOfTheOneGroupKernelsOnEachPath) {
  // Every length up to 700 (a tail of passes block by block from 16 values on), and lengths
  // whose tails start at every kind of pass: 2, 3, 4 and 5, a last pass of each, a general odd
  // factor before or inside the last passes.
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 2; n <= 700; ++n) lengths.push_back(n);
  for (const std::int32_t n :
       {1000,  1024,  1800,  2048,  2401,  4096,  4800,  6144,   8192,   9375,   13717,
        14400, 16384, 28800, 32568, 64800, 65536, 86400, 129600, 130000, 131072, 259200}) {
    lengths.push_back(n);
  }
  std::vector<FftPath> paths{FftPath::baseline};
  if (testing::fft_wide_path_available()) paths.push_back(FftPath::wide);
  for (const FftPath path : paths) {
    for (const std::int32_t n : lengths) {
      for (const bool inverse : {false, true}) {
        const auto contiguous = line_bits(n, inverse, false, path);
        const auto strided = line_bits(n, inverse, true, path);
        ASSERT_EQ(contiguous.size(), strided.size());
        EXPECT_EQ(std::memcmp(contiguous.data(), strided.data(), 4 * contiguous.size()), 0)
            << "n = " << n << " inverse " << inverse << " wide " << (path == FftPath::wide);
      }
    }
  }
}

TEST(FftOddFactors, GroupsSideBySideGiveTheBitsOfOneAfterAnother) {
  // Factors from 7 to 89 in one group, in an odd and an even number of groups, squared, before
  // and after other factors, in lines of the second dimension and in strided views.
  const Transform cases[] = {
      line(7 * 64, true),      line(11 * 13 * 4, false),  line(17 * 19, true),
      line(23 * 3, false),     line(29 * 31, true),       line(130000, true),
      line(49 * 121, false),   line(7 * 89, true),        {{7, 31}, {2}, 8, false},
      line(37, true),          line(89, false),           line(2 * 37, true),
      line(3 * 41, false),     line(43 * 45, true),       line(1763, false),
      line(1763, true),        line(13717, true),         line(32568, false),
      line(59 * 59, true),     line(4 * 47 * 53, false),  line(89 * 97, true),
      {{5, 43}, {2}, 8, true}, {{47, 6}, {1}, 16, false}, {{41, 3}, {1, 2}, 8, true},
  };
  std::vector<FftPath> paths{FftPath::baseline};
  if (testing::fft_wide_path_available()) paths.push_back(FftPath::wide);
  std::uint32_t seed = 11;
  for (const FftPath path : paths) {
    for (const auto& c : cases) {
      testing::fft_odd_groups_one_by_one(true);
      const auto one_by_one = run(c, path, seed);
      testing::fft_odd_groups_one_by_one(false);
      const auto in_twos = run(c, path, seed++);
      EXPECT_EQ(std::memcmp(one_by_one.data(), in_twos.data(), 4 * in_twos.size()), 0)
          << "shape " << c.shape[0] << (c.shape.size() > 1 ? " x " : "")
          << (c.shape.size() > 1 ? c.shape[1] : 0) << " wide " << (path == FftPath::wide);
    }
  }
}

} // namespace
} // namespace keldranor::fft_test
