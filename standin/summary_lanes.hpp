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

// The vectors that go side by side, step by step: G independent chains of the series, so that
// the processor has as many operations at hand as it can take at once.
inline constexpr int G = 8;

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

  // Keeps the G vectors' values in registers at this step (a compiler barrier, no
  // instruction): each step of the G chains is then issued together, in program order.
  static void side_by_side(V* p) {
#if defined(__SSE2__) || defined(_M_X64)
    for (int v = 0; v < G; ++v) __asm__("" : "+v"(p[v]));
#else
    (void)p;
#endif
  }

  // portable::exp of every lane of G vectors, in place (detail::exp_lanes' operations).
  static void exp(V* x) {
    using namespace portable::detail;
    const V rounder = splat(0x1.8p52);
    V k[G], r[G], p[G];
    for (int v = 0; v < G; ++v) k[v] = (x[v] * INV_LN2 + rounder) - rounder;
    for (int v = 0; v < G; ++v) r[v] = (x[v] - k[v] * LN2_HI) - k[v] * LN2_LO;
    for (int v = 0; v < G; ++v) p[v] = splat(EXP_SERIES_TOP);
    for (double c : EXP_SERIES) {
      for (int v = 0; v < G; ++v) p[v] = p[v] * r[v] + c;
      side_by_side(p);
    }
    for (int v = 0; v < G; ++v) {
      V e = p[v] * from_bits((bits(k[v] + rounder) + 1023u) << 52);
      const M inside = mask(x[v] >= EXP_EACH_LOW) & mask(x[v] <= EXP_EACH_HIGH);
      if (!all(inside)) {
        for (int i = 0; i < W; ++i) {
          if (inside[i] == 0) e[i] = portable::exp(x[v][i]);
        }
      }
      x[v] = e;
    }
  }

  // portable::log of every lane of G vectors, in place (log()'s operations in its order, the
  // exponent and mantissa taken from the bits, each step exact).
  static void log(V* x) {
    using namespace portable::detail;
    V k[G], s[G], z[G], p[G];
    for (int v = 0; v < G; ++v) {
      const U b = bits(x[v]);
      const V field = to_double(b >> 52);
      const V half = from_bits((b & 0x000fffffffffffffu) | 0x3fe0000000000000u);
      const M low = mask(half < SQRT_HALF);
      const V m = select(low, half + half, half);
      k[v] = (field - 1022.0) - select(low, splat(1.0), splat(0.0));
      s[v] = (m - 1.0) / (m + 1.0);
      z[v] = s[v] * s[v];
      p[v] = splat(LOG_SERIES_TOP);
    }
    for (double c : LOG_SERIES) {
      for (int v = 0; v < G; ++v) p[v] = p[v] * z[v] + c;
      side_by_side(p);
    }
    for (int v = 0; v < G; ++v) {
      const V s2 = 2.0 * s[v];
      const V ln_m = s2 + (s2 * z[v]) * p[v];
      V out = k[v] * LN2_HI + (k[v] * LN2_LO + ln_m);
      const M normal = mask(x[v] >= 0x1p-1022) & mask(x[v] <= 0x1.fffffffffffffp1023);
      if (!all(normal)) {
        for (int i = 0; i < W; ++i) {
          if (normal[i] == 0) out[i] = portable::log(x[v][i]);
        }
      }
      x[v] = out;
    }
  }

  // portable::cos of every lane of G vectors, in place (reduce's and the kernels' operations in
  // cos()'s order).
  static void cos(V* x) {
    using namespace portable::detail;
    const V rounder = splat(0x1.8p52);
    V up[G], r[G], z[G], ps[G], pc[G];
    for (int v = 0; v < G; ++v) {
      up[v] = x[v] * TWO_OVER_PI + rounder;
      const V k = up[v] - rounder;
      r[v] = ((x[v] - k * PIO2_1) - k * PIO2_2) - k * PIO2_3;
      z[v] = r[v] * r[v];
      ps[v] = splat(SIN_SERIES[0]);
      pc[v] = splat(COS_SERIES[0]);
    }
    for (int j = 1; j < SERIES_TERMS; ++j) {
      for (int v = 0; v < G; ++v) {
        ps[v] = ps[v] * z[v] + SIN_SERIES[j];
        pc[v] = pc[v] * z[v] + COS_SERIES[j];
      }
      side_by_side(ps);
      side_by_side(pc);
    }
    for (int v = 0; v < G; ++v) {
      const V s = r[v] - (r[v] * z[v]) * ps[v];
      const V c = 1.0 - z[v] * pc[v];
      // Quarter turn q = k mod 4: c, -s, -c, s (a sign flipped is the exact negative).
      const U q = bits(up[v]);
      const V pick = select(mask((q & 1u) != 0u), s, c);
      V out = from_bits(bits(pick) ^ (((q + 1u) & 2u) << 62));
      const M inside = mask(x[v] >= -COS_EACH_LIMIT) & mask(x[v] <= COS_EACH_LIMIT);
      if (!all(inside)) {
        for (int i = 0; i < W; ++i) {
          if (inside[i] == 0) out[i] = portable::cos(x[v][i]);
        }
      }
      x[v] = out;
    }
  }

  // Every lane's square root, in place.
  static void sqrt(V* x) {
    for (int v = 0; v < G; ++v) x[v] = sqrt(x[v]);
  }

  // The grid's frequencies f_k, k = first .. first + G W - 1.
  static void frequencies(const LineGrid& g, std::int64_t first, V* f) {
    for (int v = 0; v < G; ++v) {
      V index;
      for (int i = 0; i < W; ++i) index[i] = double(first + v * W + i);
      f[v] = g.fmin + index * g.df;
    }
  }
};

// The coherence factor's sums over the rings at the G W frequencies f: for each line the
// innermost ring's term, then each ring's term sqrt(e^(-12 sqrt(a^2 + b^2))), a = f r / U, in
// the order of the rings, as long as it can change the sum. A ring's term is at most e^(-6 a)
// to within a few units of double (sqrt(a^2 + b^2) >= a; the series' own error is a few
// units), and a term below half a unit of the sum rounds away: so a term is left out when
// e^(-6 a) < 2^(E - 54) / e, E the exponent of the innermost ring's term (a normal double),
// which bounds half a unit of every sum from it on; that is, when
// a > ((54 - E) ln 2 + 1) / 6. The rings lie ever farther out, so once a ring's term is left
// out, so are those of the rings beyond it (a mask that only ever loses lanes).
template <int W>
void ring_sums(const LineGrid& g, const typename Lanes<W>::V* f, typename Lanes<W>::V* factor) {
  using L = Lanes<W>;
  using V = typename L::V;
  using U = typename L::U;
  using M = typename L::M;
  V t[G];
  // t = sqrt(e^(-12 sqrt(a^2 + bb[k]))) of the G vectors a, in place.
  const auto terms = [&](std::size_t k) {
    for (int v = 0; v < G; ++v) t[v] = t[v] * t[v] + g.bb[k];
    L::sqrt(t);
    for (int v = 0; v < G; ++v) t[v] = -12.0 * t[v];
    L::exp(t);
    L::sqrt(t);
  };
  constexpr double LN2 = 0.69314718055994530942;
  V limit[G];
  M bounded[G], keep[G];
  for (int v = 0; v < G; ++v) t[v] = f[v] * g.r[0] / g.umean;
  terms(0);
  for (int v = 0; v < G; ++v) {
    const U biased = (L::bits(t[v]) >> 52) & 0x7ffu;
    bounded[v] = L::mask(biased != 0u) & L::mask(biased != 0x7ffu);
    limit[v] = ((1076.0 - L::to_double(biased)) * LN2 + 1.0) / 6.0; // 54 - E, E = biased - 1022
    factor[v] = 0.0 + t[v];
    keep[v] = L::mask(f[v] == f[v]) | L::mask(f[v] != f[v]); // every lane to begin with
  }
  for (std::size_t k = 1; k < g.r.size(); ++k) {
    bool some = false;
    for (int v = 0; v < G; ++v) {
      t[v] = f[v] * g.r[k] / g.umean;
      keep[v] = keep[v] & ~(L::mask(bounded[v]) & L::mask(t[v] > limit[v]));
      some = some || L::any(keep[v]);
    }
    if (!some) break;
    terms(k);
    for (int v = 0; v < G; ++v) factor[v] = L::select(keep[v], factor[v] + t[v], factor[v]);
  }
}

// G vectors of lines at a time: their powers, then their rings ring by ring.
template <int W>
void line_variances_lanes(const LineGrid& g, std::int64_t first, std::int64_t count, double* out) {
  using L = Lanes<W>;
  using V = typename L::V;
  constexpr std::int64_t BLOCK = G * W;
  for (std::int64_t i = 0; i < count; i += BLOCK) {
    V f[G], power[G], factor[G];
    L::frequencies(g, first + i, f);
    for (int v = 0; v < G; ++v) power[v] = 1.0 + 6.0 * f[v] * g.scale / g.umean;
    L::log(power); // base^(5/3) as portable::pow: e^(5/3 ln base)
    for (int v = 0; v < G; ++v) power[v] = 5.0 / 3.0 * power[v];
    L::exp(power);
    if (g.coherent) ring_sums<W>(g, f, factor);
    for (int v = 0; v < G; ++v) {
      V s = g.amplitude / power[v];
      if (g.coherent) s = s * (factor[v] / g.nrint);
      const V line = s * g.df;
      const std::int64_t at = i + v * W;
      const int n = static_cast<int>(std::clamp<std::int64_t>(count - at, 0, W));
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
  constexpr std::int64_t BLOCK = G * W;
  for (std::int64_t i = 0; i < count; i += BLOCK) {
    V f[G], x[G], c[G], v[G];
    L::frequencies(g, first + i, f);
    for (int u = 0; u < G; ++u) {
      v[u] = L::splat(0.0);
      const std::int64_t at = i + u * W;
      const int n = static_cast<int>(std::clamp<std::int64_t>(count - at, 0, W));
      for (int j = 0; j < n; ++j) v[u][j] = lines[at + j];
      x[u] = TWO_PI * f[u] * record;
      c[u] = x[u];
    }
    L::cos(c);
    for (int u = 0; u < G; ++u) {
      const V share = 2.0 * v[u] * (1.0 - c[u]) / (x[u] * x[u]);
      const V t = L::select(L::mask(x[u] < 1e-4), v[u], share);
      const std::int64_t at = i + u * W;
      const int n = static_cast<int>(std::clamp<std::int64_t>(count - at, 0, W));
      for (int j = 0; j < n; ++j) terms[at + j] = t[j];
    }
  }
}

} // namespace keldranor::standin::summary_lanes
