// The vector kernels with two complex values per vector, compiled for the baseline (SSE2 on
// x86), for the passes' baseline form.
#include "fft/fft_lanes.hpp"

namespace keldranor::fft_detail {

template void radix2_lanes<2>(float*, const PassGeometry&, RotationStep);
template void radix3_lanes<2>(float*, const PassGeometry&, RotationRecurrence, float);
template void radix4_lanes<2, false>(float*, const PassGeometry&, RotationRecurrence);
template void radix4_lanes<2, true>(float*, const PassGeometry&, RotationRecurrence);
template void radix5_lanes<2>(float*, const PassGeometry&, RotationRecurrence, const Constants5&);
template void tail_lanes<2>(float*, std::int64_t, const TailPlan&);

} // namespace keldranor::fft_detail
