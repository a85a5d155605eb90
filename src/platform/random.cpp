#include "platform/random.hpp"

#include <random>

namespace keldranor {

namespace {
std::mt19937 generator; // one stream per process, reseeded by every wind synthesis
} // namespace

// The seed fills the whole 624-word state of the twister.
std::int32_t random_seed_size() { return static_cast<std::int32_t>(std::mt19937::state_size); }

void random_seed(const std::int32_t* seed, std::int32_t n) {
  // seed_seq takes each element modulo 2^32 and spreads every bit of the array over the state.
  std::seed_seq sequence(seed, seed + (n > 0 ? n : 0));
  generator.seed(sequence);
}

float random_uniform() {
  // The top 24 bits give every float of the form m * 2^-24, m = 0 .. 2^24 - 1, equally often.
  return static_cast<float>(generator() >> 8) * 0x1p-24f;
}

} // namespace keldranor
