// After the passes, element t = d1 (n / f1) + d2 (n / (f1 f2)) + ... + dm of a line holds the
// transform value of index d1 + d2 f1 + ... + dm f1 ... f(m-1). Because the square factors stand
// mirrored at both ends of the list, exchanging each leading square digit with its mirror
// puts the outer digits right; what is left is a reversal of the square-free middle digits,
// which moves whole blocks of values along the cycles of that reversal.
#include "fft/fft_permute.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "fft/fft_kernels.hpp"
#include "fft/fft_work.hpp"

namespace keldranor {

namespace {
using fft_detail::Complex;

// Counts x = e1 + e2 R1 + e3 R1 R2 + ... upwards, e1 fastest, and gives the value of the
// reversed digits e1 W1 + e2 W2 + ... with Wk = M / (R1 ... Rk), M the product of the radices.
class DigitReversal {
public:
  DigitReversal(const std::int32_t* radix, const std::int32_t* weight, std::int32_t count)
      : radix_(radix), weight_(weight), count_(count) {}
  std::int64_t value() const { return value_; }
  void next() {
    for (std::int32_t k = 0; k < count_; ++k) {
      value_ += weight_[k];
      if (++digit_[k] < radix_[k]) return;
      digit_[k] = 0;
      value_ -= static_cast<std::int64_t>(radix_[k]) * weight_[k];
    }
  }

private:
  const std::int32_t* radix_;
  const std::int32_t* weight_;
  std::int32_t count_;
  std::int32_t digit_[32]{};
  std::int64_t value_ = 0;
};

// Weights M / (R1 ... Rk) of the reversed digits.
void reversed_weights(const std::int32_t* radix, std::int32_t count, std::int32_t* weight) {
  std::int64_t w = 1;
  for (std::int32_t k = 0; k < count; ++k) w *= radix[k];
  for (std::int32_t k = 0; k < count; ++k) {
    w /= radix[k];
    weight[k] = static_cast<std::int32_t>(w);
  }
}

// The layout of the dimension as the two stages see it: lines of n = B P B' elements, B the
// product of the leading square factors (and of their mirrors), P that of the square-free middle.
struct PermuteLayout {
  std::int64_t ntotal; // values in the array
  std::int64_t nspan;  // n times the extents of the faster dimensions
  std::int64_t jc;     // values between consecutive elements of a line
  std::int64_t B;      // product of the square factors f1 .. fq
  std::int64_t P;      // product of the square-free factors
};

// Exchanges two elements of jc values each; Single: jc = 1.
template <bool Single, class Values>
inline void swap_elements(const Values& x, std::int64_t v1, std::int64_t v2, std::int64_t jc) {
  const std::int64_t run = Single ? 1 : jc;
  for (std::int64_t i = 0; i < run; ++i) {
    const Complex a = fft_detail::load(x, v1 + i), b = fft_detail::load(x, v2 + i);
    fft_detail::store(x, v1 + i, b);
    fft_detail::store(x, v2 + i, a);
  }
}

// The exchange of two tiles of one contiguous line (x0, y0, nx and ny even) in blocks of two
// by two values: element (a, b) of the first tile, at first + rows_x[a] + y0 + b, and element
// (b, a) of the second, at first + rows_y[b] + x0 + a, trade places; two values side by side
// are moved as one vector of their bits. On a diagonal tile (x0 = y0) only the elements above
// its diagonal move.
inline void swap_tiles_in_twos(float* d, std::int64_t first, const std::int64_t* rows_x,
                               const std::int64_t* rows_y, std::int64_t x0, std::int64_t y0,
                               std::int64_t nx, std::int64_t ny) {
  using Two = std::int64_t __attribute__((vector_size(16)));
  const auto at = [d, first](std::int64_t v) { return d + 2 * (first + v); };
  for (std::int64_t a = 0; a < nx; a += 2) {
    for (std::int64_t b = (y0 == x0 ? a : 0); b < ny; b += 2) {
      if (y0 == x0 && b == a) { // a block on the diagonal: (a, a + 1) and (a + 1, a) trade
        float* u = at(rows_x[a] + y0 + a + 1);
        float* v = at(rows_x[a + 1] + y0 + a);
        std::swap(u[0], v[0]);
        std::swap(u[1], v[1]);
        continue;
      }
      float* xa0 = at(rows_x[a] + y0 + b);
      float* xa1 = at(rows_x[a + 1] + y0 + b);
      float* yb0 = at(rows_y[b] + x0 + a);
      float* yb1 = at(rows_y[b + 1] + x0 + a);
      Two p0, p1, q0, q1;
      std::memcpy(&p0, xa0, sizeof p0);
      std::memcpy(&p1, xa1, sizeof p1);
      std::memcpy(&q0, yb0, sizeof q0);
      std::memcpy(&q1, yb1, sizeof q1);
      const Two x_first = __builtin_shufflevector(q0, q1, 0, 2);
      const Two x_second = __builtin_shufflevector(q0, q1, 1, 3);
      const Two y_first = __builtin_shufflevector(p0, p1, 0, 2);
      const Two y_second = __builtin_shufflevector(p0, p1, 1, 3);
      std::memcpy(xa0, &x_first, sizeof x_first);
      std::memcpy(xa1, &x_second, sizeof x_second);
      std::memcpy(yb0, &y_first, sizeof y_first);
      std::memcpy(yb1, &y_second, sizeof y_second);
    }
  }
}

// Stage 1. Within one line, write an element as (A, u, T): A the leading square digits, u the
// square-free middle, T the trailing square digits, element = A B P + u B + T with B the
// product of the square factors f1 .. fq and P that of the middle. Exchanging every leading
// digit with its mirror sends (rho(y), u, x) to (rho(x), u, y), rho reversing the square
// digits: a transpose of the B x B matrix whose row y is stored at row rho(y). It is done in
// tiles so that each cache line of a row is used whole; an element is a run of jc values.
// square: the q square factors; weight: the weights of their reversed digits.
template <bool Single, class Values>
void exchange_square_digits(const Values& x, const PermuteLayout& layout,
                            const std::int32_t* square, std::int32_t q,
                            const std::int32_t* weight) {
  const std::int64_t ntotal = layout.ntotal, nspan = layout.nspan, jc = layout.jc;
  const std::int64_t B = layout.B, P = layout.P;
  constexpr std::int64_t TILE = 8;         // one cache line of contiguous values per row and tile
  const std::int64_t row = jc * B * P;     // values per step of the leading digits
  std::int64_t rows_x[TILE], rows_y[TILE]; // first value of each row of the two tiles
  DigitReversal rho_x(square, weight, q);
  for (std::int64_t x0 = 0; x0 < B; x0 += TILE) {
    const std::int64_t nx = std::min(TILE, B - x0);
    DigitReversal rho_y = rho_x;
    for (std::int64_t a = 0; a < nx; ++a, rho_x.next()) rows_x[a] = rho_x.value() * row;
    for (std::int64_t y0 = x0; y0 < B; y0 += TILE) {
      const std::int64_t ny = std::min(TILE, B - y0);
      for (std::int64_t b = 0; b < ny; ++b, rho_y.next()) rows_y[b] = rho_y.value() * row;
      // The same pair of tiles for every middle index u of every group of lines.
      for (std::int64_t o = 0; o < ntotal; o += nspan) {
        for (std::int64_t u = 0; u < P; ++u) {
          const std::int64_t first = o + jc * u * B;
          if constexpr (Single && std::is_same_v<Values, fft_detail::ContiguousValues>) {
            if (B % 2 == 0) {
              swap_tiles_in_twos(x.d, first, rows_x, rows_y, x0, y0, nx, ny);
              continue;
            }
          }
          for (std::int64_t a = 0; a < nx; ++a) {
            // On a diagonal tile only the pairs above the diagonal; y = x stays.
            const std::int64_t column_x = first + jc * (x0 + a);
            for (std::int64_t b = (y0 == x0 ? a + 1 : 0); b < ny; ++b) {
              swap_elements<Single>(x, first + rows_x[a] + jc * (y0 + b), rows_y[b] + column_x, jc);
            }
          }
        }
      }
    }
  }
}

// Stage 2 when every block is one value (one line, no square factors): each cycle of source
// (marked) rotated by one step in every region of P values, value by value.
template <class Values>
void rotate_value_cycles(const Values& x, std::int64_t ntotal, std::int64_t P,
                         const std::int32_t* source) {
  for (std::int64_t first = ntotal - P; first >= 0; first -= P) {
    for (auto leader = static_cast<std::int32_t>(P - 1); leader >= 1; --leader) {
      std::int32_t from = source[leader - 1];
      if (from < 0) continue;
      const Complex saved = fft_detail::load(x, first + leader);
      std::int64_t k = leader;
      while (from != leader) {
        fft_detail::store(x, first + k, fft_detail::load(x, first + from));
        k = from;
        from = -source[from - 1];
      }
      fft_detail::store(x, first + k, saved);
    }
  }
}

// Stage 2 for a single line without square factors, every block one value: each cycle of the
// unmarked source found and rotated in one walk, from its lowest index (then its leader) on,
// marking its members as it goes.
template <class Values>
void follow_value_cycles(const Values& x, std::int64_t P, std::int32_t* source) {
  for (std::int32_t leader = 1; leader < P; ++leader) {
    std::int32_t from = source[leader - 1];
    if (from < 0) continue; // a member of a cycle done
    source[leader - 1] = -from;
    if (from == leader) continue;
    const Complex saved = fft_detail::load(x, leader);
    std::int32_t k = leader;
    while (from != leader) {
      fft_detail::store(x, k, fft_detail::load(x, from));
      k = from;
      from = source[k - 1];
      source[k - 1] = -from;
    }
    fft_detail::store(x, k, saved);
  }
}

// Stage 2. Each region of jc B P values holds P blocks of jc B values; the block with middle
// index u = e1 (P / g1) + e2 (P / (g1 g2)) + ... belongs at e1 + e2 g1 + ... . source[k - 1]
// (k = 1 .. P - 1) receives the middle index of the block that belongs at k; its cycles are
// marked once (leaders stay positive, every other member and every fixed point is negated)
// and then rotated by one step in every region, in chunks of at most maxfactor values.
// middle: the s square-free factors.
template <class Values>
void rotate_square_free_cycles(const Values& x, const PermuteLayout& layout,
                               const std::int32_t* middle, std::int32_t s, std::int32_t* source,
                               Complex* buffer, std::int64_t maxfactor) {
  const std::int64_t ntotal = layout.ntotal, jc = layout.jc, B = layout.B, P = layout.P;
  std::int32_t weight[32];
  reversed_weights(middle, s, weight);
  // The counter k = e1 + g1 (e2 + g2 (e3 + ...)) a run of g1 at a time: within a run only e1
  // moves, adding weight[0] to the reversed value; between runs the later digits count on.
  std::int32_t digit[32] = {};
  std::int64_t later = 0; // e2 weight[1] + e3 weight[2] + ...
  for (std::int64_t run = 0; run < P; run += middle[0]) {
    for (std::int64_t e1 = run == 0 ? 1 : 0; e1 < middle[0]; ++e1) {
      source[run + e1 - 1] = static_cast<std::int32_t>(later + e1 * weight[0]);
    }
    for (std::int32_t k = 1; k < s; ++k) {
      later += weight[k];
      if (++digit[k] < middle[k]) break;
      digit[k] = 0;
      later -= static_cast<std::int64_t>(middle[k]) * weight[k];
    }
  }
  const auto entry = [source](std::int32_t k) -> std::int32_t& { return source[k - 1]; };
  const std::int64_t block = jc * B;
  const std::int64_t region = block * P;
  if (block == 1 && ntotal == P) {
    follow_value_cycles(x, P, source);
    return;
  }

  for (std::int32_t j = 1; j < P; ++j) {
    if (entry(j) < 0) continue; // already in a cycle
    std::int32_t k = entry(j);
    if (k == j) {
      entry(j) = -j;
      continue;
    }
    while (k != j) {
      const std::int32_t next = entry(k);
      entry(k) = -next;
      k = next;
    }
  }

  if (block == 1) {
    rotate_value_cycles(x, ntotal, P, source);
    return;
  }
  for (std::int64_t r = ntotal / region - 1; r >= 0; --r) {
    const std::int64_t first = r * region;
    const auto at = [&](std::int64_t index, std::int64_t offset) {
      return first + index * block + offset;
    };
    for (std::int32_t leader = static_cast<std::int32_t>(P - 1); leader >= 1; --leader) {
      if (entry(leader) < 0) continue;
      for (std::int64_t end = block; end > 0; end -= maxfactor) {
        const std::int64_t len = std::min(maxfactor, end), offset = end - len;
        for (std::int64_t i = 0; i < len; ++i)
          buffer[i] = fft_detail::load(x, at(leader, offset + i));
        std::int32_t k = leader;
        for (std::int32_t from = entry(leader); from != leader; from = -entry(from)) {
          for (std::int64_t i = 0; i < len; ++i) {
            fft_detail::store(x, at(k, offset + i), fft_detail::load(x, at(from, offset + i)));
          }
          k = from;
        }
        for (std::int64_t i = 0; i < len; ++i) fft_detail::store(x, at(k, offset + i), buffer[i]);
      }
    }
  }
}

// Stage 2 for a single line (jc = 1) without square factors whose middle is the two digits 2
// and g: the value of middle index e1 g + e2 belongs at e1 + 2 e2, an interleaving of the two
// halves of the line. The second half goes into the buffer (g <= maxfactor values), and the
// halves are interleaved from the top down, where every position written is above every one
// still to be read: each value moves once, in order, instead of along the long cycles of the
// general rotation. (With square factors or several lines the blocks would exceed the buffer.)
template <class Values>
void interleave_halves(const Values& x, std::int64_t ntotal, std::int64_t g, Complex* buffer) {
  for (std::int64_t first = 0; first < ntotal; first += 2 * g) {
    for (std::int64_t i = 0; i < g; ++i) buffer[i] = fft_detail::load(x, first + g + i);
    for (std::int64_t e = g - 1; e >= 0; --e) {
      fft_detail::store(x, first + 2 * e + 1, buffer[e]);
      fft_detail::store(x, first + 2 * e, fft_detail::load(x, first + e));
    }
  }
}
} // namespace

void FFT_PERMUTE(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                 std::span<std::int32_t> factors, std::int32_t q, std::int32_t maxfactor) {
  FftState& st = FFT_STATE;
  const auto m = static_cast<std::int32_t>(factors.size());
  const std::int32_t s = m - 2 * q; // square-free factors
  std::int64_t P = 1, B = 1;
  for (std::int32_t i = q; i < q + s; ++i) P *= factors[i];
  for (std::int32_t i = 0; i < q; ++i) B *= factors[i];

  FftWork<Complex> block_buffer(static_cast<std::size_t>(maxfactor), st.FFT_STATUS);
  if (st.FFT_STATUS != 0) return;
  FftWork<std::int32_t> span_table(static_cast<std::size_t>(std::max<std::int64_t>(m + 1, P - 1)),
                                   st.FFT_STATUS);
  if (st.FFT_STATUS != 0) return;

  const std::int64_t jc = nspan / n;
  const PermuteLayout layout{ntotal, nspan, jc, B, P};
  fft_detail::with_values(data, [&](auto x) {
    if (q > 0) {
      reversed_weights(factors.data(), q, span_table.get());
      if (jc == 1) {
        exchange_square_digits<true>(x, layout, factors.data(), q, span_table.get());
      } else {
        exchange_square_digits<false>(x, layout, factors.data(), q, span_table.get());
      }
    }
    if (s == 2 && q == 0 && jc == 1 && factors[0] == 2 && factors[1] <= maxfactor) {
      interleave_halves(x, ntotal, factors[1], block_buffer.get());
    } else if (s >= 2) {
      rotate_square_free_cycles(x, layout, factors.data() + q, s, span_table.get(),
                                block_buffer.get(), maxfactor);
    }
  });

  span_table.release();
  block_buffer.release();
}

} // namespace keldranor
