// Coherence factor over the rotor disc, IEC 61400-1 exponential coherence model.
// R, LAMBDA [m], UMEAN [m/s], frequencies [Hz] -> factor [-] per frequency.
//   F(f) = (1/NR) sum over ring mid-radii r of sqrt(exp(-12 sqrt((f r/U)^2 + (0.12 r/Lc)^2))),
//   Lc = 8.1 LAMBDA.
#include "wind/spacoh.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "elementary/wide_vectors.hpp"
#include "platform/elementary.hpp"
#include "platform/format.hpp"

namespace keldranor {

namespace {

// The two loops of a chunk that are the coherence's own, twice: compiled for the baseline and,
// as the wide twins, for AVX2 (twice the vector width; the same rounded operations in the same
// order, no fused multiply-add, so the same bits). They run where the elementary functions
// run their own wide loops.

// (f r / U)^2 + y^2 for the frequencies f of a chunk (every other value of SPECTRUM).
inline void squared_distances(const float* f, float r, float umean, float y, float* value,
                              std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    const float x = f[2 * i] * r / umean;
    value[i] = x * x + y * y;
  }
}

// Each frequency's sum gains the ring's sqrt(Coh) dR / R.
inline void add_ring(const float* root, float dR, float radius, float* factor, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) factor[i] += root[i] * dR / radius;
}

KELDRANOR_WIDE void squared_distances_wide(const float* f, float r, float umean, float y,
                                           float* value, std::int32_t count) {
  squared_distances(f, r, umean, y, value, count);
}
KELDRANOR_WIDE void add_ring_wide(const float* root, float dR, float radius, float* factor,
                                  std::int32_t count) {
  add_ring(root, dR, radius, factor, count);
}

// Whether the frequencies of the NT pairs are finite, at least 0 and ascending, as on the
// spectrum's grid: then a chunk's lowest frequency is its first.
bool ascending_grid(const float* SPECTRUM, std::int32_t nfreq) {
  bool ascending = true;
  for (std::int32_t j = 0; j < nfreq; ++j) {
    const float f = SPECTRUM[2 * static_cast<std::ptrdiff_t>(j)];
    const float next = j + 1 < nfreq ? SPECTRUM[2 * static_cast<std::ptrdiff_t>(j) + 2] : f;
    ascending &= f >= 0.0f && f <= next && next <= std::numeric_limits<float>::max();
  }
  return ascending;
}

// Whether every term a ring of radius r adds to a chunk of frequencies leaves each sum of the
// chunk as it is, from the chunk's lowest frequency f0 and the sum at its highest, `last`.
// A term sqrt(exp(-12 sqrt(a^2 + y^2))) dR / R, a = f r / U, is at most e^(-6 a) (the root is
// at least a, dR / R at most 1) to within a few units of its last bit, and a term below half
// a unit of the last bit of a sum rounds away: the sum stays bit for bit. On the ascending
// grid the terms are largest at f0 and the sums smallest at the highest frequency (each
// ring's term falls with f; the computed sums, to within a few units, too, so every sum of
// the chunk is at least last / 2). So the ring is left out when e^(-6 a0) < 2^(E - 26) / e,
// last = m 2^E with m in [0.5, 1): half a unit of last / 2, with a margin of e.
bool ring_rounds_away(float f0, float last, float r, float umean) {
  if (!std::isnormal(last) || !(r > 0.0f) || !(umean > 0.0f)) return false;
  int exponent = 0;
  std::frexp(last, &exponent);
  constexpr double LN2 = 0.69314718055994530942;
  const double a0 = static_cast<double>(f0 * r / umean);
  return a0 > (static_cast<double>(26 - exponent) * LN2 + 1.0) / 6.0;
}

} // namespace

void SPACOH(const float& R, const std::int32_t& NR, const std::int32_t& NT, const float& LAMBDA,
            const float& UMEAN, const float* SPECTRUM, float* COH_FACTOR, std::int32_t& status) {
  const std::int32_t nfreq = std::max<std::int32_t>(NT, 0);
  std::fill(COH_FACTOR, COH_FACTOR + nfreq, 0.0f);

  const float Lc = 8.1f * LAMBDA; // coherence scale [m]
  status = 0;

  if (NR <= 0) {
    console_free_line({" ERROR : Number of integration points (NR) must be > 0."});
    status = -2;
    return;
  }

  // A rotor of no extent is a single point, fully coherent with itself: the factor tends to 1
  // as R goes to 0 (the ring weights dR/R would be 0/0).
  if (R == 0.0f) {
    std::fill(COH_FACTOR, COH_FACTOR + nfreq, 1.0f);
    return;
  }

  // Rings outermost: each mid-radius is computed once, and every frequency still sums its
  // rings from the hub outwards in single precision.
  //
  // Once the exponent of a ring falls below the point where the exponential rounds to zero,
  // the ring adds exactly 0 at that frequency and at every higher one: each step from f to
  // the exponent is a rounded operation that is monotonic in f >= 0. A chunk of frequencies
  // that all lie there is skipped, which leaves every sum bit for bit as it was.
  //
  // The frequencies go in chunks: the exponents of a chunk, then its exponentials, then its
  // sums, each step a loop over the chunk, so that the divisions, square roots and
  // exponentials run side by side on several frequencies (each still the same rounded
  // operation on each frequency). Within a chunk every exponential is evaluated: one beyond
  // zero_from is 0 all the same.
  //
  // On the spectrum's ascending grid a ring is also left out of a chunk whose sums it cannot
  // change (ring_rounds_away): above about 1.5 Hz the outer rings' terms lie below half a
  // unit of what the inner rings have already summed, and every sum keeps its bits.
  // The inputs in locals: the compiler cannot know that COH_FACTOR holds none of them.
  //
  // Every expression is evaluated in the order it is written, one single-precision rounding
  // per operation, and the order is part of the result: the mid-radius k dR + dR - dR/2 (not
  // (k + 1/2) dR), f r / U as (f r) / U, 0.12 r / Lc as (0.12 r) / Lc, and each ring weighted by
  // sqrt(Coh) dR / R as (sqrt(Coh) dR) / R (not by 1/NR). The algebraically equal forms differ
  // in the last bits of the factor, and so of every generated series with coherence.
  const float radius = R, umean = UMEAN;
  const float dR = radius / static_cast<float>(NR);
  constexpr std::int32_t CHUNK = 256;
  float value[CHUNK]; // exponent, then coherence, of each frequency of a chunk
  const bool wide = elementary::wide_vectors();
  const bool grid = ascending_grid(SPECTRUM, nfreq);
  for (std::int32_t k = 0; k < NR; ++k) {
    const float r = static_cast<float>(k) * dR + dR - 0.5f * dR;
    const float y = 0.12f * r / Lc;
    float zero_from = std::numeric_limits<float>::infinity(); // lowest f known to add 0
    for (std::int32_t j0 = 0; j0 < nfreq; j0 += CHUNK) {
      const std::int32_t count = std::min(CHUNK, nfreq - j0);
      const float* f = SPECTRUM + 2 * static_cast<std::ptrdiff_t>(j0);
      float* factor = COH_FACTOR + j0;
      std::int32_t adding = 0; // frequencies of the chunk below zero_from (or NaN)
      for (std::int32_t i = 0; i < count; ++i) adding += !(f[2 * i] >= zero_from);
      if (adding == 0) continue;
      if (grid && k > 0 && ring_rounds_away(f[0], factor[count - 1], r, umean)) continue;
      const std::size_t n = static_cast<std::size_t>(count);
      if (wide) {
        squared_distances_wide(f, r, umean, y, value, count);
      } else {
        squared_distances(f, r, umean, y, value, count);
      }
      elementary::sqrt_many(value, value, n);
      for (std::int32_t i = 0; i < count; ++i) value[i] = -12.0f * value[i];
      // Any frequency whose exponent lies below the edge will do; the last of the chunk is the
      // highest on the ascending grid of the spectrum, and all later chunks lie above it.
      const float last = f[2 * (count - 1)];
      if (value[count - 1] < elementary::EXP_ROUNDS_TO_ZERO && last >= 0.0f) {
        zero_from = std::min(zero_from, last);
      }
      elementary::exp_many(value, value, n); // 0 at and beyond zero_from, as said above
      elementary::sqrt_many(value, value, n);
      if (wide) {
        add_ring_wide(value, dR, radius, factor, count);
      } else {
        add_ring(value, dR, radius, factor, count);
      }
    }
  }
}

} // namespace keldranor
