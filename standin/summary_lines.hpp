// The summary's lines of the generated grid and the terms of the scatter of the mean, a vector
// of lines at a time: two lanes (SSE2, every x86 processor), four (AVX2) or eight (AVX-512).
// Each lane runs the operations of the one-value forms in their order (kaimal_density,
// coherence_factor and mean_scatter's term of one line), so every width gives those forms'
// bits.
#pragma once

#include "wind_targets.hpp"

#include <cstdint>
#include <vector>

namespace keldranor::standin {

// What every line of the grid f_k = FMIN + k DF needs.
struct LineGrid {
  double fmin = 0, df = 0, umean = 0;
  double scale = 0;     // 8.1 LAMBDA, the Kaimal length
  double amplitude = 0; // 4 sigma^2 scale / UMEAN
  double nrint = 0;     // the rings' count, as a double
  bool coherent = false;
  std::vector<double> r, bb; // each ring's mid-radius and (0.12 r / scale)^2
};

// The grid of a generated series' targets (its coherence rings when ICOH = 1).
LineGrid line_grid(const WindTargets& w);

namespace summary_lanes {

// out[i] = S(f_k) DF (times the coherence factor when coherent), k = first + i, i < count. A
// ring's term that cannot change its line's sum is left out, as line_variances does.
void line_variances_baseline(const LineGrid& g, std::int64_t first, std::int64_t count,
                             double* out);
void line_variances_wide(const LineGrid& g, std::int64_t first, std::int64_t count, double* out);

// terms[i] = the share of line k = first + i (lines[i] = S(f_k) DF) in the square of the mean
// over `record` seconds: lines[i] where x = 2 pi f_k record < 1e-4, else
// 2 lines[i] (1 - cos x) / x^2.
void scatter_terms_baseline(const LineGrid& g, double record, std::int64_t first,
                            std::int64_t count, const double* lines, double* terms);
void scatter_terms_wide(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                        const double* lines, double* terms);

// The same eight lanes at a time, for a processor where processor_has_avx512() holds.
void line_variances_avx512(const LineGrid& g, std::int64_t first, std::int64_t count, double* out);
void scatter_terms_avx512(const LineGrid& g, double record, std::int64_t first, std::int64_t count,
                          const double* lines, double* terms);

// Whether the processor and the operating system run AVX-512 F and DQ; asked once.
bool processor_has_avx512();

} // namespace summary_lanes

} // namespace keldranor::standin
