/*
 * Checks the random number stream against a reference built from the standard library. One helper
 * computes the expected draws with its own twister, while the other seeds the generator under test
 * and reads it one draw at a time. The tests compare the two for equality, bit patterns included
 * in effect, since no tolerance is given. The generator is reached through free functions without
 * a handle, so a test seeds it before drawing.
 */
#include "platform/random.hpp"

#include "platform/elementary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace keldranor {
namespace {

using elementary::testing::ElementaryPath;

// The documented stream: std::mt19937 through std::seed_seq over the seed array, each draw
// (output >> 8) * 2^-24.
std::vector<float> documented_draws(const std::vector<std::int32_t>& seed, int count) {
  // Negative seed elements wrap modulo 2^32 here: -7 becomes 4294967289.
  std::vector<std::uint32_t> words(seed.begin(), seed.end());
  std::seed_seq sequence(words.begin(), words.end());
  std::mt19937 twister(sequence);
  std::vector<float> draws(count);
  // The shift leaves 24 bits, which a float holds exactly, so neither the conversion nor the
  // scaling rounds. The largest output gives 16777215 * 2^-24, still below 1.
  for (float& u : draws) u = static_cast<float>(twister() >> 8) * 0x1p-24f;
  return draws;
}

std::vector<float> our_draws(const std::vector<std::int32_t>& seed, int count) {
  random_seed(seed.data(), static_cast<std::int32_t>(seed.size()));
  std::vector<float> draws(count);
  for (float& u : draws) u = random_uniform();
  return draws;
}

TEST(Random, SeedHoldsTheWholeTwisterState) { EXPECT_EQ(random_seed_size(), 624); }

TEST(Random, StreamIsTheDocumentedOneForSeveralSeedArrays) {
  const std::int32_t n = random_seed_size();
  std::vector<std::int32_t> ramp(n);
  // Runs from -7 to 622993 for 624 elements, so both signs and unequal words are covered.
  for (std::int32_t i = 0; i < n; ++i) ramp[i] = 1000 * i - 7;
  const std::vector<std::vector<std::int32_t>> seeds = {std::vector<std::int32_t>(n, 0),
                                                        std::vector<std::int32_t>(n, 1),
                                                        std::vector<std::int32_t>(n, 2147483647),
                                                        ramp,
                                                        {42}};
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    EXPECT_EQ(our_draws(seeds[s], 5000), documented_draws(seeds[s], 5000)) << "seed array " << s;
  }
}

// Blocks of draws are the same stream as single draws, whatever their lengths and wherever
// they begin: within the state, across its end (624 words) and over several of its twists,
// one draw at a time in between; on each compiled path of the vector loops.
TEST(Random, BlocksOfDrawsAreTheSameStream) {
  const std::vector<std::int32_t> seed(random_seed_size(), 20090915);
  const std::vector<float> expected = documented_draws(seed, 5000);
  std::vector<ElementaryPath> paths = {ElementaryPath::baseline};
  if (elementary::testing::elementary_wide_path_available()) paths.push_back(ElementaryPath::wide);
  for (const ElementaryPath path : paths) {
    elementary::testing::elementary_force_path(path);
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{256},
                                    std::size_t{623}, std::size_t{624}, std::size_t{1500}}) {
      // Reseeding for each block length puts the first draw back at expected[0].
      random_seed(seed.data(), static_cast<std::int32_t>(seed.size()));
      std::vector<float> draws;
      // Each pass takes block + 1 draws. With 623 the blocks keep starting on multiples of 624;
      // with 624 the start moves on by one each pass.
      while (draws.size() + block + 1 <= expected.size()) {
        const std::size_t at = draws.size();
        draws.resize(at + block);
        // The pointer is taken after the resize, which may move the storage.
        random_uniform_many(draws.data() + at, block);
        draws.push_back(random_uniform());
      }
      // Whole passes can stop short of 5000: blocks of 1500 end after three, at 4503 draws.
      const std::vector<float> head(expected.begin(),
                                    expected.begin() + static_cast<std::ptrdiff_t>(draws.size()));
      EXPECT_EQ(draws, head) << "blocks of " << block;
    }
  }
  // The expectations above don't return early, so a mismatch still reaches this reset and later
  // tests don't inherit a forced path.
  elementary::testing::elementary_force_path(ElementaryPath::automatic);
}

TEST(Random, EveryElementOfTheSeedArrayCounts) {
  const std::int32_t n = random_seed_size();
  std::vector<std::int32_t> seed(n, 17);
  const std::vector<float> base = our_draws(seed, 100);
  seed[n - 1] = 18;
  EXPECT_NE(our_draws(seed, 100), base) << "changing the last element must change the stream";
}

TEST(Random, ReseedingRestartsTheStream) {
  const std::vector<std::int32_t> seed(random_seed_size(), 5);
  const std::vector<float> first = our_draws(seed, 300);
  EXPECT_EQ(our_draws(seed, 300), first);
}

TEST(Random, ZeroSeedGivesUniformDrawsOnTheTwentyFourBitGrid) {
  const int count = 200000;
  const std::vector<float> draws =
      our_draws(std::vector<std::int32_t>(random_seed_size(), 0), count);
  double sum = 0.0;
  for (const float u : draws) {
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    // Scaling by 2^24 is exact in double, so the floor comparison needs no tolerance.
    const double m = static_cast<double>(u) * 16777216.0;
    ASSERT_EQ(m, std::floor(m)) << "draw " << u << " is not a multiple of 2^-24";
    sum += u;
  }
  // The mean of n uniform draws has standard deviation 1/sqrt(12 n); allow five of them.
  const double mean_tol = 5.0 / std::sqrt(12.0 * count);
  // For 200000 draws the tolerance is about 0.0032.
  EXPECT_NEAR(sum / count, 0.5, mean_tol);
}

} // namespace
} // namespace keldranor
