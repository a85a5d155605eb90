// Placeholder until the call cycle lands: every call fails with the host's failure code.
#include "host/gfexfo.hpp"

extern "C" __attribute__((visibility("default"))) void
gfexfo_(void*, float*, void*, std::int32_t*, std::int32_t*, float*, void*, void*, void*, void*,
        float*, void*, void*, void*, std::int32_t*, void*, void*, void*, void*, char*, float*,
        float*, float*, float* FEXT, std::int32_t* IERR) {
  for (int i = 0; i < 9; ++i) FEXT[i] = 0.0f;
  *IERR = -10;
}
