// The kernels of summary_lines.hpp, written once for a lane width W: 2 (one SSE2 register), 4
// (one AVX2 register) or 8 (one AVX-512 register). summary_lanes_baseline.cpp instantiates
// W = 2, summary_lanes_wide.cpp W = 4 inside an AVX2 target region and
// summary_lanes_avx512.cpp W = 8 inside an AVX-512 one. Each lane does the rounded operations
// of the one-value functions of elementary/double_functions.hpp in their order (exp, log and
// cos as their block forms do them: the integer k of a reduction rounded by adding and taking
// away 1.5 2^52, powers of two and a normal double's exponent taken from the bits); a lane
// outside the range where that holds is worked out by the one-value function itself.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "elementary/double_functions.hpp"
#include "summary_lines.hpp"

namespace keldranor::standin::summary_lanes {

inline constexpr int BLOCK_VECTORS = 8;

template <int W>
struct LaneTypes;
template <>
struct LaneTypes<2> {
  using V = double __attribute__((vector_size(16)));
  using U = std::uint64_t __attribute__((vector_size(16)));
  using M = std::int64_t __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<4> {
  using V = double __attribute__((vector_size(32)));
  using U = std::uint64_t __attribute__((vector_size(32)));
  using M = std::int64_t __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<8> {
  using V = double __attribute__((vector_size(64)));
  using U = std::uint64_t __attribute__((vector_size(64)));
  using M = std::int64_t __attribute__((vector_size(64)));
};

template <int W>
struct Lanes {
  using V = typename LaneTypes<W>::V; // W doubles
  using U = typename LaneTypes<W>::U; // their bits
  using M = typename LaneTypes<W>::M; // a mask per lane: all ones or zero

  static V splat(double x) {
    V v;
    for (int i = 0; i < W; ++i) v[i] = x;
    return v;
  }
  template <class T>
  static M mask(T t) {
    return reinterpret_cast<M>(t);
  }
  static U bits(V v) { return reinterpret_cast<U>(v); }
  static V from_bits(U u) { return reinterpret_cast<V>(u); }
  static V select(M m, V a, V b) {
    const U keep = reinterpret_cast<U>(m);
    return from_bits((bits(a) & keep) | (bits(b) & ~keep));
  }
  // How many lanes of m are set, from the sign bits.
  static int count(M m) {
#if defined(__SSE2__) || defined(_M_X64)
    if constexpr (W == 8) {
      return __builtin_popcount(_mm512_movepi64_mask(reinterpret_cast<__m512i>(m)));
    } else if constexpr (W == 4) {
      return __builtin_popcount(_mm256_movemask_pd(reinterpret_cast<__m256d>(m)));
    } else {
      return __builtin_popcount(_mm_movemask_pd(reinterpret_cast<__m128d>(m)));
    }
#else
    int n = 0;
    for (int i = 0; i < W; ++i) n += m[i] != 0;
    return n;
#endif
  }
  static bool any(M m) { return count(m) != 0; }
  static bool all(M m) { return count(m) == W; }
  // An integer below 2^52 held in u, as a double (exactly).
  static V to_double(U u) { return from_bits(u | bits(splat(0x1p52))) - 0x1p52; }

  // The correctly rounded square root of every lane.
  static V sqrt(V x) {
#if defined(__SSE2__) || defined(_M_X64)
    if constexpr (W == 8) {
      // The masked form with every lane set: the plain one reads an undefined register that
      // GCC 12 warns of.
      const __m512d v = reinterpret_cast<__m512d>(x);
      return reinterpret_cast<V>(_mm512_mask_sqrt_pd(v, static_cast<__mmask8>(0xff), v));
    } else if constexpr (W == 4) {
      return reinterpret_cast<V>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(x)));
    } else {
      return reinterpret_cast<V>(_mm_sqrt_pd(reinterpret_cast<__m128d>(x)));
    }
#else
    for (int i = 0; i < W; ++i) x[i] = std::sqrt(x[i]);
    return x;
#endif
  }

  // portable::exp of every lane (detail::exp_lanes' operations).
  static V exp(V x) {
    using namespace portable::detail;
    const V rounder = splat(0x1.8p52);
    const V k = (x * INV_LN2 + rounder) - rounder;
    const V r = (x - k * LN2_HI) - k * LN2_LO;
    V p = splat(EXP_SERIES_TOP);
    for (double c : EXP_SERIES) p = p * r + c;
    V e = p * from_bits((bits(k + rounder) + 1023u) << 52);
    const M inside = mask(x >= EXP_EACH_LOW) & mask(x <= EXP_EACH_HIGH);
    if (!all(inside)) {
      for (int i = 0; i < W; ++i) {
        if (inside[i] == 0) e[i] = portable::exp(x[i]);
      }
    }
    return e;
  }

  // portable::log of every lane (detail::log_split_wide's and log_lanes' operations).
  static V log(V x) {
    using namespace portable::detail;
    const U b = bits(x);
    const V field = to_double(b >> 52);
    const V half = from_bits((b & 0x000fffffffffffffu) | 0x3fe0000000000000u);
    const M low = mask(half < SQRT_HALF);
    const V m = select(low, half + half, half);
    const V k = (field - 1022.0) - select(low, splat(1.0), splat(0.0));
    const V s = (m - 1.0) / (m + 1.0);
    const V z = s * s;
    V p = splat(LOG_SERIES_TOP);
    for (double c : LOG_SERIES) p = p * z + c;
    const V s2 = 2.0 * s;
    const V ln_m = s2 + (s2 * z) * p;
    V out = k * LN2_HI + (k * LN2_LO + ln_m);
    const M normal = mask(x >= 0x1p-1022) & mask(x <= 0x1.fffffffffffffp1023);
    if (!all(normal)) {
      for (int i = 0; i < W; ++i) {
        if (normal[i] == 0) out[i] = portable::log(x[i]);
      }
    }
    return out;
  }

  // portable::cos of every lane (detail::cos_lanes' operations).
  static V cos(V x) {
    using namespace portable::detail;
    const V rounder = splat(0x1.8p52);
    const V up = x * TWO_OVER_PI + rounder;
    const V k = up - rounder;
    const V r = ((x - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
    const V z = r * r;
    V ps = splat(SIN_SERIES[0]), pc = splat(COS_SERIES[0]);
    for (int j = 1; j < SERIES_TERMS; ++j) {
      ps = ps * z + SIN_SERIES[j];
      pc = pc * z + COS_SERIES[j];
    }
    const V s = r - (r * z) * ps;
    const V c = 1.0 - z * pc;
    // Quarter turn q = k mod 4: c, -s, -c, s (a sign flipped is the exact negative).
    const U q = bits(up);
    const V pick = select(mask((q & 1u) != 0u), s, c);
    V out = from_bits(bits(pick) ^ (((q + 1u) & 2u) << 62));
    const M inside = mask(x >= -COS_EACH_LIMIT) & mask(x <= COS_EACH_LIMIT);
    if (!all(inside)) {
      for (int i = 0; i < W; ++i) {
        if (inside[i] == 0) out[i] = portable::cos(x[i]);
      }
    }
    return out;
  }

  // The grid's frequencies f_k, k = first .. first + W - 1.
  static V frequencies(const LineGrid& g, std::int64_t first) {
    V index;
    for (int i = 0; i < W; ++i) index[i] = double(first + i);
    return g.fmin + index * g.df;
  }
};

// The coherence factor's sums over the rings at the frequencies of `vectors` vectors f (at most
// BLOCK_VECTORS): for each line the innermost ring's term,
// then each ring's term sqrt(e^(-12 sqrt(a^2 + b^2))), a = f r / U, in the order of the
// rings, as long as it can change the sum. A ring's term is at most e^(-6 a) to within a few
// units of double (sqrt(a^2 + b^2) >= a; the series' own error is a few units), and a term
// below half a unit of the sum rounds away: so a term is left out when
// e^(-6 a) < 2^(E - 54) / e, E the exponent of the innermost ring's term (a normal double),
// which bounds half a unit of every sum from it on; that is, when
// a > ((54 - E) ln 2 + 1) / 6. The rings lie ever farther out, so once a ring's term is left
// out, so are those of the rings beyond it (a mask that only ever loses lanes).
template <int W>
void ring_sums(const LineGrid& g, const typename Lanes<W>::V* f, int vectors,
               typename Lanes<W>::V* factor) {
  using L = Lanes<W>;
  using V = typename L::V;
  using U = typename L::U;
  using M = typename L::M;
  const auto term = [&](std::size_t k, V a) {
    const V q = a * a + g.bb[k];
    return L::sqrt(L::exp(-12.0 * L::sqrt(q)));
  };
  constexpr double LN2 = 0.69314718055994530942;
  V limit[BLOCK_VECTORS], a[BLOCK_VECTORS];
  M bounded[BLOCK_VECTORS], keep[BLOCK_VECTORS];
  for (int v = 0; v < vectors; ++v) {
    const V t0 = term(0, f[v] * g.r[0] / g.umean);
    const U biased = (L::bits(t0) >> 52) & 0x7ffu;
    bounded[v] = L::mask(biased != 0u) & L::mask(biased != 0x7ffu);
    limit[v] = ((1076.0 - L::to_double(biased)) * LN2 + 1.0) / 6.0; // 54 - E, E = biased - 1022
    factor[v] = 0.0 + t0;
    keep[v] = L::mask(f[v] == f[v]) | L::mask(f[v] != f[v]); // every lane to begin with
  }
  for (std::size_t k = 1; k < g.r.size(); ++k) {
    bool some = false;
    for (int v = 0; v < vectors; ++v) {
      a[v] = f[v] * g.r[k] / g.umean;
      keep[v] = keep[v] & ~(bounded[v] & L::mask(a[v] > limit[v]));
      some = some || L::any(keep[v]);
    }
    if (!some) break;
    for (int v = 0; v < vectors; ++v) {
      if (L::any(keep[v])) factor[v] = L::select(keep[v], factor[v] + term(k, a[v]), factor[v]);
    }
  }
}

// A block of BLOCK_VECTORS vectors of lines at a time: the lines' powers, then their rings
// ring by ring, so that the processor has the independent work of many lines at hand.
template <int W>
void line_variances_lanes(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  using L = Lanes<W>;
  using V = typename L::V;
  constexpr std::int64_t BLOCK = BLOCK_VECTORS * W;
  for (std::int64_t i = 0; i < count; i += BLOCK) {
    const std::int64_t lines = std::min(BLOCK, count - i);
    const int vectors = static_cast<int>((lines + W - 1) / W);
    V f[BLOCK_VECTORS], s[BLOCK_VECTORS], factor[BLOCK_VECTORS];
    for (int v = 0; v < vectors; ++v) {
      f[v] = L::frequencies(g, first + i + v * W);
      const V base = 1.0 + 6.0 * f[v] * g.scale / g.umean;
      const V power = L::exp(5.0 / 3.0 * L::log(base)); // base^(5/3) as portable::pow
      s[v] = g.amplitude / power;
    }
    if (g.coherent) {
      ring_sums<W>(g, f, vectors, factor);
      for (int v = 0; v < vectors; ++v) s[v] = s[v] * (factor[v] / g.nrint);
    }
    for (int v = 0; v < vectors; ++v) {
      const V line = s[v] * g.df;
      const std::int64_t at = i + v * W;
      const int n = static_cast<int>(std::min<std::int64_t>(W, count - at));
      for (int j = 0; j < n; ++j) out[at + j] = line[j];
    }
  }
}

template <int W>
void scatter_terms_lanes(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                         const double* lines, double* terms) {
  using L = Lanes<W>;
  using V = typename L::V;
  constexpr double TWO_PI = 6.283185307179586;
  for (std::int64_t i = 0; i < count; i += W) {
    const int n = static_cast<int>(std::min<std::int64_t>(W, count - i));
    V v = L::splat(0.0);
    for (int j = 0; j < n; ++j) v[j] = lines[i + j];
    const V x = TWO_PI * L::frequencies(g, first + i) * record;
    const V share = 2.0 * v * (1.0 - L::cos(x)) / (x * x);
    const V t = L::select(L::mask(x < 1e-4), v, share);
    for (int j = 0; j < n; ++j) terms[i + j] = t[j];
  }
}

} // namespace keldranor::standin::summary_lanes
