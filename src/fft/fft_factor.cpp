#include "fft/fft_factor.hpp"

#include "fft/fft_types.hpp"

namespace keldranor {

// The list is symmetric in its square factors so that the digit reversal left by the passes
// is mostly undone by pairwise exchanges. Each square factor s at the front stands for s*s in
// n: a 4 for every 16, an odd j for every j*j, a 2 for a remaining 4; the square-free rest
// sits in the middle, in ascending order. Worked length: 1000 holds no 16; taking out 25
// leaves 40, taking out 4 leaves 10 = 2 * 5, so the squares are 5 and 2 and
// FACTORS = 5, 2 | 2, 5 | 2, 5 (NSQUARE = 2), one pass per entry.
void FFT_FACTOR(std::int32_t n) {
  FftState& st = FFT_STATE;
  fft_detail::factor_length(n, st.FACTORS, st.NFACTOR, st.NSQUARE);
}

namespace fft_detail {

void factor_length(std::int32_t n, std::int32_t* factors, std::int32_t& nfactor,
                   std::int32_t& nsquare) {
  nfactor = 0;
  const auto append = [&](std::int32_t f) { factors[nfactor++] = f; };
  std::int32_t k = n;

  while (k % 16 == 0) {
    append(4);
    k /= 16;
  }
  // Odd squares; the square of j is formed in 64 bits so that the last test cannot overflow.
  for (std::int64_t j = 3;; j += 2) {
    const std::int64_t jj = j * j;
    while (k % jj == 0) {
      append(static_cast<std::int32_t>(j));
      k = static_cast<std::int32_t>(k / jj);
    }
    if ((j + 2) * (j + 2) > k) break;
  }

  if (k <= 4) {
    nsquare = nfactor;
    if (k != 1) append(k);
  } else {
    if (k % 4 == 0) {
      append(2);
      k /= 4;
    }
    nsquare = nfactor;
    // Trial division by 2 and the odd numbers: every prime left occurs once. Once j^2 exceeds
    // the cofactor, the cofactor is 1 or a prime, which the division would reach last: it is
    // appended at once, the same list without a division per odd number up to a long prime.
    for (std::int64_t j = 2; j <= k; j = 2 * ((j + 1) / 2) + 1) {
      if (j * j > k) {
        append(k);
        break;
      }
      if (k % j == 0) {
        append(static_cast<std::int32_t>(j));
        k = static_cast<std::int32_t>(k / j);
      }
    }
  }

  for (std::int32_t i = nsquare; i >= 1; --i) append(factors[i - 1]);
}

} // namespace fft_detail

} // namespace keldranor
