/*
 * Fills the argument arrays for the library's entry routine and makes the call. host_arrays_init
 * must come first: it sizes the arrays and puts all bodies at rest. Before a call,
 * host_arrays_set_step then overwrites the time, the flags and one body's state, and host_call
 * passes pointers into the same HostArrays, where the loads and IERR come back. Index constants
 * are 1-based, hence the "- 1" at each use.
 */
#include "host_arrays.hpp"

#include <limits>

namespace keldranor::standin {
namespace {

using namespace keldranor::host_args;

constexpr float UNREAD_REAL = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t UNREAD_INT = std::numeric_limits<std::int32_t>::min();

constexpr int ICALL_SIZE = 20;
constexpr int RCALL_SIZE = 10;
constexpr int IWORK_SIZE = 1000;

bool put_name(std::string& filnam, int field, const std::string& name) {
  if (name.size() > std::size_t(FILNAM_FIELD)) return false;
  // Replaces as many characters as the name has, so the string keeps its length and the blanks
  // behind the name remain. Field 1 starts at offset 120.
  filnam.replace(std::size_t(field * FILNAM_FIELD), name.size(), name);
  return true;
}

} // namespace

bool host_arrays_init(HostArrays& h, const CaseSettings& settings, const std::string& wind_name,
                      const std::string& turbine_name, const std::string& result_name) {
  const std::size_t n = std::size_t(settings.nbody);
  // For one body this is 100 + 6 + 10 = 116 entries: the block takes offsets 100 to 105 and the
  // last ten stay NaN.
  h.rwork.assign(std::size_t(ACCEL_BLOCK_START - 1) + 6 * n + 10, UNREAD_REAL);
  h.iwork.assign(IWORK_SIZE, UNREAD_INT);
  h.iwork[IWORK_ACCEL_INDEX - 1] = ACCEL_BLOCK_START;
  h.icall.assign(ICALL_SIZE, UNREAD_INT);
  h.icall[ICALL_MODE - 1] = settings.mode;
  h.icall[ICALL_IBODY - 1] = settings.ibody;
  h.icall[ICALL_IFIRST - 1] = 0;
  h.icall[ICALL_IREPEAT - 1] = 0;
  h.rcall.assign(RCALL_SIZE, UNREAD_REAL);
  h.rcall[RCALL_TSIM - 1] = 0.0f;
  h.rcall[RCALL_DTSIM - 1] = static_cast<float>(settings.dt);
  h.rcall[RCALL_RHO - 1] = settings.rho;
  for (int i = 0; i < 3; ++i) h.hubpos[i] = settings.hubpos[i];
  h.icoord = settings.icoord;

  h.filnam.assign(std::size_t(FILNAM_LENGTH), ' ');
  if (!put_name(h.filnam, 0, wind_name) || !put_name(h.filnam, 1, turbine_name) ||
      !put_name(h.filnam, 2, result_name)) {
    return false;
  }

  // Every body at rest: entries the library reads are zero, the matrix is the identity.
  h.bodymot.assign(12 * n, UNREAD_REAL);
  h.transf.assign(9 * n, 0.0f);
  h.velloc.assign(6 * n, UNREAD_REAL);
  for (std::size_t b = 0; b < n; ++b) {
    for (int i = 6; i < 9; ++i) h.bodymot[12 * b + i] = 0.0f;
    // Offsets 0, 4 and 8 are the diagonal of the 3 by 3 matrix.
    for (int i = 0; i < 3; ++i) h.transf[9 * b + 4 * i] = 1.0f;
    for (int i = 3; i < 6; ++i) h.velloc[6 * b + i] = 0.0f;
    for (int i = 0; i < 6; ++i) h.rwork[ACCEL_BLOCK_START - 1 + 6 * b + i] = 0.0f;
  }
  for (float& f : h.fext) f = UNREAD_REAL;
  h.ierr = 0;
  h.unread.assign(64, UNREAD_REAL);
  return true;
}

void host_arrays_set_step(HostArrays& h, const CaseSettings& settings, double tsim,
                          const BodyState& state, std::int32_t ifirst, std::int32_t irepeat) {
  // ibody counts from 1 and must lie in 1..nbody, as b indexes arrays sized for nbody bodies. The
  // other bodies keep the rest state from host_arrays_init.
  const std::size_t b = std::size_t(settings.ibody - 1);
  h.icall[ICALL_IFIRST - 1] = ifirst;
  h.icall[ICALL_IREPEAT - 1] = irepeat;
  h.rcall[RCALL_TSIM - 1] = static_cast<float>(tsim);
  for (int i = 0; i < 3; ++i) {
    h.bodymot[12 * b + 6 + i] = static_cast<float>(state.vel_global[i]);
    h.velloc[6 * b + 3 + i] = static_cast<float>(state.omega_body[i]);
  }
  for (int i = 0; i < 9; ++i) h.transf[9 * b + i] = static_cast<float>(state.transf[i]);
  // Found through IWORK, the way the library is told of it. With the block at 101, body 2 starts
  // at offset 101 - 1 + 6 = 106.
  float* accel = &h.rwork[std::size_t(h.iwork[IWORK_ACCEL_INDEX - 1] - 1) + 6 * b];
  for (int i = 0; i < 3; ++i) {
    accel[i] = static_cast<float>(state.acc_body[i]);
    accel[3 + i] = static_cast<float>(state.alpha_body[i]);
  }
  for (float& f : h.fext) f = UNREAD_REAL; // the library must write all nine
  h.ierr = 0;
}

void host_call(gfexfo_fn* gfexfo, HostArrays& h) {
  // All unread positions share this one buffer of 64 NaNs, so its contents must not be relied on
  // to tell them apart.
  void* u = h.unread.data();
  gfexfo(u, h.rwork.data(), u, h.iwork.data(), h.icall.data(), h.rcall.data(), u, u, u, u, h.hubpos,
         u, u, u, &h.icoord, u, u, u, u, h.filnam.data(), h.bodymot.data(), h.transf.data(),
         h.velloc.data(), h.fext, &h.ierr);
}

} // namespace keldranor::standin
