// Radix passes along the first dimension of contiguous data, several groups side by side.
//
// The groups of one block with consecutive rotation indices stand at consecutive positions,
// so member r of SIDE of them is one run of SIDE complex values, real and imaginary parts
// interleaved: one vector. Every operation on such vectors is the same rounded
// single-precision operation on each lane that the one-group kernels do, in the same order;
// the only rewritings are exact identities of IEEE arithmetic: a - b is a + (-b), -(s b) is
// (-s) b, and a sum or product does not depend on the order of its two operands. So the bits
// are those of the one-group kernels, whatever the width.
//
// The kernels are written once (fft_lanes.hpp) as templates of the width SIDE, and compiled
// twice: SIDE = 2, one SSE2 register, for the baseline (fft_lanes_baseline.cpp), and SIDE = 4,
// compiled for AVX2, for the wide form of the passes (fft_lanes_wide.cpp). Neither enables
// fused multiply-adds. A pass of the wide form calls them with LANE_SIDE<true>.
#pragma once

#include <cstdint>

#include "fft/fft_kernels.hpp"

namespace keldranor::fft_detail {

// Complex values per vector of the baseline (false) and the wide (true) form.
template <bool Wide>
inline constexpr std::int32_t LANE_SIDE = Wide ? 4 : 2;

// The radix-5 butterfly's constants: c72, s72 and (c2, s2) = (cos 144, sigma sin 144).
struct Constants5 {
  float c72, s72, c2, s2;
};

// Powers q = 1 .. NQ of (c1, s1), each the previous one times (c1, s1) (the odd kernels).
template <std::int32_t NQ>
struct SuccessivePowers {
  static constexpr std::int32_t NQ_POWERS = NQ;
  void operator()(double c1, double s1, double* c, double* s) const {
    double cq = c1, sq = s1;
    for (std::int32_t q = 0; q < NQ; ++q) {
      c[q] = cq;
      s[q] = sq;
      const double cn = c1 * cq - s1 * sq;
      const double sn = s1 * cq + c1 * sq;
      cq = cn;
      sq = sn;
    }
  }
};

// (c1, s1), its square and its cube, as the radix-4 kernel forms them.
struct Powers4 {
  static constexpr std::int32_t NQ_POWERS = 3;
  void operator()(double c1, double s1, double* c, double* s) const {
    c[0] = c1;
    s[0] = s1;
    c[1] = c1 * c1 - s1 * s1;
    s[1] = 2.0 * c1 * s1;
    c[2] = c[1] * c1 - s[1] * s1;
    s[2] = c[1] * s1 + s[1] * c1;
  }
};

// The kernels, for Side = 2 and (where the processor family has AVX2) Side = 4. Each takes
// contiguous data of a pass with jc = 1; radix 3 and 5 need L' > 1. rec holds the rotation of
// index 1.
template <std::int32_t Side>
void radix2_lanes(float* d, const PassGeometry& g, RotationStep step);
template <std::int32_t Side>
void radix3_lanes(float* d, const PassGeometry& g, RotationRecurrence rec, float s120);
template <std::int32_t Side, bool Inverse>
void radix4_lanes(float* d, const PassGeometry& g, RotationRecurrence rec);
template <std::int32_t Side>
void radix5_lanes(float* d, const PassGeometry& g, RotationRecurrence rec, const Constants5& k);

// The last passes of a transform along the first dimension, from the first whose span is at
// most TAIL_BLOCK values, when all their factors are 2, 3, 4 or 5: they run one block of the
// first one's span after another, every pass of the tail on a block while it stays in the
// first-level cache, instead of each pass over the whole array in turn. Each pass's rotations
// are the same sequence of its recurrence, generated once into a table before the first block
// and serving every block; the butterflies are those of the passes run one by one.
inline constexpr std::int64_t TAIL_BLOCK = 2048;
inline constexpr std::int32_t TAIL_PASSES = 12; // passes of a tail at most (2^11 = TAIL_BLOCK)

struct TailPass {
  std::int32_t factor; // p: 2, 3, 4 or 5
  std::int64_t span;   // S of the pass
  RotationStep step;   // the step of its recurrence
};

struct TailPlan {
  TailPass pass[TAIL_PASSES];
  std::int32_t count; // passes in the tail, the last one the transform's last
  bool inverse;       // exponent sign plus
  float s120;         // the radix-3 butterfly's constant
  Constants5 k5;      // the radix-5 butterfly's constants
};

// The rotation tables of a tail's passes but the last: power q of rotation index j at column j
// of row 2q (cosines, twice: c, c) and row 2q + 1 (sines: -s, s), each row SPARE columns
// longer than L' so that a vector reads within it. They are filled one recurrence step at a
// time (step), so that a pass before the tail can run their chains beside its own, its long
// chain leaving the processor idle; finish fills what is left. The passes' L' (p - 1) add up
// to less than the first span: TAIL_TABLE floats hold all rows.
struct TailTables {
  static constexpr std::int64_t SPARE = 4;
  static constexpr std::int64_t TAIL_TABLE =
      4 * TAIL_BLOCK + 4 * SPARE * 4 * static_cast<std::int64_t>(TAIL_PASSES);
  alignas(32) float table[TAIL_TABLE];
  float* row[TAIL_PASSES][8];
  const TailPlan* plan = nullptr;
  std::int32_t pass = 0;  // the pass being filled, plan->count when all are
  std::int64_t index = 0; // its next rotation index (radix 2: up to L' / 2)
  RotationRecurrence rec{RotationStep{0.0f, 0.0f}, 1.0, 0.0};

  // Lays the rows out for the passes of p (p.count >= 1) and clears the columns no step writes.
  void prepare(const TailPlan& p) {
    plan = &p;
    float* free = table;
    for (std::int32_t i = 0; i < p.count; ++i) {
      const std::int64_t rotations = p.pass[i].span / p.pass[i].factor;
      if (rotations == 1) continue;
      for (std::int32_t r = 0; r < 2 * (p.pass[i].factor - 1); ++r) {
        row[i][r] = free;
        free += 2 * (rotations + SPARE);
        row[i][r][0] = row[i][r][1] = 0.0f;
        for (std::int64_t j = 2 * rotations; j < 2 * (rotations + SPARE); ++j) row[i][r][j] = 0.0f;
      }
    }
    pass = -1;
    next_pass();
  }
  void finish() {
    while (pass < plan->count) step();
  }
  // One step of the recurrence of the pass being filled, as that pass run on its own takes it:
  // radix 4 from (1, 0) at index 0, the others from (1 - cd, sd) at index 1; radix 2 up to
  // L' / 2, each index's rotation also giving its mirror's (-c1, s1).
  void step() {
    if (pass >= plan->count) return;
    const TailPass& p = plan->pass[pass];
    const std::int64_t rotations = p.span / p.factor;
    double c[4], s[4];
    switch (p.factor) {
    case 2: {
      const auto c1 = static_cast<float>(rec.c()), s1 = static_cast<float>(rec.s());
      set(0, index, c1, s1);
      if (rotations - index != index) set(0, rotations - index, -c1, s1);
      break;
    }
    case 3: SuccessivePowers<2>{}(rec.c(), rec.s(), c, s); break;
    case 4: Powers4{}(rec.c(), rec.s(), c, s); break;
    default: SuccessivePowers<4>{}(rec.c(), rec.s(), c, s); break;
    }
    for (std::int32_t q = 0; p.factor > 2 && q < p.factor - 1; ++q) {
      set(q, index, static_cast<float>(c[q]), static_cast<float>(s[q]));
    }
    rec.advance();
    ++index;
    if (index > (p.factor == 2 ? rotations / 2 : rotations - 1)) next_pass();
  }

private:
  void set(std::int32_t q, std::int64_t j, float c, float s) {
    float* cr = row[pass][2 * q];
    float* sr = row[pass][2 * q + 1];
    cr[2 * j] = c;
    cr[2 * j + 1] = c;
    sr[2 * j] = -s;
    sr[2 * j + 1] = s;
  }
  // Starts the next pass with rotations to fill (the last pass has none).
  void next_pass() {
    for (++pass; pass < plan->count; ++pass) {
      const TailPass& p = plan->pass[pass];
      const std::int64_t rotations = p.span / p.factor;
      if (rotations == 1 || (p.factor == 2 && rotations / 2 < 1)) continue;
      index = 1;
      if (p.factor == 4) {
        rec = RotationRecurrence(p.step, 1.0, 0.0);
        rec.advance();
      } else {
        rec = RotationRecurrence(p.step, 1.0 - static_cast<double>(p.step.cd), p.step.sd);
      }
      return;
    }
  }
};

template <std::int32_t Side>
void tail_lanes(float* d, std::int64_t ntotal, TailTables& tables);

// The general odd kernel of a short prime P (7 to 31, L' > 1) along the first dimension, SIDE
// groups side by side; cos_u and sin_u: the table entries of output j and pair r at (j - 1) H +
// r - 1, H = (P - 1) / 2.
inline constexpr std::int32_t LANE_ODD_PRIMES[] = {7, 11, 13, 17, 19, 23, 29, 31};
template <std::int32_t Side, std::int32_t P>
void odd_lanes(float* d, const PassGeometry& g, RotationRecurrence rec, const float* cos_u,
               const float* sin_u);

} // namespace keldranor::fft_detail
