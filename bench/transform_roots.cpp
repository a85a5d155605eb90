// Where the transform's tables change when their cosines and sines come from our kernels
// instead of the C library's double functions: builds every table of every transform length up
// to 260000 both ways and counts the values whose bits differ, in double (the roots as
// evaluated) and in the single-precision tables the passes use.
//
// The arguments, every one the transform can pass:
//   rotation steps  sin(x) and sin(2x), x = sigma pi / span, for every span 2 .. 260000 (every
//                   length is the first span of its own transform), sigma = +1 and -1;
//   odd kernel      cos and sin of sigma 2 pi / p for every odd p from 7 to 96 (the factors
//                   below the chirp-z threshold), and the float tables built from them;
//   chirp           the exact angles sigma pi j / p, j < 2p, for every prime p from 7 (the
//                   tests move the threshold down to 7) to 260000, and the chirp's floats;
//   twiddles        the exact angles -2 pi k / M, k < M/4, of the chirp-z pass's own
//                   transforms, M = 16 .. 2^19, and their floats.
// A table whose roots in double all agree has the same floats, so only the others are built
// in floats.
//
// Usage: transform_roots [THREADS]   (default 4; a few seconds)
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "fft/fft_chirp_transform.hpp"
#include "fft/fft_roots.hpp"

namespace {

using namespace keldranor::fft_detail;

constexpr std::int64_t MAX_LENGTH = 260000;
constexpr float PI = 3.1415927f; // as the passes hold it

RootPair libc_root(double angle) { return {std::cos(angle), std::sin(angle)}; }

struct Count {
  std::uint64_t arguments = 0;     // angles evaluated
  std::uint64_t double_differ = 0; // of them, where the kernel's cos or sin differs in double
  std::uint64_t floats = 0;        // single-precision table values compared
  std::uint64_t float_differ = 0;  // of them, with other bits
  void add(const Count& o) {
    arguments += o.arguments;
    double_differ += o.double_differ;
    floats += o.floats;
    float_differ += o.float_differ;
  }
};

bool same(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }
bool same(float a, float b) { return a == b && std::signbit(a) == std::signbit(b); }

Count rotation_steps() {
  Count c;
  for (std::int64_t span = 2; span <= MAX_LENGTH; ++span) {
    for (const float sigma : {1.0f, -1.0f}) {
      const float x = sigma * PI / static_cast<float>(span);
      for (const float arg : {x, 2.0f * x}) {
        ++c.arguments;
        c.double_differ += !same(kernel_root(arg).sin, libc_root(arg).sin);
        ++c.floats;
        c.float_differ += !same(rotation_sin(arg), rotation_sin(arg, libc_root));
      }
    }
  }
  return c;
}

Count odd_tables() {
  Count c;
  std::vector<float> ck(97), sk(97), cl(97), sl(97);
  for (std::int32_t p = 7; p < 97; p += 2) {
    for (const float sigma : {1.0f, -1.0f}) {
      const float rad2 = 2.0f * (sigma * PI);
      const double angle = static_cast<double>(rad2) / p;
      const RootPair a = kernel_root(angle), b = libc_root(angle);
      ++c.arguments;
      c.double_differ += !same(a.cos, b.cos) || !same(a.sin, b.sin);
      build_odd_tables(p, rad2, ck.data(), sk.data());
      build_odd_tables(p, rad2, cl.data(), sl.data(), libc_root);
      for (std::int32_t j = 0; j < p; ++j) {
        c.floats += 2;
        c.float_differ += !same(ck[j], cl[j]);
        c.float_differ += !same(sk[j], sl[j]);
      }
    }
  }
  return c;
}

// The exact angles a j / d, j < count, both ways; the floats of `wanted` (j in order) when the
// roots differ anywhere.
template <class Wanted>
Count exact_angles(double a, double d, std::int64_t count, Wanted wanted) {
  Count c;
  std::vector<double> sk(ExactAngles::storage_size(count)), sl(sk.size());
  const ExactAngles ours(a, d, count, sk.data()), theirs(a, d, count, sl.data(), libc_root);
  // The tables hold about 2 sqrt(count) roots; compare every value they hold.
  const std::int64_t step = std::int64_t{1} << [&] {
    std::int32_t shift = 0;
    while ((std::int64_t{1} << (2 * shift)) < count) ++shift;
    return shift;
  }();
  const std::int64_t roots = (count + step - 1) / step + step;
  c.arguments += static_cast<std::uint64_t>(roots);
  bool any = false;
  for (std::int64_t i = 0; i < 2 * roots; i += 2) {
    const bool differ = !same(sk[i], sl[i]) || !same(sk[i + 1], sl[i + 1]);
    c.double_differ += differ;
    any = any || differ;
  }
  if (!any) return c;
  wanted([&](std::int64_t j) {
    const auto [co, so] = ours(j);
    const auto [ct, st] = theirs(j);
    c.floats += 2;
    c.float_differ += !same(static_cast<float>(co), static_cast<float>(ct));
    c.float_differ += !same(static_cast<float>(so), static_cast<float>(st));
  });
  return c;
}

Count chirp(std::int32_t p) {
  Count c;
  const std::int64_t period = 2 * static_cast<std::int64_t>(p);
  for (const double sigma : {1.0, -1.0}) {
    c.add(exact_angles(sigma * CHIRP_PI, p, period, [&](auto compare) {
      std::int64_t j = 0; // k^2 mod 2p, the angles the chirp takes
      for (std::int64_t k = 0; k < p; ++k) {
        compare(j);
        j += 2 * k + 1;
        while (j >= period) j -= period;
      }
    }));
  }
  return c;
}

Count twiddles() {
  Count c;
  for (std::int64_t m = 16; m <= (std::int64_t{1} << 19); m *= 2) {
    c.add(exact_angles(-2.0 * CHIRP_PI, static_cast<double>(m), m / 4, [&](auto compare) {
      for (std::int64_t k = 0; k < m / 4; ++k) compare(k);
    }));
  }
  return c;
}

std::vector<std::int32_t> primes_from_7() {
  std::vector<bool> composite(MAX_LENGTH + 1, false);
  std::vector<std::int32_t> primes;
  for (std::int64_t i = 2; i <= MAX_LENGTH; ++i) {
    if (composite[i]) continue;
    if (i >= 7) primes.push_back(static_cast<std::int32_t>(i));
    for (std::int64_t j = i * i; j <= MAX_LENGTH; j += i) composite[j] = true;
  }
  return primes;
}

Count chirps(int threads) {
  const std::vector<std::int32_t> primes = primes_from_7();
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  Count total;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      Count mine;
      for (std::size_t i; (i = next++) < primes.size();) mine.add(chirp(primes[i]));
      std::lock_guard<std::mutex> lock(mutex);
      total.add(mine);
    });
  }
  for (std::thread& w : workers) w.join();
  return total;
}

void report(const char* what, const Count& c) {
  std::printf("%-16s %12llu arguments, %10llu differ in double; %12llu floats, %llu differ\n", what,
              static_cast<unsigned long long>(c.arguments),
              static_cast<unsigned long long>(c.double_differ),
              static_cast<unsigned long long>(c.floats),
              static_cast<unsigned long long>(c.float_differ));
}

} // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  Count all;
  const Count parts[] = {rotation_steps(), odd_tables(), chirps(threads), twiddles()};
  const char* names[] = {"rotation steps", "odd kernel", "chirp", "twiddles"};
  for (int i = 0; i < 4; ++i) {
    report(names[i], parts[i]);
    all.add(parts[i]);
  }
  report("all", all);
  return all.float_differ == 0 ? 0 : 1;
}
