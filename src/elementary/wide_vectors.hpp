// The one target macro and the one processor check of every vector path. A loop that has a
// vector path exists twice: compiled for the baseline (SSE2 on x86) and, as its wide twin,
// marked KELDRANOR_WIDE, compiled for AVX2 with what it calls inlined into it, vectors twice as
// wide. Neither may fuse a multiply and an add (no FMA target, no contraction) nor reorder the
// operations, so every lane does the same rounded operations in the same order and both give
// the same bits. The twin runs where processor_has_avx2() says so (a test may force either).
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define KELDRANOR_WIDE_VECTORS 1
// Without inlining: a sanitizer build instruments every inlined call, and a flattened twin then
// takes the compiler many minutes; the calls keep the same operations and the same bits.
#define KELDRANOR_WIDE_CALLING __attribute__((target("avx2")))
#define KELDRANOR_WIDE __attribute__((target("avx2"), flatten))
#else
#define KELDRANOR_WIDE_VECTORS 0
#define KELDRANOR_WIDE_CALLING
#define KELDRANOR_WIDE
#endif

namespace keldranor::wide_vectors {

// Whether the processor and the operating system run AVX2; asked once, as the processor does
// not change while the library is loaded.
inline bool processor_has_avx2() {
#if KELDRANOR_WIDE_VECTORS
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
#else
  return false;
#endif
}

} // namespace keldranor::wide_vectors
