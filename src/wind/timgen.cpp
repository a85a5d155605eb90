// Random-phase synthesis of the fluctuating wind speed from a one-sided spectrum on the grid
// f_k = k DF (DF = 0.5/TSLEN), sampled at t_j = j TSLEN/(NT-1), j = 0..NT-1:
//   u(t_j) = sum_{k=1}^{NT-1} sqrt(2 S_k DF) cos(2 pi f_k t_j + phi_k),  phi_k uniform in [0, 2
//   pi).
// Since f_k t_j = k j / NF with NF = 2(NT-1), the sum is the real part of one inverse transform
// of length NF, of which the first NT samples are kept: a record of duration 2 TSLEN whose
// first half is the series, so the series does not repeat over the simulation.
#include "wind/timgen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <span>

#include "fft/fft_entry.hpp"
#include "platform/elementary.hpp"
#include "platform/format.hpp"
#include "platform/heap.hpp"
#include "platform/random.hpp"

namespace keldranor {

namespace {
void allocation_failed(std::int32_t& status) {
  console_free_line({" ERROR during allocation of array."});
  status = -1;
}
} // namespace

void TIMGEN(const std::int32_t& NT, const std::int32_t& ISEED, const float& DF,
            const float* SPECTRUM, float* UWIND, std::int32_t& status) {
  status = 0;
  if (NT <= 0) return;
  // The record of 2(NT-1) points must be addressable with a 32-bit length.
  if (NT - 1 > std::numeric_limits<std::int32_t>::max() / 2) return allocation_failed(status);

  // Transform length; a single sample needs a transform of length 1, which leaves its 0.
  const std::int32_t NF = NT > 1 ? 2 * (NT - 1) : 1;
  const std::size_t nphase = static_cast<std::size_t>(NT - 1);

  std::int32_t heap_status = 0;
  HeapArray<float> CWORK(2 * static_cast<std::size_t>(NF), heap_status); // re, im pairs, zero
  if (heap_status != 0) return allocation_failed(status);
  HeapArray<float> PHASE(nphase, heap_status);
  if (heap_status != 0) return allocation_failed(status);
  // The transform scales by 1/sqrt(NF); the series is scaled three times more, each factor
  // rounded to single precision on its own: by 1/r (r = sqrt(NF)) after the transform, then by
  // g = sqrt(DF NF NF) = NF sqrt(DF). Together 1/NF times NF sqrt(DF) = sqrt(DF), which turns the
  // amplitudes sqrt(2 S_k) into sqrt(2 S_k DF): each cosine then carries the variance S_k DF
  // of its frequency band. One factor sqrt(DF) would be equal in exact arithmetic but not in
  // the last bits, and every generated series would change.
  const float r = std::sqrt(static_cast<float>(NF));

  const std::int32_t nseed = random_seed_size();
  HeapArray<std::int32_t> SEED(static_cast<std::size_t>(nseed), heap_status);
  if (heap_status != 0) return allocation_failed(status);

  // Same ISEED, same phases, same series.
  for (std::int32_t i = 0; i < nseed; ++i) SEED[i] = ISEED;
  try {
    random_seed(SEED.get(), nseed);
  } catch (const std::bad_alloc&) {
    return allocation_failed(status);
  }

  // Component k (pair k+1 of SPECTRUM) goes to element k+1; element 1 and the upper half
  // of the record stay 0.
  // In chunks, in one pass over the arrays: the phases of a chunk drawn in order and turned
  // into angles 2 u pi, then the amplitudes and the cosines and sines of the chunk side by
  // side. Every phase is drawn in the order of k and each value is the same as when all are
  // drawn first and turned into angles after.
  float* c = CWORK.get();
  constexpr std::size_t CHUNK = 256;
  float amplitude[CHUNK], cosine[CHUNK], sine[CHUNK];
  for (std::size_t k0 = 1; k0 <= nphase; k0 += CHUNK) {
    const std::size_t count = std::min(CHUNK, nphase + 1 - k0);
    float* phase = PHASE.get() + (k0 - 1);
    random_uniform_many(phase, count);
    for (std::size_t i = 0; i < count; ++i) phase[i] = 2.0f * phase[i] * 3.1415927f;
    for (std::size_t i = 0; i < count; ++i) amplitude[i] = 2.0f * SPECTRUM[2 * (k0 + i) + 1];
    elementary::sqrt_many(amplitude, amplitude, count);
    elementary::sincos_many(phase, sine, cosine, count);
    for (std::size_t i = 0; i < count; ++i) {
      c[2 * (k0 + i)] = amplitude[i] * cosine[i];
      c[2 * (k0 + i) + 1] = amplitude[i] * sine[i];
    }
  }

  const std::int32_t shape[1] = {NF};
  std::int32_t fft_status = 0;
  FFT_ENTRY({reinterpret_cast<char*>(c), 8}, std::span<const std::int32_t>(shape), std::nullopt,
            std::int32_t{-1}, &fft_status);
  // A transform that could not get its work storage leaves no usable series.
  if (fft_status != 0) {
    status = -1;
    return;
  }

  // Each value of the record times 1/r, then the real parts of the first NT times g. Only
  // those real parts are ever read (the record is released here), so they alone are scaled:
  // the same two products, each rounded, in one pass instead of one over the whole record.
  const float rinv = 1.0f / r; // once, then a product per value (not a division by r)
  const float nf = static_cast<float>(NF);
  const float g = std::sqrt(DF * nf * nf); // (DF NF) NF under the root, as said above
  for (std::int32_t j = 0; j < NT; ++j) UWIND[j] = g * (c[2 * j] * rinv);

  (void)SEED.release(); // the outcome of the release does not matter to the series
}

} // namespace keldranor
