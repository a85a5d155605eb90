// The chirp-z pass's own transform of M points goes through its stages depth first, block by
// block, and the convolution fuses the forward transform, the product with the kernel and the
// transform back per block. Each butterfly must still see the values the stage before it
// left: compared here byte for byte with the same butterflies run stage after stage over the
// whole array, for every M from 16 to 2^19, on both paths where the processor has AVX2.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fft/fft_chirp_transform.hpp"
#include "fft/fft_passes.hpp"

namespace keldranor::fft_test {
namespace {

using fft_detail::CHIRP_PAD;

// The tables and the stages of the transform of M points in their order of definition.
struct StageOrder {
  std::int64_t m;
  std::vector<float> tw;
  bool odd = false;

  explicit StageOrder(std::int64_t size) : m(size), tw(fft_detail::twiddle_size(size)) {
    std::vector<double> angles(fft_detail::ExactAngles::storage_size(size / 4));
    fft_detail::build_twiddles(m, tw.data(), angles.data());
    for (std::int64_t k = m; k > 1; k /= 2) odd = !odd;
  }

  // Every radix-4 stage with rotations, in forward order: length and table offset.
  std::vector<std::pair<std::int64_t, std::int64_t>> stages() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> list;
    std::int64_t offset = odd ? 2 * (m / 2 + CHIRP_PAD) : 0;
    for (std::int64_t len = odd ? m / 2 : m; len >= 16; len /= 4) {
      list.emplace_back(len, offset);
      offset += 6 * (len / 4 + CHIRP_PAD);
    }
    return list;
  }

  void forward(float* re, float* im) const {
    if (odd) {
      const std::int64_t q = m / 2;
      const float* c = tw.data();
      const float* s = c + q + CHIRP_PAD;
      for (std::int64_t j = 0; j < q; ++j) {
        const float xr = re[j], xi = im[j], yr = re[j + q], yi = im[j + q];
        const float dr = xr - yr, di = xi - yi;
        re[j] = xr + yr;
        im[j] = xi + yi;
        re[j + q] = c[j] * dr - s[j] * di;
        im[j + q] = s[j] * dr + c[j] * di;
      }
    }
    for (const auto& [len, offset] : stages()) {
      for (std::int64_t b = 0; b < m; b += len) butterflies(re + b, im + b, len, offset, false);
    }
    for (std::int64_t b = 0; b < m; b += 4) butterflies(re + b, im + b, 4, -1, false);
  }

  void back(float* re, float* im) const {
    for (std::int64_t b = 0; b < m; b += 4) butterflies(re + b, im + b, 4, -1, true);
    auto list = stages();
    for (auto k = list.rbegin(); k != list.rend(); ++k) {
      for (std::int64_t b = 0; b < m; b += k->first) {
        butterflies(re + b, im + b, k->first, k->second, true);
      }
    }
    if (odd) {
      const std::int64_t q = m / 2;
      const float* c = tw.data();
      const float* s = c + q + CHIRP_PAD;
      for (std::int64_t j = 0; j < q; ++j) {
        const float yr = c[j] * re[j + q] + s[j] * im[j + q];
        const float yi = c[j] * im[j + q] - s[j] * re[j + q];
        const float xr = re[j], xi = im[j];
        re[j] = xr + yr;
        im[j] = xi + yi;
        re[j + q] = xr - yr;
        im[j + q] = xi - yi;
      }
    }
  }

  // The radix-4 butterflies of one block of len values; offset -1: no rotations (length 4).
  void butterflies(float* re, float* im, std::int64_t len, std::int64_t offset, bool back) const {
    const std::int64_t q = len / 4, row = q + CHIRP_PAD;
    for (std::int64_t j = 0; j < q; ++j) {
      float w[6] = {1, 0, 1, 0, 1, 0};
      if (offset >= 0) {
        for (std::int32_t k = 0; k < 6; ++k) w[k] = tw[offset + k * row + j];
      }
      float r[4], i[4];
      for (std::int32_t k = 0; k < 4; ++k) r[k] = re[j + k * q], i[k] = im[j + k * q];
      float o[8];
      if (!back) {
        const float t0r = r[0] + r[2], t0i = i[0] + i[2], t1r = r[0] - r[2], t1i = i[0] - i[2];
        const float t2r = r[1] + r[3], t2i = i[1] + i[3], t3r = i[1] - i[3], t3i = r[3] - r[1];
        const float y[6] = {t1r + t3r, t1i + t3i, t0r - t2r, t0i - t2i, t1r - t3r, t1i - t3i};
        o[0] = t0r + t2r;
        o[1] = t0i + t2i;
        for (std::int32_t k = 0; k < 3; ++k) {
          const float c = w[2 * k], s = w[2 * k + 1], yr = y[2 * k], yi = y[2 * k + 1];
          o[2 + 2 * k] = offset >= 0 ? c * yr - s * yi : yr;
          o[3 + 2 * k] = offset >= 0 ? s * yr + c * yi : yi;
        }
      } else {
        float y[8] = {r[0], i[0]};
        for (std::int32_t k = 1; k < 4; ++k) {
          const float c = w[2 * k - 2], s = w[2 * k - 1];
          y[2 * k] = offset >= 0 ? c * r[k] + s * i[k] : r[k];
          y[2 * k + 1] = offset >= 0 ? c * i[k] - s * r[k] : i[k];
        }
        const float u0r = y[0] + y[4], u0i = y[1] + y[5], u1r = y[0] - y[4], u1i = y[1] - y[5];
        const float u2r = y[2] + y[6], u2i = y[3] + y[7], u3r = y[7] - y[3], u3i = y[2] - y[6];
        const float out[8] = {u0r + u2r, u0i + u2i, u1r + u3r, u1i + u3i,
                              u0r - u2r, u0i - u2i, u1r - u3r, u1i - u3i};
        std::memcpy(o, out, sizeof o);
      }
      for (std::int32_t k = 0; k < 4; ++k) re[j + k * q] = o[2 * k], im[j + k * q] = o[2 * k + 1];
    }
  }
};

std::vector<float> random_floats(std::int64_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(static_cast<std::size_t>(n));
  for (auto& x : v) x = u(gen);
  return v;
}

bool same_bytes(const float* a, const float* b, std::int64_t n) {
  return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(float)) == 0;
}

// Both forms of the engine, baseline and (where the processor has it) AVX2.
std::vector<bool> forms() {
  std::vector<bool> wide{false};
  if (testing::fft_wide_path_available()) wide.push_back(true);
  return wide;
}

TEST(FftChirpEngine, TransformsKeepTheBitsOfStageOrder) {
  for (std::int64_t m = 16; m <= (std::int64_t{1} << 19); m *= 2) {
    const StageOrder order(m);
    const auto re0 = random_floats(m, static_cast<std::uint32_t>(m));
    const auto im0 = random_floats(m, static_cast<std::uint32_t>(m + 1));
    auto re_ref = re0, im_ref = im0;
    order.forward(re_ref.data(), im_ref.data());
    auto re_back = re_ref, im_back = im_ref;
    order.back(re_back.data(), im_back.data());
    for (const bool wide : forms()) {
      auto re = re0, im = im0;
      (wide ? fft_detail::forward_transform_wide
            : fft_detail::forward_transform)(re.data(), im.data(), m, order.tw.data());
      EXPECT_TRUE(same_bytes(re.data(), re_ref.data(), m) &&
                  same_bytes(im.data(), im_ref.data(), m))
          << "forward, M = " << m << (wide ? ", wide" : ", baseline");
      (wide ? fft_detail::back_transform_wide : fft_detail::back_transform)(re.data(), im.data(), m,
                                                                            order.tw.data());
      EXPECT_TRUE(same_bytes(re.data(), re_back.data(), m) &&
                  same_bytes(im.data(), im_back.data(), m))
          << "back, M = " << m << (wide ? ", wide" : ", baseline");
    }
  }
}

TEST(FftChirpEngine, ConvolutionKeepsTheBitsOfItsThreeSteps) {
  for (std::int64_t m = 16; m <= (std::int64_t{1} << 19); m *= 2) {
    const StageOrder order(m);
    const auto kr = random_floats(m, static_cast<std::uint32_t>(3 * m));
    const auto ki = random_floats(m, static_cast<std::uint32_t>(3 * m + 1));
    // Values in the first half, zeros in the second, as the pass gives them.
    auto re0 = random_floats(m, static_cast<std::uint32_t>(5 * m));
    auto im0 = random_floats(m, static_cast<std::uint32_t>(5 * m + 1));
    std::fill(re0.begin() + m / 2, re0.end(), 0.0f);
    std::fill(im0.begin() + m / 2, im0.end(), 0.0f);
    auto re_ref = re0, im_ref = im0;
    order.forward(re_ref.data(), im_ref.data());
    for (std::int64_t t = 0; t < m; ++t) {
      const double r =
          static_cast<double>(re_ref[t]) * kr[t] - static_cast<double>(im_ref[t]) * ki[t];
      const double i =
          static_cast<double>(re_ref[t]) * ki[t] + static_cast<double>(im_ref[t]) * kr[t];
      re_ref[t] = static_cast<float>(r);
      im_ref[t] = static_cast<float>(i);
    }
    order.back(re_ref.data(), im_ref.data());
    for (const bool wide : forms()) {
      // The second half is not read: what stands there must not matter.
      auto re = re0, im = im0;
      std::fill(re.begin() + m / 2, re.end(), 7.0f);
      std::fill(im.begin() + m / 2, im.end(), -7.0f);
      (wide ? fft_detail::convolve_wide : fft_detail::convolve)(re.data(), im.data(), kr.data(),
                                                                ki.data(), m, order.tw.data());
      EXPECT_TRUE(same_bytes(re.data(), re_ref.data(), m / 2) &&
                  same_bytes(im.data(), im_ref.data(), m / 2))
          << "M = " << m << (wide ? ", wide" : ", baseline");
    }
  }
}

} // namespace
} // namespace keldranor::fft_test
