// Radix-3 pass: the 3-point butterfly of each group; outputs 1 and 2 are then multiplied by
// e^(i q t phi) for the rotation indices t >= 1 (none in the last pass).
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

namespace keldranor::fft_detail {

namespace {
// s120 = sigma sin 120 degrees.
template <class Values, class Stride>
inline void butterfly3(const Values& x, std::int64_t v0, Stride stride, float s120,
                       const ChunkRotations<2>& w, std::int32_t j, bool rotated) {
  const std::int64_t v1 = v0 + stride, v2 = v1 + stride;
  // The three inputs are read before the first store, since the outputs overwrite the same places.
  const Complex x0 = load(x, v0), x1 = load(x, v1), x2 = load(x, v2);
  const Complex s{x1.re + x2.re, x1.im + x2.im};
  const Complex y0{x0.re + s.re, x0.im + s.im};
  // cos 120 = cos 240 = -1/2, so outputs 1 and 2 share m. Real inputs 1, 2, 3 give s = 5, y0 = 6,
  // m = -1.5 and aj = -s120, hence y1 = (-1.5, -s120) and y2 = (-1.5, s120).
  const Complex m{x0.re - 0.5f * s.re, x0.im - 0.5f * s.im};
  const float aj = (x1.re - x2.re) * s120;
  const float bj = (x1.im - x2.im) * s120;
  // Adds i (aj + i bj) = -bj + i aj, which y2 subtracts; the direction enters only through the
  // sign of s120.
  const Complex y1{m.re - bj, m.im + aj};
  const Complex y2{m.re + bj, m.im - aj};
  store(x, v0, y0);
  store(x, v1, rotated ? rotate(y1, w.c[0][j], w.s[0][j]) : y1);
  store(x, v2, rotated ? rotate(y2, w.c[1][j], w.s[1][j]) : y2);
}
template <bool Wide, class Values>
void radix3_any(Values x, const PassGeometry& g, RotationStep step, float s120) {
  // Starts at t = 1, because index 0 needs no rotation; the subtraction is done in double.
  const RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (g.jc == 1 && g.rotations > 1) {
      radix3_lanes<LANE_SIDE<Wide>>(x.d, g, rec, s120);
      return;
    }
  }
  run_pass<2>(g, rec, fill_rotation_powers<2, ROTATION_CHUNK>,
              [&](std::int64_t v, auto stride, const ChunkRotations<2>& w, std::int32_t j,
                  bool rotated) { butterfly3(x, v, stride, s120, w, j, rotated); });
}

} // namespace

template <class Values>
void radix3_pass(Values x, const PassGeometry& g, RotationStep step, float s120) {
  run_either([&](auto wide) { radix3_any<decltype(wide)::value>(x, g, step, s120); });
}

// The template body is visible only here, so another Values type needs its own instantiation.
template void radix3_pass(ContiguousValues, const PassGeometry&, RotationStep, float);
template void radix3_pass(StridedValues, const PassGeometry&, RotationStep, float);

} // namespace keldranor::fft_detail
