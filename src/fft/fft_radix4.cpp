// Radix-4 pass: the 4-point butterfly of each group, its outputs 1, 2, 3 multiplied by the
// first, second and third power of e^(i t phi). Rotation index 0 is stored unrotated.
#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
// Powers 1, 2, 3 of the rotation of one rotation index.
struct Rotations4 {
  float c1, s1, c2, s2, c3, s3;
};

template <bool Inverse, bool Rotated, class Values>
inline void butterfly4(const Values& x, std::int64_t v0, std::int64_t stride,
                       const Rotations4& w) {
  const std::int64_t v1 = v0 + stride, v2 = v1 + stride, v3 = v2 + stride;
  const Complex x0 = load(x, v0), x1 = load(x, v1), x2 = load(x, v2), x3 = load(x, v3);
  const float akp = x0.re + x2.re, akm = x0.re - x2.re;
  const float ajp = x1.re + x3.re, ajm = x1.re - x3.re;
  const float bkp = x0.im + x2.im, bkm = x0.im - x2.im;
  const float bjp = x1.im + x3.im, bjm = x1.im - x3.im;
  const Complex y0{akp + ajp, bkp + bjp};
  const Complex y2{akp - ajp, bkp - bjp};
  const Complex plus{akm - bjm, bkm + ajm};  // x0 - x2 + i (x1 - x3)
  const Complex minus{akm + bjm, bkm - ajm}; // x0 - x2 - i (x1 - x3)
  const Complex y1 = Inverse ? plus : minus;
  const Complex y3 = Inverse ? minus : plus;
  store(x, v0, y0);
  if (Rotated) {
    store(x, v1, rotate(y1, w.c1, w.s1));
    store(x, v2, rotate(y2, w.c2, w.s2));
    store(x, v3, rotate(y3, w.c3, w.s3));
  } else {
    store(x, v1, y1);
    store(x, v2, y2);
    store(x, v3, y3);
  }
}

template <bool Inverse, class Values>
void radix4(Values x, const PassGeometry& g, RotationStep step) {
  const std::int64_t s = g.stride;
  // Rotation index 0: s1 is exactly 0.
  for_each_group(g, 0, 1, [&](std::int64_t v, std::int32_t) {
    butterfly4<Inverse, false>(x, v, s, Rotations4{});
  });

  // The recurrence starts from (1, 0) at index 0; c1 and s1 are never zero again before L'.
  RotationRecurrence rec(step, 1.0, 0.0);
  rec.advance();
  float c1[ROTATION_CHUNK], s1[ROTATION_CHUNK], c2[ROTATION_CHUNK], s2[ROTATION_CHUNK],
      c3[ROTATION_CHUNK], s3[ROTATION_CHUNK];
  for (std::int64_t t0 = 1; t0 < g.rotations; t0 += ROTATION_CHUNK) {
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(ROTATION_CHUNK, g.rotations - t0));
    for (std::int32_t j = 0; j < count; ++j) {
      const double a1 = rec.c(), b1 = rec.s();
      const double a2 = a1 * a1 - b1 * b1, b2 = 2.0 * a1 * b1;
      const double a3 = a2 * a1 - b2 * b1, b3 = a2 * b1 + b2 * a1;
      c1[j] = static_cast<float>(a1);
      s1[j] = static_cast<float>(b1);
      c2[j] = static_cast<float>(a2);
      s2[j] = static_cast<float>(b2);
      c3[j] = static_cast<float>(a3);
      s3[j] = static_cast<float>(b3);
      rec.advance();
    }
    for_each_group(g, t0, count, [&](std::int64_t v, std::int32_t j) {
      butterfly4<Inverse, true>(x, v, s, Rotations4{c1[j], s1[j], c2[j], s2[j], c3[j], s3[j]});
    });
  }
}
} // namespace

template <class Values>
void radix4_pass(Values x, const PassGeometry& g, RotationStep step) {
  if (g.inverse) {
    radix4<true>(x, g, step);
  } else {
    radix4<false>(x, g, step);
  }
}

template void radix4_pass(ContiguousValues, const PassGeometry&, RotationStep);
template void radix4_pass(StridedValues, const PassGeometry&, RotationStep);

} // namespace keldranor::fft_detail
