// Radix-5 pass: the 5-point butterfly of each group; outputs 1 to 4 are then multiplied by
// e^(i q t phi) for the rotation indices t >= 1 (none in the last pass).
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

namespace keldranor::fft_detail {

namespace {
// The cosine is the same in both directions; only the sine s72 passed in carries sigma.
constexpr float COS72 = 0.309017f;

template <class Values, class Stride>
inline void butterfly5(const Values& x, std::int64_t v0, Stride stride, const Constants5& k,
                       const ChunkRotations<4>& w, std::int32_t j, bool rotated) {
  Complex in[5];
  for (int r = 0; r < 5; ++r) in[r] = load(x, v0 + r * stride);
  // Inputs 1 and 4, and 2 and 3, have equal cosines and opposite sines, so sums meet only cosines
  // and differences only sines.
  const float akp = in[1].re + in[4].re, akm = in[1].re - in[4].re;
  const float ajp = in[2].re + in[3].re, ajm = in[2].re - in[3].re;
  const float bkp = in[1].im + in[4].im, bkm = in[1].im - in[4].im;
  const float bjp = in[2].im + in[3].im, bjm = in[2].im - in[3].im;
  Complex y[5];
  y[0] = {(in[0].re + akp) + ajp, (in[0].im + bkp) + bjp};

  // Output 1 turns pair (1, 4) by 72 degrees and pair (2, 3) by 144; output 4 is its mirror, with
  // the sine part subtracted.
  float ak = akp * k.c72 + ajp * k.c2 + in[0].re;
  float bk = bkp * k.c72 + bjp * k.c2 + in[0].im;
  float aj = akm * k.s72 + ajm * k.s2;
  float bj = bkm * k.s72 + bjm * k.s2;
  y[1] = {ak - bj, bk + aj};
  y[4] = {ak + bj, bk - aj};

  // For output 2 the angles double to 144 and 288 degrees. cos 288 = cos 72 swaps the cosines, and
  // sin 288 = -sin 72 gives the minus in aj and bj. A lone input x1 = 1 yields y1 = (c72, s72), y2
  // = (c2, s2), y3 = (c2, -s2).
  ak = akp * k.c2 + ajp * k.c72 + in[0].re;
  bk = bkp * k.c2 + bjp * k.c72 + in[0].im;
  aj = akm * k.s2 - ajm * k.s72;
  bj = bkm * k.s2 - bjm * k.s72;
  y[2] = {ak - bj, bk + aj};
  y[3] = {ak + bj, bk - aj};

  store(x, v0, y[0]);
  for (int q = 1; q < 5; ++q) {
    // Row q - 1 of w belongs to output q; w is read only when rotated is true.
    store(x, v0 + q * stride, rotated ? rotate(y[q], w.c[q - 1][j], w.s[q - 1][j]) : y[q]);
  }
}
template <bool Wide, class Values>
void radix5_any(Values x, const PassGeometry& g, RotationStep step, float s72) {
  // cos 144 = cos^2 72 - sin^2 72 and sigma sin 144 = s72 * 2 cos 72.
  const Constants5 k{COS72, s72, 0.095491506f - s72 * s72, s72 * 0.618034f};
  const RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    // A pass with a single rotation index has nothing to rotate and takes run_pass, even on
    // contiguous data.
    if (g.jc == 1 && g.rotations > 1) {
      radix5_lanes<LANE_SIDE<Wide>>(x.d, g, rec, k);
      return;
    }
  }
  // The 4 counts the rotated outputs and must agree in run_pass, the fill function and
  // ChunkRotations.
  run_pass<4>(g, rec, fill_rotation_powers<4, ROTATION_CHUNK>,
              [&](std::int64_t v, auto stride, const ChunkRotations<4>& w, std::int32_t j,
                  bool rotated) { butterfly5(x, v, stride, k, w, j, rotated); });
}

} // namespace

template <class Values>
void radix5_pass(Values x, const PassGeometry& g, RotationStep step, float s72) {
  run_either([&](auto wide) { radix5_any<decltype(wide)::value>(x, g, step, s72); });
}

template void radix5_pass(ContiguousValues, const PassGeometry&, RotationStep, float);
template void radix5_pass(StridedValues, const PassGeometry&, RotationStep, float);

} // namespace keldranor::fft_detail
