// Where our elementary functions give another float than the C library's double functions
// rounded once (what the wind synthesis used before): over every float argument of the ranges
// the synthesis uses, counts the arguments whose single-precision result changes, and for each
// of them how far the exact value (long double) lies from the halfway point between the two
// floats, in units of double. A change is sound only there: within the two evaluations' errors
// (about one unit of double each) of a rounding boundary. Also counts the arguments where
// either evaluation misses the correctly rounded float, and the largest error of our double
// kernels against long double.
//
// Ranges: exp at every float from EXP_ROUNDS_TO_ZERO to 0 (the coherence's exponents), sin
// and cos at every float in [0, 2 pi) (the phases), pow at every float base in [1, 2^24) with
// the exponent 5/3 (the spectrum's 1 + 6 f L / U). About 2.4e9 arguments; the work is split
// over threads.
//
// Usage: elementary_boundaries [THREADS]   (default 4; a few minutes of one core in all)
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/elementary.hpp"

namespace {

using namespace keldranor;

struct Tally {
  std::uint64_t arguments = 0;
  std::uint64_t changed = 0;         // our float differs from the C library's rounded double
  std::uint64_t ours_misrounded = 0; // ours is not the correctly rounded float
  std::uint64_t libc_misrounded = 0; // the C library's is not
  double widest_change = 0;          // largest distance of a change from halfway, double ulps
  double worst_kernel_ulps = 0;      // only where a change or a misrounding was examined
  void add(const Tally& o) {
    arguments += o.arguments;
    changed += o.changed;
    ours_misrounded += o.ours_misrounded;
    libc_misrounded += o.libc_misrounded;
    widest_change = std::max(widest_change, o.widest_change);
    worst_kernel_ulps = std::max(worst_kernel_ulps, o.worst_kernel_ulps);
  }
};

double double_ulp(long double v) {
  const double d = static_cast<double>(std::fabs(v));
  return std::nextafter(d, HUGE_VAL) - d;
}

// One argument whose two floats (ours, the library's) are compared; exact is long double.
void examine(Tally& t, float ours, float libc, double kernel, long double exact) {
  const float correct = static_cast<float>(exact);
  t.ours_misrounded += ours != correct;
  t.libc_misrounded += libc != correct;
  t.worst_kernel_ulps = std::max(
      t.worst_kernel_ulps,
      static_cast<double>(std::fabs(static_cast<long double>(kernel) - exact) / double_ulp(exact)));
  if (ours != libc) {
    ++t.changed;
    const long double halfway = (static_cast<long double>(ours) + libc) / 2;
    t.widest_change = std::max(t.widest_change,
                               static_cast<double>(std::fabs(exact - halfway) / double_ulp(exact)));
  }
}

constexpr std::size_t BLOCK = 4096;

// Every float whose bit pattern lies in [first, last], with the sign given, in blocks.
template <class Work>
Tally sweep(std::uint32_t first, std::uint32_t last, bool negative, unsigned threads, Work work) {
  std::atomic<std::uint64_t> next{first};
  std::mutex m;
  Tally total;
  std::vector<std::thread> pool;
  for (unsigned k = 0; k < threads; ++k) {
    pool.emplace_back([&] {
      Tally mine;
      std::vector<float> x(BLOCK);
      for (;;) {
        const std::uint64_t start = next.fetch_add(BLOCK);
        if (start > last) break;
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(BLOCK, last - start + 1));
        for (std::size_t i = 0; i < n; ++i) {
          const float v = std::bit_cast<float>(static_cast<std::uint32_t>(start + i));
          x[i] = negative ? -v : v;
        }
        work(mine, x.data(), n);
        mine.arguments += n;
      }
      std::lock_guard<std::mutex> lock(m);
      total.add(mine);
    });
  }
  for (std::thread& t : pool) t.join();
  return total;
}

void report(const char* what, const Tally& t) {
  std::printf("%-44s %12llu arguments, %6llu changed (within %.2f double ulps of halfway), "
              "misrounded: ours %llu, C library %llu; kernel error at those <= %.2f ulps\n",
              what, static_cast<unsigned long long>(t.arguments),
              static_cast<unsigned long long>(t.changed), t.widest_change,
              static_cast<unsigned long long>(t.ours_misrounded),
              static_cast<unsigned long long>(t.libc_misrounded), t.worst_kernel_ulps);
  std::fflush(stdout);
}

std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

} // namespace

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 4u;
  if (threads < 1 || threads > 64) {
    std::fprintf(stderr, "usage: elementary_boundaries [THREADS 1..64]\n");
    return 2;
  }
  namespace ek = elementary_kernels;

  // Only the arguments where the two floats differ, or where either could miss the correctly
  // rounded value (its double within 2^-40 of a halfway point), get a long double evaluation.
  const auto close_to_halfway = [](double v) {
    const float f = static_cast<float>(v);
    const float other = v > f ? std::nextafter(f, HUGE_VALF) : std::nextafter(f, -HUGE_VALF);
    const double halfway = (static_cast<double>(f) + static_cast<double>(other)) / 2;
    return std::fabs(v - halfway) <= 0x1p-40 * std::fabs(v);
  };

  Tally all;
  const Tally e = sweep(0, bits_of(-elementary::EXP_ROUNDS_TO_ZERO), true, threads,
                        [&](Tally& t, const float* x, std::size_t n) {
                          float ours[BLOCK];
                          elementary::exp_many(x, ours, n);
                          for (std::size_t i = 0; i < n; ++i) {
                            const double libc = std::exp(static_cast<double>(x[i]));
                            if (ours[i] == static_cast<float>(libc) && !close_to_halfway(libc)) {
                              continue;
                            }
                            examine(t, ours[i], static_cast<float>(libc), ek::exp_pair(x[i], 0.0),
                                    std::exp(static_cast<long double>(x[i])));
                          }
                        });
  report("exp, every float in [-103.972076, 0]", e);
  all.add(e);

  Tally s, c;
  std::mutex m;
  sweep(0, bits_of(6.2831853f) - 1, false, threads, [&](Tally&, const float* x, std::size_t n) {
    float so[BLOCK], co[BLOCK];
    Tally ts, tc;
    elementary::sincos_many(x, so, co, n);
    for (std::size_t i = 0; i < n; ++i) {
      const double ls = std::sin(static_cast<double>(x[i]));
      const double lc = std::cos(static_cast<double>(x[i]));
      const ek::SinCos k = ek::sincos_kernel(x[i]);
      if (so[i] != static_cast<float>(ls) || close_to_halfway(ls)) {
        examine(ts, so[i], static_cast<float>(ls), k.sin, std::sin(static_cast<long double>(x[i])));
      }
      if (co[i] != static_cast<float>(lc) || close_to_halfway(lc)) {
        examine(tc, co[i], static_cast<float>(lc), k.cos, std::cos(static_cast<long double>(x[i])));
      }
    }
    ts.arguments = n;
    tc.arguments = n;
    std::lock_guard<std::mutex> lock(m);
    s.add(ts);
    c.add(tc);
  });
  report("sin, every float in [0, 2 pi)", s);
  report("cos, every float in [0, 2 pi)", c);
  all.add(s);
  all.add(c);

  const float five_thirds = 5.0f / 3.0f;
  const Tally p = sweep(
      bits_of(1.0f), bits_of(0x1p24f) - 1, false, threads,
      [&](Tally& t, const float* x, std::size_t n) {
        float ours[BLOCK];
        elementary::pow_many(x, five_thirds, ours, n);
        for (std::size_t i = 0; i < n; ++i) {
          const double libc = std::pow(static_cast<double>(x[i]), static_cast<double>(five_thirds));
          if (ours[i] == static_cast<float>(libc) && !close_to_halfway(libc)) {
            continue;
          }
          examine(t, ours[i], static_cast<float>(libc), ek::pow_kernel(x[i], five_thirds),
                  std::pow(static_cast<long double>(x[i]), static_cast<long double>(five_thirds)));
        }
      });
  report("pow, every float base in [1, 2^24), exponent 5/3", p);
  all.add(p);
  report("all", all);
  return 0;
}
