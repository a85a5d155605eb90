// Radix-3 pass: the 3-point butterfly of each group; outputs 1 and 2 are then multiplied by
// e^(i q t phi) for the rotation indices t >= 1 (none in the last pass).
#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
// s120 = sigma sin 120 degrees.
inline void butterfly3(Complex x0, Complex x1, Complex x2, float s120, Complex& y0, Complex& y1,
                       Complex& y2) {
  const Complex s{x1.re + x2.re, x1.im + x2.im};
  y0 = {x0.re + s.re, x0.im + s.im};
  const Complex m{x0.re - 0.5f * s.re, x0.im - 0.5f * s.im};
  const float aj = (x1.re - x2.re) * s120;
  const float bj = (x1.im - x2.im) * s120;
  y1 = {m.re - bj, m.im + aj};
  y2 = {m.re + bj, m.im - aj};
}
} // namespace

template <class Values>
void radix3_pass(Values x, const PassGeometry& g, RotationStep step, float s120) {
  const std::int64_t s = g.stride;
  for_each_group(g, 0, 1, [&](std::int64_t v, std::int32_t) {
    Complex y0, y1, y2;
    butterfly3(load(x, v), load(x, v + s), load(x, v + 2 * s), s120, y0, y1, y2);
    store(x, v, y0);
    store(x, v + s, y1);
    store(x, v + 2 * s, y2);
  });

  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  float c[2][ROTATION_CHUNK], sn[2][ROTATION_CHUNK];
  for (std::int64_t t0 = 1; t0 < g.rotations; t0 += ROTATION_CHUNK) {
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(ROTATION_CHUNK, g.rotations - t0));
    next_rotation_powers(rec, count, 2, c, sn);
    for_each_group(g, t0, count, [&](std::int64_t v, std::int32_t j) {
      Complex y0, y1, y2;
      butterfly3(load(x, v), load(x, v + s), load(x, v + 2 * s), s120, y0, y1, y2);
      store(x, v, y0);
      store(x, v + s, rotate(y1, c[0][j], sn[0][j]));
      store(x, v + 2 * s, rotate(y2, c[1][j], sn[1][j]));
    });
  }
}

template void radix3_pass(ContiguousValues, const PassGeometry&, RotationStep, float);
template void radix3_pass(StridedValues, const PassGeometry&, RotationStep, float);

} // namespace keldranor::fft_detail
