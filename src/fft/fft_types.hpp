// The types the transform's routines share: the view of the complex data, the state of the
// subsystem and the status codes it reports.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/heap.hpp"

namespace keldranor {

// Complex data: value p (1-based) is a float real part followed by a float imaginary part at
// base + (p - 1) * step bytes.
struct FftData {
  char* base;
  std::ptrdiff_t step; // bytes between consecutive values, 8 when contiguous
};

// The state the transform's routines share (static storage, zero at load).
struct FftState {
  std::int32_t FACTORS[32];
  std::int32_t NFACTOR;
  std::int32_t NSQUARE;
  std::int32_t MAXFACTOR;
  std::int32_t FFT_STATUS; // 0, or the nonzero code of a refused work-storage request
};
extern FftState FFT_STATE;

// Status codes of FFT_STATUS besides 0.
inline constexpr std::int32_t FFT_WORK_REFUSED = HEAP_REFUSED; // a request or release failed
inline constexpr std::int32_t FFT_BAD_SHAPE = 2; // shape or dimension list that cannot be addressed

} // namespace keldranor
