#pragma once

#include <cstdint>
#include <span>

#include "fft/fft_types.hpp"

namespace keldranor {

// One radix pass per entry of the factor list (m = factors.size()) over every line of the
// dimension (ntotal, n, nspan), leaving each line's transform, unscaled, in digit-reversed
// order. Only the lowest bit of `inverse` counts: set gives the exponent sign plus. Sets
// MAXFACTOR; FFT_STATUS receives the outcome of the work-storage requests and releases, and
// on a refused request the data are left untouched.
void FFT_PASSES(FftData data, std::int32_t ntotal, std::int32_t n, std::int32_t nspan,
                std::span<const std::int32_t> factors, std::int32_t inverse);

namespace testing {
// Makes the chirp-z pass take every prime factor from p up (p >= 7); 0 restores the measured
// threshold. Lets the tests run the chirp-z pass at short lengths against the direct sum, and
// the benchmarks compare it with the general odd kernel.
void fft_chirp_from(std::int32_t p);

// Makes the general odd kernel transform one group at a time, as it does on strided data (the
// outputs of a short prime side by side, the groups of a longer one one after another), instead
// of several groups side by side (false restores that): the same bits, which the tests compare.
void fft_odd_groups_one_by_one(bool on);

// Which compiled form of the passes runs: the baseline (SSE2 on x86), the AVX2 twins, or the
// one the processor supports (automatic, the default). Both give the same bits; this lets the
// tests and benchmarks run each. Forcing the wide path on a processor without AVX2 faults.
enum class FftPath { automatic, baseline, wide };
void fft_force_path(FftPath path);
// Whether this processor and build can run the wide path.
bool fft_wide_path_available();
} // namespace testing

} // namespace keldranor
