// The kernels of fft_vector.hpp for vectors of FFT_LANES_SIDE complex values; included once
// per width, inside the namespace of that width (no include guard on purpose).
// NOLINT(llvm-header-guard)

using Lanes = float __attribute__((vector_size(8 * FFT_LANES_SIDE)));
using LaneBits = std::int32_t __attribute__((vector_size(8 * FFT_LANES_SIDE)));
inline constexpr std::int32_t SIDE = FFT_LANES_SIDE; // complex values per vector

inline Lanes load_lanes(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store_lanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }
// One complex value into the first of a vector, the others zero, and back.
inline Lanes load_one(const float* p) { return Lanes{p[0], p[1]}; }
inline void store_one(float* p, Lanes v) {
  p[0] = v[0];
  p[1] = v[1];
}

// (re, im) -> (im, re) in every complex value.
inline Lanes swap_parts(Lanes v) {
#if FFT_LANES_SIDE == 4
  return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6);
#else
  return __builtin_shufflevector(v, v, 1, 0, 3, 2);
#endif
}

// (re, im) -> (-im, re) in every complex value: i times the value, exactly.
inline Lanes times_i(Lanes v) {
  constexpr std::int32_t NEG = INT32_MIN;
  LaneBits sign;
  for (std::int32_t k = 0; k < 2 * SIDE; ++k) sign[k] = k % 2 == 0 ? NEG : 0;
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(swap_parts(v)) ^ sign);
}

// z times c + is with c duplicated per value and s as (-s, s): (c a - s b) + i (s a + c b),
// formed as c a + (-s) b and c b + s a.
inline Lanes rotate_lanes(Lanes z, Lanes c, Lanes s) { return z * c + swap_parts(z) * s; }

// The first complex value from `first`, the others from `rest`.
inline Lanes first_from(Lanes first, Lanes rest) {
#if FFT_LANES_SIDE == 4
  return __builtin_shufflevector(rest, first, 8, 9, 2, 3, 4, 5, 6, 7);
#else
  return __builtin_shufflevector(rest, first, 4, 5, 2, 3);
#endif
}

// Rotations of a chunk of rotation indices in the vectors' layout: power q of index j as
// c[q - 1][2j] = c[q - 1][2j + 1] = cos and s[q - 1][2j] = -sin, s[q - 1][2j + 1] = sin.
// SIDE spare columns let a last, partial vector read within the table.
template <std::int32_t NQ, std::int32_t CHUNK>
struct LaneRotations {
  alignas(32) float c[NQ][2 * (CHUNK + SIDE)];
  alignas(32) float s[NQ][2 * (CHUNK + SIDE)];
};

template <std::int32_t NQ, std::int32_t CHUNK>
inline void set_rotation(LaneRotations<NQ, CHUNK>& w, std::int32_t q, std::int32_t j, float c,
                         float s) {
  w.c[q][2 * j] = c;
  w.c[q][2 * j + 1] = c;
  w.s[q][2 * j] = -s;
  w.s[q][2 * j + 1] = s;
}

// Powers q = 1 .. NQ of (c1, s1), each the previous one times (c1, s1) (the odd kernels).
template <std::int32_t NQ>
struct SuccessivePowers {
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
  void operator()(double c1, double s1, double* c, double* s) const {
    c[0] = c1;
    s[0] = s1;
    c[1] = c1 * c1 - s1 * s1;
    s[1] = 2.0 * c1 * s1;
    c[2] = c[1] * c1 - s[1] * s1;
    s[2] = c[1] * s1 + s[1] * c1;
  }
};

// Writes the rotations of columns j0 .. j1 - 1, one rotation index each, advancing rec.
template <std::int32_t NQ, std::int32_t CHUNK, class Powers>
inline void fill_lanes(RotationRecurrence& rec, LaneRotations<NQ, CHUNK>& w, std::int32_t j0,
                       std::int32_t j1, const Powers& powers) {
  for (std::int32_t j = j0; j < j1; ++j) {
    double c[NQ], s[NQ];
    powers(rec.c(), rec.s(), c, s);
    for (std::int32_t q = 0; q < NQ; ++q) {
      set_rotation(w, q, j, static_cast<float>(c[q]), static_cast<float>(s[q]));
    }
    rec.advance();
  }
}

// Tables of one run of groups: power q of the rotation of the run's group j at c[q - 1] + 2j,
// s[q - 1] + 2j, in the layout of LaneRotations.
template <std::int32_t NQ>
struct RunTables {
  const float* c[NQ];
  const float* s[NQ];
};

template <std::int32_t NQ, std::int32_t CHUNK>
inline RunTables<NQ> run_tables(const LaneRotations<NQ, CHUNK>& w) {
  RunTables<NQ> t;
  for (std::int32_t q = 0; q < NQ; ++q) {
    t.c[q] = w.c[q];
    t.s[q] = w.s[q];
  }
  return t;
}

// The members x of SIDE groups are turned into their unrotated outputs y by butterfly(x, y);
// outputs q >= 1 are then multiplied by the rotations in columns j .. j + SIDE - 1 of t.
// first: the first of them has rotation index 0 and is stored unrotated.
template <std::int32_t P, class Butterfly>
inline void lane_groups(const Lanes* x, Lanes* y, const RunTables<P - 1>& t, std::int32_t j,
                        bool first, const Butterfly& butterfly) {
  butterfly(x, y);
  for (std::int32_t q = 1; q < P; ++q) {
    const Lanes z =
        rotate_lanes(y[q], load_lanes(t.c[q - 1] + 2 * j), load_lanes(t.s[q - 1] + 2 * j));
    y[q] = first ? first_from(y[q], z) : z;
  }
}

// The count consecutive groups from `at` on, members stride2 floats apart, the rotations of
// group j in column j of t.
template <std::int32_t P, class Butterfly>
inline void lane_run(float* at, std::int64_t stride2, std::int32_t count, const RunTables<P - 1>& t,
                     bool first, const Butterfly& butterfly) {
  Lanes x[P], y[P];
  std::int32_t j = 0;
  for (; j + SIDE <= count; j += SIDE) {
    float* v = at + 2 * j;
    for (std::int32_t r = 0; r < P; ++r) x[r] = load_lanes(v + r * stride2);
    lane_groups<P>(x, y, t, j, first && j == 0, butterfly);
    for (std::int32_t q = 0; q < P; ++q) store_lanes(v + q * stride2, y[q]);
  }
  // The groups left over one at a time, in the first value of the vectors (the others zero).
  for (; j < count; ++j) {
    float* v = at + 2 * j;
    for (std::int32_t r = 0; r < P; ++r) x[r] = load_one(v + r * stride2);
    lane_groups<P>(x, y, t, j, first && j == 0, butterfly);
    for (std::int32_t q = 0; q < P; ++q) store_one(v + q * stride2, y[q]);
  }
}

// Rotation indices per chunk: a single block takes short chunks, so that the butterflies of
// one overlap the recurrence of the next; many blocks share longer ones.
inline constexpr std::int32_t LANE_CHUNK = 64;
inline constexpr std::int32_t SINGLE_BLOCK_CHUNK = 16;

// A pass of factor P (L' > 1) along the first dimension of contiguous data: rec arrives holding
// the rotation of index 1, and rotation index 0, leading each block, is stored unrotated.
template <std::int32_t P, class Powers, class Butterfly>
void lane_pass(float* d, const PassGeometry& g, RotationRecurrence rec, const Powers& powers,
               const Butterfly& butterfly) {
  const std::int64_t blocks = g.ntotal / g.span;
  const std::int32_t chunk = blocks == 1 ? SINGLE_BLOCK_CHUNK : LANE_CHUNK;
  LaneRotations<P - 1, LANE_CHUNK> w{};
  const RunTables<P - 1> t = run_tables(w);
  for (std::int64_t t0 = 0; t0 < g.rotations; t0 += chunk) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, g.rotations - t0));
    fill_lanes(rec, w, t0 == 0 ? 1 : 0, count, powers);
    for (std::int64_t k = 0; k < blocks; ++k) {
      lane_run<P>(d + 2 * (k * g.span + t0), 2 * g.stride, count, t, t0 == 0, butterfly);
    }
  }
}

// ---- Butterflies, each as its one-group kernel forms it -------------------------------------

// Radix 2: x0 + x1, x0 - x1.
struct Butterfly2 {
  void operator()(const Lanes* x, Lanes* y) const {
    y[0] = x[0] + x[1];
    y[1] = x[0] - x[1];
  }
};

// Radix 3: s = x1 + x2, m = x0 - 0.5 s, (aj, bj) = (x1 - x2) s120; outputs 1 and 2 are
// m + i (aj, bj) = (Re m + (-bj), Im m + aj) and m - i (aj, bj) = (Re m - (-bj), Im m - aj).
struct Butterfly3 {
  float s120;
  void operator()(const Lanes* x, Lanes* y) const {
    const Lanes s = x[1] + x[2];
    y[0] = x[0] + s;
    const Lanes m = x[0] - s * 0.5f;
    const Lanes ij = times_i((x[1] - x[2]) * s120);
    y[1] = m + ij;
    y[2] = m - ij;
  }
};

// Radix 4: x0 - x2 + i (x1 - x3) is (akm + (-bjm), bkm + ajm), x0 - x2 - i (x1 - x3) is
// (akm - (-bjm), bkm - ajm); which is output 1 depends on the sign of the exponent.
template <bool Inverse>
struct Butterfly4 {
  void operator()(const Lanes* x, Lanes* y) const {
    const Lanes kp = x[0] + x[2], km = x[0] - x[2];
    const Lanes jp = x[1] + x[3], jm = x[1] - x[3];
    const Lanes ij = times_i(jm);
    y[0] = kp + jp;
    y[2] = kp - jp;
    y[Inverse ? 1 : 3] = km + ij;
    y[Inverse ? 3 : 1] = km - ij;
  }
};

// Radix 5 with c72, s72 and (c2, s2) = (cos 144, sigma sin 144); output q and 5 - q are
// (ak, bk) +- i (aj, bj).
struct Butterfly5 {
  float c72, s72, c2, s2;
  void operator()(const Lanes* x, Lanes* y) const {
    const Lanes kp = x[1] + x[4], km = x[1] - x[4];
    const Lanes jp = x[2] + x[3], jm = x[2] - x[3];
    y[0] = (x[0] + kp) + jp;
    const Lanes k1 = (kp * c72 + jp * c2) + x[0];
    const Lanes j1 = times_i(km * s72 + jm * s2);
    y[1] = k1 + j1;
    y[4] = k1 - j1;
    const Lanes k2 = (kp * c2 + jp * c72) + x[0];
    const Lanes j2 = times_i(km * s2 - jm * s72);
    y[2] = k2 + j2;
    y[3] = k2 - j2;
  }
};

// ---- Passes -----------------------------------------------------------------------------------

// Swaps the two values of each half of a vector.
inline Lanes swap_in_halves(Lanes v) {
#if FFT_LANES_SIDE == 4
  return __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
#else
  return __builtin_shufflevector(v, v, 2, 3, 0, 1);
#endif
}

// The first value of each half of a, each followed by that of b: (a0, b0 | a2, b2).
inline Lanes firsts_of_halves(Lanes a, Lanes b) {
#if FFT_LANES_SIDE == 4
  return __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
#else
  return __builtin_shufflevector(a, b, 0, 1, 4, 5);
#endif
}

// One step of the last radix-4 pass: the SIDE / 2 groups of four values from `at` on.
template <bool Inverse>
inline void last4_step(float* at) {
  Lanes x01, x23; // members 0, 1 and members 2, 3 of each group
#if FFT_LANES_SIDE == 4
  const Lanes a = load_lanes(at), b = load_lanes(at + 8);
  x01 = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
  x23 = __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
#else
  x01 = load_lanes(at);
  x23 = load_lanes(at + 4);
#endif
  const Lanes k = x01 + x23; // x0 + x2, x1 + x3
  const Lanes m = x01 - x23; // x0 - x2, x1 - x3
  const Lanes kj = swap_in_halves(k);
  const Lanes ij = times_i(swap_in_halves(m));
  const Lanes plus = m + ij, minus = m - ij;
  const Lanes y01 = firsts_of_halves(k + kj, Inverse ? plus : minus);
  const Lanes y23 = firsts_of_halves(k - kj, Inverse ? minus : plus);
#if FFT_LANES_SIDE == 4
  store_lanes(at, __builtin_shufflevector(y01, y23, 0, 1, 2, 3, 8, 9, 10, 11));
  store_lanes(at + 8, __builtin_shufflevector(y01, y23, 4, 5, 6, 7, 12, 13, 14, 15));
#else
  store_lanes(at, y01);
  store_lanes(at + 4, y23);
#endif
}

// Radix 4 along the first dimension. The last pass (L' = 1) holds groups of four consecutive
// values; there the butterflies run within a group, in vectors of two values (SIDE = 2: one
// group per step, SIDE = 4: two groups, one in each half).
template <bool Inverse>
void radix4_lanes(float* d, const PassGeometry& g, RotationRecurrence rec) {
  if (g.rotations > 1) {
    lane_pass<4>(d, g, rec, Powers4{}, Butterfly4<Inverse>{});
    return;
  }
  constexpr std::int32_t GROUPS = SIDE / 2; // groups per step

  const std::int64_t groups = g.ntotal / 4;
  std::int64_t k = 0;
  for (; k + GROUPS <= groups; k += GROUPS) last4_step<Inverse>(d + 8 * k);
  if (k < groups) {
    float copy[8 * GROUPS] = {};
    std::memcpy(copy, d + 8 * k, sizeof(float) * 8);
    last4_step<Inverse>(copy);
    std::memcpy(d + 8 * k, copy, sizeof(float) * 8);
  }
}

// One step of the last radix-2 pass: the SIDE / 2 groups of two values from `at` on.
inline void last2_step(float* at) {
  const Lanes v = load_lanes(at);
  Lanes other;
#if FFT_LANES_SIDE == 4
  other = __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5);
#else
  other = __builtin_shufflevector(v, v, 2, 3, 0, 1);
#endif
  const Lanes sum = v + other, diff = v - other;
#if FFT_LANES_SIDE == 4
  store_lanes(at, __builtin_shufflevector(sum, diff, 0, 1, 8, 9, 4, 5, 12, 13));
#else
  store_lanes(at, __builtin_shufflevector(sum, diff, 0, 1, 4, 5));
#endif
}

// Radix 2 along the first dimension: rotation index 0 of every block unrotated, then indices
// t = 1 .. L' / 2 with the recurrence's rotation and their mirrors L' - t with (-c1, s1), in
// ascending order (an even L' / 2 is its own mirror). The last pass (L' = 1) holds groups of
// two consecutive values, SIDE / 2 of them per step.
inline void radix2_lanes(float* d, const PassGeometry& g, RotationStep step) {
  const std::int64_t blocks = g.ntotal / g.span;
  const std::int64_t stride2 = 2 * g.stride;
  if (g.rotations == 1) {
    constexpr std::int64_t GROUPS = SIDE / 2;
    const std::int64_t groups = g.ntotal / 2;
    std::int64_t k = 0;
    for (; k + GROUPS <= groups; k += GROUPS) last2_step(d + 4 * k);
    if (k < groups) {
      float copy[4 * GROUPS] = {};
      std::memcpy(copy, d + 4 * k, sizeof(float) * 4);
      last2_step(copy);
      std::memcpy(d + 4 * k, copy, sizeof(float) * 4);
    }
    return;
  }
  for (std::int64_t k = 0; k < blocks; ++k) {
    float* a = d + 2 * k * g.span;
    float* b = a + stride2;
    const float ar = a[0], ai = a[1], br = b[0], bi = b[1];
    a[0] = ar + br;
    a[1] = ai + bi;
    b[0] = ar - br;
    b[1] = ai - bi;
  }
  RotationRecurrence rec(step, 1.0 - static_cast<double>(step.cd), step.sd);
  const std::int64_t rotations = g.rotations, half = rotations / 2;
  const std::int32_t chunk = blocks == 1 ? SINGLE_BLOCK_CHUNK : LANE_CHUNK;
  LaneRotations<1, LANE_CHUNK> w{}, mirrored{};
  const RunTables<1> tw = run_tables(w), tm = run_tables(mirrored);
  float c1[LANE_CHUNK], s1[LANE_CHUNK];
  for (std::int64_t t0 = 1; t0 <= half; t0 += chunk) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, half - t0 + 1));
    for (std::int32_t j = 0; j < count; ++j) {
      c1[j] = static_cast<float>(rec.c());
      s1[j] = static_cast<float>(rec.s());
      set_rotation(w, 0, j, c1[j], s1[j]);
      rec.advance();
    }
    const std::int64_t t_end = t0 + count - 1;
    const std::int32_t mirrors = (rotations - t_end == t_end) ? count - 1 : count;
    for (std::int32_t k = 0; k < mirrors; ++k) {
      set_rotation(mirrored, 0, k, -c1[mirrors - 1 - k], s1[mirrors - 1 - k]);
    }
    const std::int64_t m0 = rotations - t0 - (mirrors - 1);
    for (std::int64_t k = 0; k < blocks; ++k) {
      float* block = d + 2 * k * g.span;
      lane_run<2>(block + 2 * t0, stride2, count, tw, false, Butterfly2{});
      lane_run<2>(block + 2 * m0, stride2, mirrors, tm, false, Butterfly2{});
    }
  }
}
