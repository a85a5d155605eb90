// Radix-4 pass: the 4-point butterfly of each group, its outputs 1, 2, 3 multiplied by the
// first, second and third power of e^(i t phi). Rotation index 0 (s1 exactly 0) is stored
// unrotated.
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

namespace keldranor::fft_detail {

namespace {
using Rotations4 = ChunkRotations<3>;

template <bool Inverse, class Values, class Stride>
inline void butterfly4(const Values& x, std::int64_t v0, Stride stride, const Rotations4& w,
                       std::int32_t j, bool rotated) {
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
  if (rotated) {
    store(x, v1, rotate(y1, w.c[0][j], w.s[0][j]));
    store(x, v2, rotate(y2, w.c[1][j], w.s[1][j]));
    store(x, v3, rotate(y3, w.c[2][j], w.s[2][j]));
  } else {
    store(x, v1, y1);
    store(x, v2, y2);
    store(x, v3, y3);
  }
}

// (c1, s1) from the recurrence, (c2, s2) its square and (c3, s3) its cube.
void fill_rotations4(RotationRecurrence& rec, Rotations4& w, std::int32_t j0, std::int32_t j1) {
  for (std::int32_t j = j0; j < j1; ++j) {
    const double c1 = rec.c(), s1 = rec.s();
    const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
    const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
    w.c[0][j] = static_cast<float>(c1);
    w.s[0][j] = static_cast<float>(s1);
    w.c[1][j] = static_cast<float>(c2);
    w.s[1][j] = static_cast<float>(s2);
    w.c[2][j] = static_cast<float>(c3);
    w.s[2][j] = static_cast<float>(s3);
    rec.advance();
  }
}

template <bool Inverse, bool Wide, class Values>
void radix4(Values x, const PassGeometry& g, RotationStep step) {
  // The recurrence starts from (1, 0) at index 0; s1 is never zero again before L'.
  RotationRecurrence rec(step, 1.0, 0.0);
  rec.advance();
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (g.jc == 1) {
      radix4_lanes<LANE_SIDE<Wide>, Inverse>(x.d, g, rec);
      return;
    }
  }
  run_pass<3>(g, rec, fill_rotations4,
              [&](std::int64_t v, auto stride, const Rotations4& w, std::int32_t j, bool rotated) {
                butterfly4<Inverse>(x, v, stride, w, j, rotated);
              });
}
template <bool Wide, class Values>
void radix4_any(Values x, const PassGeometry& g, RotationStep step) {
  if (g.inverse) {
    radix4<true, Wide>(x, g, step);
  } else {
    radix4<false, Wide>(x, g, step);
  }
}
} // namespace

template <class Values>
void radix4_pass(Values x, const PassGeometry& g, RotationStep step) {
  run_either([&](auto wide) { radix4_any<decltype(wide)::value>(x, g, step); });
}

template void radix4_pass(ContiguousValues, const PassGeometry&, RotationStep);
template void radix4_pass(StridedValues, const PassGeometry&, RotationStep);

} // namespace keldranor::fft_detail
