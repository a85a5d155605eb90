// The host's view of the library: the one exported routine, 25 arguments, each an address.
// Positions 1, 3, 7 to 10, 12 to 14 and 16 to 19 are never read.
#pragma once

#include <cstdint>

extern "C" {
using gfexfo_fn = void(void* unused1, float* RWORK, void* unused3, std::int32_t* IWORK,
                       std::int32_t* ICALL, float* RCALL, void* unused7, void* unused8,
                       void* unused9, void* unused10, float* HUBPOS, void* unused12,
                       void* unused13, void* unused14, std::int32_t* ICOORD, void* unused16,
                       void* unused17, void* unused18, void* unused19, char* FILNAM,
                       float* BODYMOT, float* TRANSF, float* VELLOC, float* FEXT,
                       std::int32_t* IERR);
}

// Entries of the host arrays that the library reads (1-based, as the host numbers them).
namespace keldranor::host_args {
inline constexpr int ICALL_MODE = 2;
inline constexpr int ICALL_IBODY = 3;
inline constexpr int ICALL_IFIRST = 6;
inline constexpr int ICALL_IREPEAT = 12;
inline constexpr int RCALL_TSIM = 1;
inline constexpr int RCALL_DTSIM = 2;
inline constexpr int RCALL_RHO = 5;
inline constexpr int IWORK_ACCEL_INDEX = 718;
inline constexpr int FILNAM_FIELD = 120;  // characters per file name
inline constexpr int FILNAM_LENGTH = 360; // three names
} // namespace keldranor::host_args
