// The seeded uniform generator used for the random phases of a generated wind series.
//
// The sequence of std::mt19937 seeded through std::seed_seq over the whole seed array (a copy
// of the twister that draws a block at a time), which gives the same sequence on every platform
// and a sound state for any seed, 0 included. Each draw is
// (32-bit output >> 8) * 2^-24, a single-precision number in [0, 1) that can never be 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keldranor {

// Number of 32-bit elements the generator's seed holds.
std::int32_t random_seed_size();

// Seeds the generator from `seed`[0..n-1].
void random_seed(const std::int32_t* seed, std::int32_t n);

// Draws one number uniformly distributed in [0, 1).
float random_uniform();

// Draws n numbers into out[0..n-1]: the same numbers as n calls of random_uniform.
void random_uniform_many(float* out, std::size_t n);

} // namespace keldranor
