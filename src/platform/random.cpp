#include "platform/random.hpp"

#include <algorithm>
#include <cstddef>
#include <random>

#include "elementary/wide_vectors.hpp"
#include "platform/elementary.hpp"

namespace keldranor {

namespace {

// The 32-bit Mersenne twister, word for word std::mt19937 (its parameters are the standard's:
// n 624, m 397, the twist matrix 0x9908b0df and the tempering masks), kept here so that a
// block of draws runs as loops over the state that the compiler vectorises: the library's own
// std::mt19937 hands out one word per call. Integer operations only, so every platform and
// every vector width gives the same words.
constexpr std::size_t N = 624, M = 397;
constexpr std::uint32_t MATRIX = 0x9908b0dfu, UPPER = 0x80000000u, LOWER = 0x7fffffffu;

struct Twister {
  std::uint32_t x[N];
  std::size_t next = N; // the next word of x to temper; N: the state needs a twist
};
Twister generator; // one stream per process, reseeded by every wind synthesis

inline std::uint32_t twisted(std::uint32_t from, std::uint32_t upper, std::uint32_t lower) {
  const std::uint32_t y = (upper & UPPER) | (lower & LOWER);
  return from ^ (y >> 1) ^ ((y & 1u) != 0 ? MATRIX : 0u);
}

// The state's next generation in place, in the standard's order: words 0..N-M-1 take word k+M
// of the old state, the others word k+M-N of the new one (M - N words back, farther than any
// vector is wide), the last word the new word 0.
inline void twist_loops(std::uint32_t* x) {
  for (std::size_t k = 0; k < N - M; ++k) x[k] = twisted(x[k + M], x[k], x[k + 1]);
  for (std::size_t k = N - M; k < N - 1; ++k) x[k] = twisted(x[k + M - N], x[k], x[k + 1]);
  x[N - 1] = twisted(x[M - 1], x[N - 1], x[0]);
}

// Draws from tempered words: (word >> 8) * 2^-24, every float m * 2^-24 with m = 0 .. 2^24 - 1
// equally often.
inline void draw_loop(const std::uint32_t* x, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t y = x[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    out[i] = static_cast<float>(y >> 8) * 0x1p-24f;
  }
}

KELDRANOR_WIDE void twist_loops_wide(std::uint32_t* x) { twist_loops(x); }
KELDRANOR_WIDE void draw_loop_wide(const std::uint32_t* x, float* out, std::size_t count) {
  draw_loop(x, out, count);
}

void twist(std::uint32_t* x) {
  if (elementary::wide_vectors()) { // as the array functions choose, tests included
    twist_loops_wide(x);
  } else {
    twist_loops(x);
  }
}

void draw(const std::uint32_t* x, float* out, std::size_t count) {
  if (elementary::wide_vectors()) { // as the array functions choose, tests included
    draw_loop_wide(x, out, count);
  } else {
    draw_loop(x, out, count);
  }
}

} // namespace

// The seed fills the whole 624-word state of the twister.
std::int32_t random_seed_size() { return static_cast<std::int32_t>(N); }

void random_seed(const std::int32_t* seed, std::int32_t n) {
  // seed_seq takes each element modulo 2^32 and spreads every bit of the array over the state;
  // a state of zeros but for the lower bits of word 0 (which the twist ignores) is made
  // non-zero as std::mt19937 makes it.
  std::seed_seq sequence(seed, seed + (n > 0 ? n : 0));
  sequence.generate(generator.x, generator.x + N);
  bool zero = (generator.x[0] & UPPER) == 0;
  for (std::size_t i = 1; i < N && zero; ++i) zero = generator.x[i] == 0;
  if (zero) generator.x[0] = UPPER;
  generator.next = N;
}

void random_uniform_many(float* out, std::size_t n) {
  while (n > 0) {
    if (generator.next == N) {
      twist(generator.x);
      generator.next = 0;
    }
    const std::size_t count = std::min(n, N - generator.next);
    draw(generator.x + generator.next, out, count);
    generator.next += count;
    out += count;
    n -= count;
  }
}

float random_uniform() {
  float u = 0.0f;
  random_uniform_many(&u, 1);
  return u;
}

} // namespace keldranor
