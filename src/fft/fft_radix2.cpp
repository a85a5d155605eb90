// Radix-2 pass: output 0 = x0 + x1, output 1 = (x0 - x1) e^(i t phi). The rotation of t also
// serves the mirror index L' - t, whose rotation is (-c1, s1), so the recurrence runs over
// only half of the indices.
#include <type_traits>

#include "fft/fft_kernels.hpp"
#include "fft/fft_vector.hpp"

namespace keldranor::fft_detail {

namespace {
template <class Values, class Stride>
inline void butterfly2(const Values& x, std::int64_t v0, Stride stride) {
  const std::int64_t v1 = v0 + stride;
  const Complex x0 = load(x, v0), x1 = load(x, v1);
  store(x, v0, {x0.re + x1.re, x0.im + x1.im});
  store(x, v1, {x0.re - x1.re, x0.im - x1.im});
}

template <class Values>
inline void butterfly2(const Values& x, std::int64_t v0, std::int64_t stride, float c1, float s1) {
  const std::int64_t v1 = v0 + stride;
  const Complex x0 = load(x, v0), x1 = load(x, v1);
  store(x, v0, {x0.re + x1.re, x0.im + x1.im});
  store(x, v1, rotate({x0.re - x1.re, x0.im - x1.im}, c1, s1));
}
template <bool Wide, class Values>
void radix2_any(Values x, const PassGeometry& g, RotationStep step) {
  if constexpr (std::is_same_v<Values, ContiguousValues>) {
    if (g.jc == 1) {
      radix2_lanes<LANE_SIDE<Wide>>(x.d, g, step);
      return;
    }
  }
  const std::int64_t s = g.stride;
  const std::int64_t rotations = g.rotations;
  if (rotations == 1) {
    for_each_last_group<2>(g, [&](std::int64_t v, auto stride) { butterfly2(x, v, stride); });
    return;
  }
  for_each_group(g, 0, 1, [&](std::int64_t v, std::int32_t) { butterfly2(x, v, s); });

  // t = 1 starts at (1 - cd, sd); t runs up to L' / 2, each with its mirror L' - t.
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  const std::int64_t half = rotations / 2;
  if (g.jc == 1 && g.span == g.ntotal) {
    // One block of a single line: each rotation straight from the recurrence.
    for (std::int64_t t = 1; t <= half; ++t) {
      const auto c1 = static_cast<float>(rec.c()), s1 = static_cast<float>(rec.s());
      butterfly2(x, t, s, c1, s1);
      if (rotations - t != t) butterfly2(x, rotations - t, s, -c1, s1);
      rec.advance();
    }
    return;
  }
  float c1[ROTATION_CHUNK], s1[ROTATION_CHUNK], cm[ROTATION_CHUNK], sm[ROTATION_CHUNK];
  for (std::int64_t t0 = 1; t0 <= half; t0 += ROTATION_CHUNK) {
    const auto count =
        static_cast<std::int32_t>(std::min<std::int64_t>(ROTATION_CHUNK, half - t0 + 1));
    for (std::int32_t j = 0; j < count; ++j) {
      c1[j] = static_cast<float>(rec.c());
      s1[j] = static_cast<float>(rec.s());
      rec.advance();
    }
    for_each_group(g, t0, count,
                   [&](std::int64_t v, std::int32_t j) { butterfly2(x, v, s, c1[j], s1[j]); });

    // Mirrors L' - t in ascending order; the index L' / 2 of an even L' is its own mirror.
    const std::int64_t t_end = t0 + count - 1;
    const std::int32_t mirrors = (rotations - t_end == t_end) ? count - 1 : count;
    for (std::int32_t k = 0; k < mirrors; ++k) {
      cm[k] = -c1[mirrors - 1 - k];
      sm[k] = s1[mirrors - 1 - k];
    }
    for_each_group(g, rotations - t0 - (mirrors - 1), mirrors,
                   [&](std::int64_t v, std::int32_t k) { butterfly2(x, v, s, cm[k], sm[k]); });
  }
}

} // namespace

template <class Values>
void radix2_pass(Values x, const PassGeometry& g, RotationStep step) {
  run_either([&](auto wide) { radix2_any<decltype(wide)::value>(x, g, step); });
}

template void radix2_pass(ContiguousValues, const PassGeometry&, RotationStep);
template void radix2_pass(StridedValues, const PassGeometry&, RotationStep);

} // namespace keldranor::fft_detail
