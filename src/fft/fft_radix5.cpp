// Radix-5 pass: the 5-point butterfly of each group; outputs 1 to 4 are then multiplied by
// e^(i q t phi) for the rotation indices t >= 1 (none in the last pass).
#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

namespace {
constexpr float COS72 = 0.309017f;

// Cosines and signed sines of 72 and 144 degrees.
struct Constants5 {
  float c72, s72, c2, s2;
};

inline void butterfly5(const Complex* x, const Constants5& k, Complex* y) {
  const float akp = x[1].re + x[4].re, akm = x[1].re - x[4].re;
  const float ajp = x[2].re + x[3].re, ajm = x[2].re - x[3].re;
  const float bkp = x[1].im + x[4].im, bkm = x[1].im - x[4].im;
  const float bjp = x[2].im + x[3].im, bjm = x[2].im - x[3].im;
  y[0] = {(x[0].re + akp) + ajp, (x[0].im + bkp) + bjp};

  float ak = akp * k.c72 + ajp * k.c2 + x[0].re;
  float bk = bkp * k.c72 + bjp * k.c2 + x[0].im;
  float aj = akm * k.s72 + ajm * k.s2;
  float bj = bkm * k.s72 + bjm * k.s2;
  y[1] = {ak - bj, bk + aj};
  y[4] = {ak + bj, bk - aj};

  ak = akp * k.c2 + ajp * k.c72 + x[0].re;
  bk = bkp * k.c2 + bjp * k.c72 + x[0].im;
  aj = akm * k.s2 - ajm * k.s72;
  bj = bkm * k.s2 - bjm * k.s72;
  y[2] = {ak - bj, bk + aj};
  y[3] = {ak + bj, bk - aj};
}
} // namespace

template <class Values>
void radix5_pass(Values x, const PassGeometry& g, RotationStep step, float s72) {
  const std::int64_t s = g.stride;
  // cos 144 = cos^2 72 - sin^2 72 and sigma sin 144 = s72 * 2 cos 72.
  const Constants5 k{COS72, s72, 0.095491506f - s72 * s72, s72 * 0.618034f};
  for_each_group(g, 0, 1, [&](std::int64_t v, std::int32_t) {
    Complex in[5], out[5];
    for (int r = 0; r < 5; ++r) in[r] = load(x, v + r * s);
    butterfly5(in, k, out);
    for (int q = 0; q < 5; ++q) store(x, v + q * s, out[q]);
  });

  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  float c[4][ROTATION_CHUNK], sn[4][ROTATION_CHUNK];
  for (std::int64_t t0 = 1; t0 < g.rotations; t0 += ROTATION_CHUNK) {
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(ROTATION_CHUNK, g.rotations - t0));
    next_rotation_powers(rec, count, 4, c, sn);
    for_each_group(g, t0, count, [&](std::int64_t v, std::int32_t j) {
      Complex in[5], out[5];
      for (int r = 0; r < 5; ++r) in[r] = load(x, v + r * s);
      butterfly5(in, k, out);
      store(x, v, out[0]);
      for (int q = 1; q < 5; ++q) store(x, v + q * s, rotate(out[q], c[q - 1][j], sn[q - 1][j]));
    });
  }
}

template void radix5_pass(ContiguousValues, const PassGeometry&, RotationStep, float);
template void radix5_pass(StridedValues, const PassGeometry&, RotationStep, float);

} // namespace keldranor::fft_detail
