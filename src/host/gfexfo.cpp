// The host's external-force routine: at every time step, the rotor thrust and the gyroscopic
// moment of the turbine on the calling body, in the body frame.
//
// The first call of a simulation (IFIRST = 1) opens the three files, reads the turbine input
// and prepares the wind series, once per process. Every call then interpolates the wind at
// the simulation time, has the rotor load model compute the six load components, hands them
// to the host and leaves one trace line on channel 99. Any failure returns IERR = -10 and a
// zero load vector.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "keldranor.h"

#include "model/records.hpp"
#include "model/table_interp.hpp"
#include "input/open_files.hpp"
#include "input/read_turbine_input.hpp"
#include "platform/channels.hpp"
#include "platform/format.hpp"
#include "rotor/notch_filter.hpp"
#include "rotor/rotor_loads.hpp"
#include "wind/read_wind_input.hpp"

namespace keldranor {
namespace {

constexpr std::int32_t HOST_FAILURE = -10;
constexpr int FEXT_LENGTH = 9;
constexpr int LOADS_LENGTH = 6;
constexpr std::ptrdiff_t BODYMOT_BLOCK = 12;
constexpr std::ptrdiff_t TRANSF_BLOCK = 9;
constexpr std::ptrdiff_t VELLOC_BLOCK = 6;
constexpr std::ptrdiff_t ACCEL_BLOCK = 6;

bool is_set(std::int32_t flag) { return flag != FLAG_FALSE; }

// Reports said once per process, however many calls share the cause.
bool HOST_VALUES_REPORTED = false;
bool MOTION_REPORTED = false;
bool BODY_NUMBER_REPORTED = false;
bool ACCEL_INDEX_REPORTED = false;
bool RETRIED_START_REPORTED = false;
bool LOADS_REPORTED = false;
bool SERIES_END_REPORTED = false;

// The reader that refused (or stopped in) the first start; its file was left where the
// reading stopped, so no later first-step call can read it again from its start.
enum class FailedStart { none, turbine_input, wind_input };
FailedStart FAILED_START = FailedStart::none;

// One host call, unpacked from the host's arrays.
struct HostCall {
  std::int32_t MODE;
  std::int32_t IBODY;
  std::int32_t IFIRST;
  std::int32_t IREPEAT;
  float TSIM;
  float DTSIM;
  float RHO;
  std::int32_t ACCEL_START; // 1-based entry of RWORK where body 1's acceleration block begins
  std::int32_t ICOORD;
};

HostCall unpack(const std::int32_t* IWORK, const std::int32_t* ICALL, const float* RCALL,
                const std::int32_t* ICOORD) {
  using namespace host_args;
  HostCall c{};
  c.MODE = ICALL[ICALL_MODE - 1];
  c.IBODY = ICALL[ICALL_IBODY - 1];
  c.IFIRST = ICALL[ICALL_IFIRST - 1];
  c.IREPEAT = ICALL[ICALL_IREPEAT - 1];
  c.TSIM = RCALL[RCALL_TSIM - 1];
  c.DTSIM = RCALL[RCALL_DTSIM - 1];
  c.RHO = RCALL[RCALL_RHO - 1];
  c.ACCEL_START = IWORK[IWORK_ACCEL_INDEX - 1];
  c.ICOORD = *ICOORD;
  return c;
}

// The only valid coordinate switch is 1; anything else is reported and the call goes on.
void warn_coordinate_switch(std::int32_t unit, std::int32_t ICOORD) {
  using namespace ff;
  write_layout(unit,
               {SL, SL, B(2), T(" *** FEIL I DLL KELDRAN ***"), SL, B(2),
                T(" Ulovlig verdi for ICOORD."), SL, B(2), T(" Denne skal alltid vaere lik 1."), SL,
                B(2), T(" Her er den :"), I(8, ICOORD)});
}

// Time, time step and air density enter every load and the running mean: one that is not a
// finite number fails the call before anything is opened, read, filtered or stored.
bool host_values_finite(const HostCall& c) {
  if (std::isfinite(c.TSIM) && std::isfinite(c.DTSIM) && std::isfinite(c.RHO)) return true;
  if (!HOST_VALUES_REPORTED) {
    HOST_VALUES_REPORTED = true;
    const std::string t = free_format_real(c.TSIM);
    const std::string dt = free_format_real(c.DTSIM);
    const std::string rho = free_format_real(c.RHO);
    console_free_line({" ERROR : Time, time step or air density from TAVO is not a finite"
                       " number; the call fails with zero loads (reported once):",
                       "TSIM =", t, "DTSIM =", dt, "RHO =", rho});
  }
  return false;
}

// A load that is not a finite number (an overflowing thrust or inertia, a diverging notch
// filter) is no load: the call fails, and the first time the console says which and when.
bool loads_finite(const float* LOADS, float TSIM) {
  for (int i = 0; i < LOADS_LENGTH; ++i) {
    if (std::isfinite(LOADS[i])) continue;
    if (!LOADS_REPORTED) {
      LOADS_REPORTED = true;
      const std::string component = "FEXT(" + std::to_string(i + 1) + ") =";
      const std::string value = free_format_real(LOADS[i]);
      const std::string t = free_format_real(TSIM);
      console_free_line({" ERROR : Rotor load is not a finite number; the call fails with"
                         " zero loads (reported once):",
                         component, value, "at TSIM =", t});
    }
    return false;
  }
  return true;
}

// The series holds samples from TIME(1) to TIME(NT); beyond them the wind speed is
// extrapolated along the end segments. Said once, on the first call outside the span.
void note_series_extrapolation(float TSIM) {
  const std::int32_t NT = WIND_SERIES.NT;
  if (SERIES_END_REPORTED || NT < 2) return;
  const float first = WIND_SERIES.TIME[0];
  const float last = WIND_SERIES.TIME[NT - 1];
  const float lo = first < last ? first : last;
  const float hi = first < last ? last : first;
  if (TSIM >= lo && TSIM <= hi) return;
  SERIES_END_REPORTED = true;
  const std::string t = free_format_real(TSIM);
  const std::string from = free_format_real(first);
  const std::string to = free_format_real(last);
  console_free_line({" WARNING : TSIM =", t, "lies outside the wind series (TIME =", from, "to", to,
                     "s): wind speed extrapolated from the end samples (reported once)."});
}

// A first-step call after a first start that failed in the turbine or wind reader: those
// files stand where the reading stopped, and reading on from there would misread them (and
// end the process on the first unreadable line). The call fails instead.
[[gnu::cold, gnu::noinline]] void report_retried_start() {
  if (RETRIED_START_REPORTED) return;
  RETRIED_START_REPORTED = true;
  const char* file =
      FAILED_START == FailedStart::turbine_input ? "turbine input file" : "wind specification file";
  console_free_line({std::string(" ERROR : The first start failed while reading the ") + file +
                     "; a new start needs a new process, so this first-step call fails with"
                     " zero loads (reported once)."});
}

// First-step work: open the files, read turbine and wind, set up the notch filter. Each
// piece runs at most once per process; a failure leaves flags and channels as they stand.
// Returns false when the call must fail.
bool initialise(const char* FILNAM, std::int32_t& IERR) {
  EntryState& s = ENTRY_STATE;
  if (!is_set(s.FILES_OPEN) && !is_set(s.INPUT_READ)) {
    OPEN_FILES(FILNAM, s.UNIT_TURBINE, s.UNIT_RESULT, s.UNIT_WIND, s.IOSTAT);
    if (s.IOSTAT > 0) return false;
    s.FILES_OPEN = FLAG_TRUE;
  }
  if (is_set(s.FILES_OPEN) && !is_set(s.INPUT_READ)) {
    if (FAILED_START != FailedStart::none) {
      report_retried_start();
      return false;
    }
    console_write_line(" Read wind turbine input data.");
    READ_TURBINE_INPUT(CONTROL_DATA, ROTOR_DATA, CT_TABLE, CP_TABLE, s.UNIT_TURBINE, s.UNIT_RESULT,
                       IERR);
    if (IERR != 0) {
      FAILED_START = FailedStart::turbine_input;
      return false;
    }
    console_write_line("- OK -");
    channel_close(s.UNIT_TURBINE);

    console_write_line(" Read/generate wind time series.");
    READ_WIND_INPUT(WIND_SERIES.NT, WIND_SERIES.TIME, WIND_SERIES.UWIND, CONTROL_DATA, ROTOR_DATA,
                    s.UNIT_WIND, s.UNIT_RESULT, IERR);
    if (IERR != 0) {
      FAILED_START = FailedStart::wind_input;
      return false;
    }
    console_write_line(" - OK -");
    channel_close(s.UNIT_WIND);
    channel_close(s.UNIT_RESULT);
    s.INPUT_READ = FLAG_TRUE;
  }
  CONTROL_DATA.NT = WIND_SERIES.NT;
  if (CONTROL_DATA.INOTCH == 1 && !is_set(s.NOTCH_READY)) {
    // Numerator damping before denominator damping.
    NOTCH_INIT(NOTCH_STATE, ROTOR_DATA.OMEGA0, ROTOR_DATA.ZETAN, ROTOR_DATA.ZETAD,
               ROTOR_DATA.DT_NOTCH);
    s.NOTCH_READY = FLAG_TRUE;
  }
  return true;
}

// The body's blocks of the host's per-body arrays.
struct BodyBlocks {
  const float* BODYMOT;
  const float* TRANSF;
  const float* VELLOC;
  const float* ACCEL;
};

// Locates body IBODY's blocks. A body number or acceleration index below 1 would address
// storage in front of the host's arrays: refused.
bool locate_body(const HostCall& c, const float* RWORK, const float* BODYMOT, const float* TRANSF,
                 const float* VELLOC, BodyBlocks& blocks) {
  if (c.IBODY < 1 || c.ACCEL_START < 1) return false;
  const std::ptrdiff_t body = static_cast<std::ptrdiff_t>(c.IBODY) - 1;
  blocks.BODYMOT = BODYMOT + BODYMOT_BLOCK * body;
  blocks.TRANSF = TRANSF + TRANSF_BLOCK * body;
  blocks.VELLOC = VELLOC + VELLOC_BLOCK * body;
  blocks.ACCEL = RWORK + (static_cast<std::ptrdiff_t>(c.ACCEL_START) - 1) + ACCEL_BLOCK * body;
  return true;
}

// The console says once for each index which one was below 1.
[[gnu::cold, gnu::noinline]] void report_block_index(const HostCall& c) {
  if (c.IBODY < 1 && !BODY_NUMBER_REPORTED) {
    BODY_NUMBER_REPORTED = true;
    const std::string value = std::to_string(c.IBODY);
    console_free_line({" ERROR : Body number from TAVO is below 1; the call fails with zero loads"
                       " (reported once): IBODY =",
                       value});
  }
  if (c.ACCEL_START < 1 && !ACCEL_INDEX_REPORTED) {
    ACCEL_INDEX_REPORTED = true;
    const std::string value = std::to_string(c.ACCEL_START);
    console_free_line({" ERROR : Acceleration index from TAVO is below 1; the call fails with"
                       " zero loads (reported once): IWORK(718) =",
                       value});
  }
}

// One run of values a call reads from a host array: `count` reals from 1-based entry
// `first` of the array `name`.
struct ReadValues {
  const char* name;
  const float* values;
  std::ptrdiff_t first;
  int count;
};

// The first value that is not a finite number, named by its entry in the host's array; said
// once per process.
[[gnu::cold, gnu::noinline]] void report_motion(const ReadValues& run, int k, const HostCall& c) {
  if (MOTION_REPORTED) return;
  MOTION_REPORTED = true;
  const std::string entry = std::string(run.name) + "(" + std::to_string(run.first + k) + ") =";
  const std::string value = free_format_real(run.values[k]);
  const std::string body = std::to_string(c.IBODY);
  const std::string t = free_format_real(c.TSIM);
  console_free_line({" ERROR : Hub position or body motion from TAVO is not a finite number;"
                     " the call fails with zero loads (reported once):",
                     entry, value, "for IBODY =", body, "at TSIM =", t});
}

// The hub position and the body's blocks enter the rotor frame, the notch filter, the running
// mean and the trace line. A value that is not a finite number fails the call before anything
// is opened, filtered or stored, so the next call goes on as if this one had never come.
bool motion_finite(const HostCall& c, const float* HUBPOS, const BodyBlocks& b) {
  const std::ptrdiff_t body = static_cast<std::ptrdiff_t>(c.IBODY) - 1;
  const ReadValues runs[] = {
      {"HUBPOS", HUBPOS, 1, 3},
      {"BODYMOT", b.BODYMOT + 6, BODYMOT_BLOCK * body + 7, 3}, // translational velocity
      {"TRANSF", b.TRANSF, TRANSF_BLOCK * body + 1, 9},
      {"VELLOC", b.VELLOC + 3, VELLOC_BLOCK * body + 4, 3}, // angular velocity
      {"RWORK", b.ACCEL, static_cast<std::ptrdiff_t>(c.ACCEL_START) + ACCEL_BLOCK * body, 6},
  };
  for (const ReadValues& run : runs) {
    for (int k = 0; k < run.count; ++k) {
      if (std::isfinite(run.values[k])) continue;
      report_motion(run, k, c);
      return false;
    }
  }
  return true;
}

// Channel 99: (2B, F18.5) for TSIM and the six loads, then (2B, I8) for IREPEAT; 150
// characters.
constexpr FixedLine ENTRY_TRACE_LAYOUT =
    FixedLine().then({fl::B(2), fl::F(18, 5)}, 7).then({fl::B(2), fl::I(8)});
static_assert(ENTRY_TRACE_LAYOUT.fits() && ENTRY_TRACE_LAYOUT.fields() == 8 &&
                  ENTRY_TRACE_LAYOUT.length() == 150,
              "the entry trace line is TSIM, the six loads and IREPEAT in 150 characters");
constinit FixedLine ENTRY_TRACE = ENTRY_TRACE_LAYOUT;

void write_entry_trace(float TSIM, const float* FEXT, std::int32_t IREPEAT) {
  const float values[7] = {TSIM, FEXT[0], FEXT[1], FEXT[2], FEXT[3], FEXT[4], FEXT[5]};
  ENTRY_TRACE.put(values, 7);
  ENTRY_TRACE.put(IREPEAT);
  channel_write_lines(UNIT_ENTRY_TRACE, ENTRY_TRACE.finish_with_end());
}

// The arrays the host passes in to gfexfo_, by their names there; the call reads them and
// writes none of them.
struct HostInputs {
  const float* RWORK;
  const std::int32_t* IWORK;
  const std::int32_t* ICALL;
  const float* RCALL;
  const float* HUBPOS;
  const std::int32_t* ICOORD;
  const char* FILNAM;
  const float* BODYMOT;
  const float* TRANSF;
  const float* VELLOC;
};

// The call cycle. Returns false when the call fails; FEXT is then all zero.
bool call_cycle(const HostInputs& in, float* FEXT, std::int32_t& IERR) {
  float* LOADS = ENTRY_STATE.LOADS;
  for (int i = 0; i < FEXT_LENGTH; ++i) FEXT[i] = 0.0f;
  for (int i = 0; i < LOADS_LENGTH; ++i) LOADS[i] = 0.0f;

  const HostCall c = unpack(in.IWORK, in.ICALL, in.RCALL, in.ICOORD);
  if (!host_values_finite(c)) return false;
  BodyBlocks body{};
  const bool located = locate_body(c, in.RWORK, in.BODYMOT, in.TRANSF, in.VELLOC, body);
  if (located && !motion_finite(c, in.HUBPOS, body)) return false;
  if (c.ICOORD != 1) warn_coordinate_switch(ENTRY_STATE.UNIT_RESULT, c.ICOORD);

  if (c.IFIRST == 1 && !initialise(in.FILNAM, IERR)) return false;

  float wind = 0.0f;
  float slope = 0.0f;
  TABLE_INTERP(WIND_SERIES.TIME, WIND_SERIES.UWIND, WIND_SERIES.NT, c.TSIM, wind, slope, IERR);
  if (IERR != 0) return false;
  note_series_extrapolation(c.TSIM);
  ROTOR_DATA.UCUR = wind;

  if (!located) {
    report_block_index(c);
    return false;
  }
  ROTOR_LOADS(LOADS, in.HUBPOS, body.BODYMOT, body.TRANSF, c.RHO, c.TSIM, c.DTSIM, CT_TABLE,
              CP_TABLE, c.IFIRST, c.MODE, NOTCH_STATE, c.IREPEAT, body.VELLOC, body.ACCEL,
              CONTROL_DATA, ROTOR_DATA, IERR);
  if (IERR != 0) return false;
  if (!loads_finite(LOADS, c.TSIM)) return false;

  for (int i = 0; i < LOADS_LENGTH; ++i) FEXT[i] = LOADS[i];
  if (c.IREPEAT == 0) write_entry_trace(c.TSIM, FEXT, c.IREPEAT);
  return true;
}

} // namespace
} // namespace keldranor

// The same definition gives the stdcall build of keldranor-stdcall.dll (KELDRANOR_STDCALL).
extern "C" KELDRANOR_API void KELDRANOR_CALL gfexfo_(
    void* /*1*/, float* RWORK, void* /*3*/, std::int32_t* IWORK, std::int32_t* ICALL, float* RCALL,
    void* /*7*/, void* /*8*/, void* /*9*/, void* /*10*/, float* HUBPOS, void* /*12*/, void* /*13*/,
    void* /*14*/, std::int32_t* ICOORD, void* /*16*/, void* /*17*/, void* /*18*/, void* /*19*/,
    char* FILNAM, float* BODYMOT, float* TRANSF, float* VELLOC, float* FEXT, std::int32_t* IERR) {
  using namespace keldranor;
  bool ok = false;
  try {
    const HostInputs in{.RWORK = RWORK,
                        .IWORK = IWORK,
                        .ICALL = ICALL,
                        .RCALL = RCALL,
                        .HUBPOS = HUBPOS,
                        .ICOORD = ICOORD,
                        .FILNAM = FILNAM,
                        .BODYMOT = BODYMOT,
                        .TRANSF = TRANSF,
                        .VELLOC = VELLOC};
    ok = call_cycle(in, FEXT, *IERR);
  } catch (...) {
    // Nothing may end the host: an exception is a failed call like any other.
    ok = false;
  }
  if (!ok) {
    for (int i = 0; i < FEXT_LENGTH; ++i) FEXT[i] = 0.0f;
    *IERR = HOST_FAILURE;
  }
}
