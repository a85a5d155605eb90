// The vector kernels with two complex values per vector, compiled for the baseline (SSE2 on
// x86), for the passes' baseline form.
#include "fft/fft_lanes.hpp"

namespace keldranor::fft_detail {

// Each explicit instantiation emits the two-value kernel's code in this translation unit, so a
// caller that sees only a declaration can link to it. Radix 2 takes the step and builds its own
// recurrence at index 1, after handling index 0 apart.
template void radix2_lanes<2>(float*, const PassGeometry&, RotationStep);
template void radix3_lanes<2>(float*, const PassGeometry&, RotationRecurrence, float);
// Direction is a template argument here because it decides which of outputs 1 and 3 gets km + ij.
template void radix4_lanes<2, false>(float*, const PassGeometry&, RotationRecurrence);
template void radix4_lanes<2, true>(float*, const PassGeometry&, RotationRecurrence);
template void radix5_lanes<2>(float*, const PassGeometry&, RotationRecurrence, const Constants5&);
// One instantiation covers both directions, since the plan's inverse flag is tested at run time.
template void tail_lanes<2>(float*, std::int64_t, TailTables&);
// P fixes the array sizes at compile time; for P = 7, H = 3, so cos_u and sin_u must each hold H *
// H = 9 entries.
template void odd_lanes<2, 7>(float*, const PassGeometry&, RotationRecurrence, const float*,
                              const float*);
template void odd_lanes<2, 11>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<2, 13>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<2, 17>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<2, 19>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<2, 23>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
template void odd_lanes<2, 29>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);
// Here H = 15: outputs accumulate from j = 1, 5, 9 and 13, the last batch holding three, from
// tables of 225 entries.
template void odd_lanes<2, 31>(float*, const PassGeometry&, RotationRecurrence, const float*,
                               const float*);

} // namespace keldranor::fft_detail
