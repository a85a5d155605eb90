// The entry: direction flag, normalisation, dimension selection with absent and surplus
// arguments, strided data, and the shapes it refuses to address.
#include <gtest/gtest.h>

#include <cstring>

#include "fft/fft_driver.hpp"
#include "fft/fft_reference.hpp"
#include "fft/fft_work.hpp"

namespace keldranor::fft_test {
namespace {

using Dims = std::optional<std::span<const std::int32_t>>;

std::int32_t entry(std::vector<CFloat>& x, std::span<const std::int32_t> shape, Dims dims,
                   std::optional<std::int32_t> inverse) {
  std::int32_t status = -99;
  FFT_ENTRY(view(x), shape, dims, inverse, &status);
  return status;
}

bool same_bits(const std::vector<CFloat>& a, const std::vector<CFloat>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CFloat)) == 0;
}

// The values 1, i, 0, 0 of length 4 scaled by 1/2: every sum of halves is exact in binary
// floating point, so the results are compared exactly.
TEST(FftEntry, OnlyTheLowestBitOfTheInverseFlagChoosesTheDirection) {
  const std::vector<CFloat> plus = {{0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, -0.5f}, {1.0f, 0.0f}};
  const std::vector<CFloat> minus = {{0.5f, 0.5f}, {1.0f, 0.0f}, {0.5f, -0.5f}, {0.0f, 0.0f}};
  struct Case {
    std::optional<std::int32_t> flag;
    const std::vector<CFloat>* expected;
  };
  const Case cases[] = {{-1, &plus},           {1, &plus},  {3, &plus},
                        {0, &minus},           {2, &minus}, {std::int32_t(0x80000000u), &minus},
                        {std::nullopt, &minus}};
  const std::int32_t shape[] = {4};
  for (const auto& c : cases) {
    std::vector<CFloat> x = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    ASSERT_EQ(entry(x, shape, std::nullopt, c.flag), 0);
    for (std::size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(x[k], (*c.expected)[k])
          << "flag " << (c.flag ? std::to_string(*c.flag) : "absent") << ", k = " << k;
    }
  }
}

TEST(FftEntry, LengthOneAndDriverLengthsBelowTwoLeaveTheDataAlone) {
  std::vector<CFloat> one = {{-0.0f, 3.25f}};
  const auto before = one;
  const std::int32_t shape[] = {1};
  EXPECT_EQ(entry(one, shape, std::nullopt, -1), 0);
  EXPECT_TRUE(same_bits(one, before));

  for (const std::int32_t n : {1, 0, -3}) {
    auto x = random_values(8, 5);
    const auto input = x;
    FFT_STATE.FFT_STATUS = 77; // the driver must not touch it
    FFT_DRIVER(view(x), 8, n, 8, -1);
    EXPECT_EQ(FFT_STATE.FFT_STATUS, 77) << "n = " << n;
    EXPECT_TRUE(same_bits(x, input)) << "n = " << n;
  }
}

// Shape (3, 4), dims (2): the three lines of four values spaced 3 apart, each scaled by 1/2.
TEST(FftEntry, SecondDimensionOfAThreeByFourArray) {
  const std::int32_t shape[] = {3, 4}, dims[] = {2};
  for (const bool inverse : {false, true}) {
    auto x = random_values(12, 34);
    std::vector<CLong> ref(12);
    for (std::int32_t i = 0; i < 3; ++i) {
      std::vector<CFloat> line(4);
      for (std::int32_t t = 0; t < 4; ++t) line[t] = x[i + 3 * t];
      const auto out = direct_transform(line, inverse);
      for (std::int32_t k = 0; k < 4; ++k) ref[i + 3 * k] = out[k];
    }
    ASSERT_EQ(entry(x, shape, dims, inverse ? 1 : 0), 0);
    const auto e = error_ratios(x, ref);
    EXPECT_LT(e.max, MAX_TOLERANCE) << "inverse " << inverse;
  }
}

// Shape (n, 1) with dims (1, 1): the first dimension twice in the same direction, scaled by
// 1/n, reverses the line. With shape (n) the second entry is surplus: one transform only.
TEST(FftEntry, TransformingTwiceReversesAndSurplusDimensionsAreIgnored) {
  const std::int32_t dims[] = {1, 1};
  for (const std::int32_t n : {5, 12, 840, 1000}) {
    for (const bool inverse : {false, true}) {
      const auto input = random_values(n, static_cast<std::uint32_t>(n));
      auto twice = input;
      const std::int32_t column[] = {n, 1};
      ASSERT_EQ(entry(twice, column, dims, inverse ? -1 : 0), 0);
      std::vector<CFloat> reversed(input.size());
      for (std::int32_t t = 0; t < n; ++t) reversed[t] = input[(n - t) % n];
      const auto e = error_ratios(twice, reversed);
      EXPECT_LT(e.rms, 2 * RMS_TOLERANCE) << "n = " << n << ", two transforms";
      EXPECT_LT(e.max, 2 * MAX_TOLERANCE) << "n = " << n << ", two transforms";

      auto surplus = input, once = input;
      const std::int32_t line[] = {n};
      ASSERT_EQ(entry(surplus, line, dims, inverse ? -1 : 0), 0);
      ASSERT_EQ(entry(once, line, std::nullopt, inverse ? -1 : 0), 0);
      EXPECT_TRUE(same_bits(surplus, once)) << "n = " << n;
    }
  }
}

TEST(FftEntry, SurplusDimensionNumbersBeyondTheShapeAreIgnored) {
  const std::int32_t shape[] = {3, 4};
  const std::int32_t surplus[] = {2, 1, 1, 2}, used[] = {2, 1};
  auto a = random_values(12, 9), b = a;
  ASSERT_EQ(entry(a, shape, surplus, -1), 0);
  ASSERT_EQ(entry(b, shape, used, -1), 0);
  EXPECT_TRUE(same_bits(a, b));
}

TEST(FftEntry, NoDimensionChosenLeavesEveryValue) {
  const std::int32_t shape[] = {3, 4};
  const std::int32_t none[] = {0};
  auto x = random_values(12, 10);
  const auto input = x;
  EXPECT_EQ(entry(x, shape, std::span<const std::int32_t>(none, 0), -1), 0);
  EXPECT_TRUE(same_bits(x, input));
  EXPECT_EQ(entry(x, std::span<const std::int32_t>(), std::nullopt, -1), 0);
  EXPECT_TRUE(same_bits(x, input));
}

// Values 24 bytes apart inside a larger record: the same arithmetic as on contiguous data, and
// the bytes between the values untouched.
TEST(FftEntry, StridedDataGivesTheContiguousResultAndKeepsTheGaps) {
  struct Record {
    float re, im;
    float gap[4];
  };
  const std::int32_t shape[] = {12, 70}; // 840 values, both dimensions, both permutation stages
  for (const bool inverse : {false, true}) {
    auto contiguous = random_values(840, 24);
    std::vector<Record> records(840);
    for (std::size_t v = 0; v < records.size(); ++v) {
      records[v] = {contiguous[v].real(), contiguous[v].imag(), {1.0f, 2.0f, 3.0f, 4.0f}};
    }
    ASSERT_EQ(entry(contiguous, shape, std::nullopt, inverse ? -1 : 0), 0);
    std::int32_t status = -99;
    FFT_ENTRY(FftData{reinterpret_cast<char*>(records.data()), sizeof(Record)}, shape, std::nullopt,
              inverse ? std::optional<std::int32_t>(-1) : std::nullopt, &status);
    ASSERT_EQ(status, 0);
    for (std::size_t v = 0; v < records.size(); ++v) {
      ASSERT_EQ(records[v].re, contiguous[v].real()) << "value " << v;
      ASSERT_EQ(records[v].im, contiguous[v].imag()) << "value " << v;
      for (int g = 0; g < 4; ++g) ASSERT_EQ(records[v].gap[g], g + 1.0f) << "value " << v;
    }
  }
}

// A negative extent, a dimension number outside 1..d or more values than 32 bits can count
// would address memory outside the array: refused with its own status before any value moves.
// A zero extent leaves nothing to transform.
TEST(FftEntry, ShapesThatCannotBeAddressedAreRefusedUntouched) {
  struct Case {
    std::vector<std::int32_t> shape;
    std::optional<std::vector<std::int32_t>> dims;
    std::int32_t status;
  };
  const Case cases[] = {
      {{4, -2}, std::nullopt, FFT_BAD_SHAPE},
      {{-4, -2}, std::nullopt, FFT_BAD_SHAPE},
      {{4, 2}, std::vector<std::int32_t>{3}, FFT_BAD_SHAPE},
      {{4, 2}, std::vector<std::int32_t>{1, 0}, FFT_BAD_SHAPE},
      {{65536, 65536}, std::nullopt, FFT_BAD_SHAPE},
      {{0, 8}, std::vector<std::int32_t>{2}, 0},
      {{8, 0}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto x = random_values(8, 11);
    const auto input = x;
    const Dims dims = c.dims ? Dims(std::span<const std::int32_t>(*c.dims)) : std::nullopt;
    EXPECT_EQ(entry(x, c.shape, dims, -1), c.status)
        << "shape " << c.shape[0] << ", " << c.shape[1];
    EXPECT_TRUE(same_bits(x, input)) << "shape " << c.shape[0] << ", " << c.shape[1];
  }
}

TEST(FftEntry, DataWithoutABaseAddressIsRefused) {
  const std::int32_t shape[] = {4};
  std::int32_t status = -99;
  FFT_ENTRY(FftData{nullptr, 8}, shape, std::nullopt, -1, &status);
  EXPECT_EQ(status, FFT_BAD_SHAPE);
}

TEST(FftEntry, AbsentStatusStillLeavesTheOutcomeInTheState) {
  auto x = random_values(6, 12);
  const std::int32_t shape[] = {6};
  FFT_STATE.FFT_STATUS = 5;
  FFT_ENTRY(view(x), shape, std::nullopt, std::nullopt, nullptr);
  EXPECT_EQ(FFT_STATE.FFT_STATUS, 0);
}

} // namespace
} // namespace keldranor::fft_test
