// Double-precision references for the wind synthesis tests: the Kaimal spectrum, the
// rotor-disc coherence factor and the random phases, written from their defining formulas.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace keldranor::test {

inline constexpr double kPi = 3.14159265358979323846;

struct KaimalCase {
  double umean;  // m/s
  double turb;   // -
  double lambda; // m
};

// S(f) = 4 sigma^2 (L/U) / (1 + 6 f L/U)^(5/3), sigma = TURB (0.75 U + 5.6), L = 8.1 LAMBDA.
inline double kaimal_density(const KaimalCase& c, double f) {
  const double L = 8.1 * c.lambda;
  const double sigma = c.turb * (0.75 * c.umean + 5.6);
  return 4.0 * sigma * sigma * (L / c.umean) / std::pow(1.0 + 6.0 * f * L / c.umean, 5.0 / 3.0);
}

// Mean over nr equal rings of sqrt(exp(-12 sqrt((f r/U)^2 + (0.12 r/Lc)^2))), r = (k + 1/2) R/nr.
inline double coherence_factor(double radius, int nr, double lambda, double umean, double f) {
  const double Lc = 8.1 * lambda;
  double sum = 0.0;
  for (int k = 0; k < nr; ++k) {
    const double r = (k + 0.5) * radius / nr;
    const double x = f * r / umean;
    const double y = 0.12 * r / Lc;
    sum += std::sqrt(std::exp(-12.0 * std::sqrt(x * x + y * y)));
  }
  return sum / nr;
}

// The phases of a series with seed ISEED, as documented: std::mt19937 seeded through
// std::seed_seq over 624 copies of ISEED, each draw (output >> 8) * 2^-24 in single precision,
// phase = (2 u) pi with pi = 3.1415927 in single precision.
inline std::vector<float> documented_phases(std::int32_t iseed, std::int32_t count) {
  const std::vector<std::uint32_t> seed(624, static_cast<std::uint32_t>(iseed));
  std::seed_seq sequence(seed.begin(), seed.end());
  std::mt19937 twister(sequence);
  std::vector<float> phase(static_cast<std::size_t>(count > 0 ? count : 0));
  for (float& p : phase) p = static_cast<float>(twister() >> 8) * 0x1p-24f;
  for (float& p : phase) p = 2.0f * p * 3.1415927f;
  return phase;
}

} // namespace keldranor::test
