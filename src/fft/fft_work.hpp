// Work storage of the transform: heap arrays obtained without throwing, whose refusal becomes
// a nonzero FFT_STATUS instead of ending the host. They count their requests and releases in
// the transform's own domain of the test hooks (see platform/heap.hpp for the release rule).
#pragma once

#include "fft/fft_types.hpp"
#include "platform/heap.hpp"

namespace keldranor {

template <class T>
using FftWork = HeapArray<T, HeapDomain::transform>;

namespace testing {
// Makes the k-th work-storage request of the transform from now on fail (k = 1: the next
// one); 0 disables. Only that one request fails.
inline void fft_fail_request(int k) { heap_fail_request(k, HeapDomain::transform); }
// Makes the k-th release of transform work storage from now on report failure; 0 disables.
inline void fft_fail_release(int k) { heap_fail_release(k, HeapDomain::transform); }
} // namespace testing

} // namespace keldranor
