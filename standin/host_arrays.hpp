// The host's argument arrays, laid out as the library reads them.
//
// Only the entries the library reads carry data; every other entry holds NaN (reals) or
// INT32_MIN (integers), so a library that read one would show it at once in its loads.
#pragma once

#include "body_motion.hpp"
#include "case_file.hpp"

#include "keldranor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace keldranor::standin {

// Entry of RWORK (1-based) at which body 1's acceleration block begins; IWORK(718) holds it.
inline constexpr std::int32_t ACCEL_BLOCK_START = 101;

struct HostArrays {
  std::vector<float> rwork;
  std::vector<std::int32_t> iwork;
  std::vector<std::int32_t> icall;
  std::vector<float> rcall;
  float hubpos[3];
  std::int32_t icoord;
  std::string filnam;         // 360 characters, three blank-padded names of 120
  std::vector<float> bodymot; // 12 per body
  std::vector<float> transf;  // 9 per body
  std::vector<float> velloc;  // 6 per body
  float fext[9];
  std::int32_t ierr;
  std::vector<float> unread; // what the positions the library never reads point at
};

// Sets up the arrays for `settings`: every body at rest with the identity matrix, the three file
// names in FILNAM. Returns false when a name does not fit its 120-character field.
bool host_arrays_init(HostArrays& h, const CaseSettings& settings, const std::string& wind_name,
                      const std::string& turbine_name, const std::string& result_name);

// Puts time, step flags and the turbine body's state into the arrays, and clears IERR.
void host_arrays_set_step(HostArrays& h, const CaseSettings& settings, double tsim,
                          const BodyState& state, std::int32_t ifirst, std::int32_t irepeat);

// One call of the library's entry routine with the 25 arguments in the host's order.
void host_call(gfexfo_fn* gfexfo, HostArrays& h);

} // namespace keldranor::standin
