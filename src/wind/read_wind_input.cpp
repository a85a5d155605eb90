// The wind specification file: a wind-speed series either read sample by sample or generated
// from a Kaimal spectrum with random phases, echoed to the result file.
#include "wind/read_wind_input.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/format.hpp"
#include "platform/heap.hpp"
#include "platform/listread.hpp"
#include "wind/kaimal.hpp"
#include "wind/spacoh.hpp"
#include "wind/timgen.hpp"

namespace keldranor {

namespace {

// Lower bound of TSLEN and FMAX, upper bound of FMIN.
constexpr float SMALL_INPUT = 1.0E-6f;

// Most radial integration points of the coherence: far more rings than any rotor needs, and
// the coherence costs NT x NRINT exponentials, so a larger count from a small file would
// keep the first call busy for hours.
constexpr std::int32_t MAX_NRINT = 10000;

// The values as read, held in the routine's own storage: a read ended early by a slash
// leaves the values held before.
std::string COMMENT_LINE;
std::int32_t IWTYP = 0, IPRINT = 0;
float UMEAN = 0, TURB = 0, LAMBDA = 0, TSLEN = 0, FMIN = 0, FMAX = 0;
std::int32_t ISEED = 0, ICOH = 0, NRINT = 0;
float SCRATCH = 0; // second value of a sample, read and not used

void illegal_integer(std::int32_t unit, std::string_view label, std::int32_t value) {
  write_layout(unit, {ff::SL, ff::SL, ff::B(2), ff::T("ERROR:"), ff::SL, ff::B(2), ff::T(label),
                      ff::I(8, value)});
}

void illegal_real(std::int32_t unit, std::string_view label, float value) {
  write_layout(unit, {ff::SL, ff::SL, ff::B(2), ff::T("ERROR:"), ff::SL, ff::B(2), ff::T(label),
                      ff::F(12, 2, value)});
}

void too_many_samples(std::int32_t unit, std::int32_t count) {
  write_layout(unit, {ff::SL, ff::SL, ff::B(2), ff::T("ERROR:"), ff::SL, ff::B(2),
                      ff::T("Number of timesteps in time series for wind ..: "), ff::I(8, count),
                      ff::SL, ff::B(2), ff::T("Maximum allowed number .......................: "),
                      ff::I(8, MAX_WIND_SAMPLES)});
}

// The finished series, time and wind speed per sample, handed over a few hundred lines per
// write so that a long series does not cost one system call per line.
void write_series_table(std::int32_t unit, std::int32_t NT, const float* TIME, const float* UWIND) {
  write_layout(unit, {ff::SL, ff::SL, ff::B(2), ff::T("        Wind time series. "), ff::SL,
                      ff::B(2), ff::T("         Time      Uwind"), ff::SL, ff::B(2),
                      ff::T("          (s)      (m/s)"), ff::SL, ff::B(2),
                      ff::T("        -----------------")});
  static constexpr FixedLine ROW_LAYOUT = FixedLine().then({fl::B(2), fl::F(12, 2)}, 2);
  constexpr int LINE_LENGTH = 2 + 12 + 2 + 12 + 1; // with its line end
  static_assert(ROW_LAYOUT.fits() && ROW_LAYOUT.fields() == 2 &&
                    ROW_LAYOUT.length() + 1 == LINE_LENGTH,
                "a series row is time and wind speed, each (2B, F12.2), and its line end");
  static constinit FixedLine ROW = ROW_LAYOUT;
  constexpr int LINES_PER_WRITE = 256;
  char buffer[LINE_LENGTH * LINES_PER_WRITE];
  int used = 0;
  for (std::int32_t i = 0; i < NT; ++i) {
    const float values[2] = {TIME[i], UWIND[i]};
    ROW.put(values, 2);
    const std::string_view row = ROW.finish();
    row.copy(buffer + used, row.size());
    buffer[used + LINE_LENGTH - 1] = '\n';
    used += LINE_LENGTH;
    if (used == static_cast<int>(sizeof buffer)) {
      channel_write_lines(unit, std::string_view(buffer, used));
      used = 0;
    }
  }
  if (used > 0) channel_write_lines(unit, std::string_view(buffer, used));
}

void error_line(std::int32_t unit, std::string_view what) {
  free_line(unit, {" ERROR in READ_WIND_INPUT", what});
}

// Sample count of the generated series: one sample per frequency FMIN, FMIN + DF, ... up to
// about FMAX. A quotient that is not finite or does not fit a 32-bit count gives the largest
// count, which the sample limit then refuses.
std::int32_t generated_sample_count(float DF) {
  const float M = std::floor((FMAX - FMIN) / DF + 0.5f);
  if (!(M >= 0.0f && M < 2147483648.0f)) return INT32_MAX;
  return static_cast<std::int32_t>(M) + 1; // M is at most 2^31 - 128 here
}

// The Kaimal specification as read (ISEED is not echoed).
void write_kaimal_echo(std::int32_t out) {
  write_echo(out, "Kaimal spectrum specification :",
             {{"UMEAN ......:", {ff::F(10, 2, UMEAN)}},
              {"TURB .......:", {ff::F(10, 2, TURB)}},
              {"LAMBDA .....:", {ff::F(10, 2, LAMBDA)}},
              {"TSLEN ......:", {ff::F(10, 2, TSLEN)}},
              {"FMIN .......:", {ff::F(10, 2, FMIN)}},
              {"FMAX  ......:", {ff::F(10, 2, FMAX)}}});
}

void write_coherence_echo(std::int32_t out) {
  // COH_TEXT is 50 characters, blank-padded.
  const std::string_view COH_TEXT = ICOH == 1
                                        ? " - Spatial coherence accounted for.               "
                                        : " - No spatial coherence.                          ";
  write_echo(out, "Spatial coherence specification.",
             {{"ICOH .......:", {ff::I(8, ICOH), ff::A(50, COH_TEXT)}},
              {"NRINT ......:", {ff::I(8, NRINT)}}});
}

// A value of the file and the range it is accepted in, bounds included. The comparisons are
// written so that a real that is not a number is refused too.
struct RealRange {
  std::string_view refusal; // the text before the value in the refusal block
  const float& value;
  float low, high;
};
struct IntegerRange {
  std::string_view refusal;
  const std::int32_t& value;
  std::int32_t low, high;
};

// Writes the refusal block of the first value out of its range and returns -1; 0 when all
// are accepted.
std::int32_t refuse_first_outside(std::int32_t out, std::initializer_list<RealRange> reals,
                                  std::initializer_list<IntegerRange> integers = {}) {
  for (const RealRange& r : reals) {
    if (!(r.value >= r.low && r.value <= r.high)) {
      illegal_real(out, r.refusal, r.value);
      return -1;
    }
  }
  for (const IntegerRange& r : integers) {
    if (r.value < r.low || r.value > r.high) {
      illegal_integer(out, r.refusal, r.value);
      return -1;
    }
  }
  return 0;
}

constexpr float NO_BOUND = std::numeric_limits<float>::infinity();
constexpr std::int32_t MOST_INTEGER = std::numeric_limits<std::int32_t>::max();

// Lines 3 to 6 of a generated series: reads the spectrum line whole before checking any of
// its values, echoes it, then reads and checks the coherence line and echoes that. Returns 0,
// or -1 after the refusal block of the first value out of range.
std::int32_t read_generation_input(std::int32_t in, std::int32_t out) {
  line_read_or_end(in, COMMENT_LINE, "comment line 3 (a whole line)");
  list_read_or_end(in,
                   {read_real(UMEAN), read_real(TURB), read_real(LAMBDA), read_real(TSLEN),
                    read_real(FMIN), read_real(FMAX), read_int(ISEED)},
                   "spectrum line (UMEAN TURB LAMBDA TSLEN FMIN FMAX: 6 reals, ISEED: integer)");

  // LAMBDA is not checked.
  if (refuse_first_outside(out,
                           {{"Illegal input for UMEAN ..... :", UMEAN, 0.0f, NO_BOUND},
                            {"Illegal input for TURB ...... :", TURB, 0.0f, NO_BOUND},
                            {"Illegal input for TSLEN ..... :", TSLEN, SMALL_INPUT, NO_BOUND},
                            {"Illegal input for FMIN ...... :", FMIN, 0.0f, SMALL_INPUT},
                            {"Illegal input for FMAX ...... :", FMAX, SMALL_INPUT, NO_BOUND}},
                           {{"Illegal input for ISEED ..... :", ISEED, 0, MOST_INTEGER}}) != 0) {
    return -1;
  }
  write_kaimal_echo(out);

  line_read_or_end(in, COMMENT_LINE, "comment line 5 (a whole line)");
  list_read_or_end(in, {read_int(ICOH), read_int(NRINT)},
                   "coherence line (ICOH, NRINT: 2 integers)");
  if (refuse_first_outside(out, {},
                           {{"Illegal input for ICOH ...... :", ICOH, 0, 1},
                            {"Illegal input for NRINT ..... :", NRINT, 1, MAX_NRINT}}) != 0) {
    return -1;
  }
  write_coherence_echo(out);
  return 0;
}

// Time axis from 0 to TSLEN: each time is formed in double and rounded once, so that the
// last sample lands on TSLEN however long the series.
void fill_time_axis(std::int32_t NT, float* TIME) {
  TIME[0] = 0.0f;
  if (NT > 1) {
    const double DT = static_cast<double>(TSLEN) / static_cast<double>(NT - 1);
    for (std::int32_t i = 1; i < NT; ++i) TIME[i] = static_cast<float>(static_cast<double>(i) * DT);
  }
}

// The series from the checked values: stores them in the records, sizes the frequency grid,
// builds the time axis and the spectrum (with the coherence when asked for) and synthesises
// the wind speeds. Returns 0, -1 after a failed step, -20 for a series over the capacity.
std::int32_t synthesise_series(std::int32_t& NT, float* TIME, float* UWIND, ControlData& control,
                               RotorData& rotor, std::int32_t out) {
  rotor.UMEAN = UMEAN;
  rotor.TURB = TURB;
  rotor.LAMBDA = LAMBDA;
  rotor.TSLEN = TSLEN;
  rotor.FMIN = FMIN;
  rotor.FMAX = FMAX;
  control.ICOH = ICOH;
  control.NRINT = NRINT;
  control.IWTYP = IWTYP;

  // Half of 1/TSLEN: the grid is fine enough for a series of twice the simulated length.
  const float DF = 0.5f / TSLEN;
  NT = generated_sample_count(DF);
  if (NT > MAX_WIND_SAMPLES) {
    too_many_samples(out, NT);
    return -20;
  }

  write_layout(out,
               {ff::SL, ff::SL, ff::B(2), ff::T("Generating wind time series with "), ff::I(8, NT),
                ff::B(2), ff::T("timesteps based on user defined wind spectrum.")});
  fill_time_axis(NT, TIME);

  const std::size_t n = static_cast<std::size_t>(NT);
  std::int32_t heap_status = 0;
  HeapArray<float> SPECTRUM(2 * n, heap_status); // NT pairs: frequency, density
  if (heap_status != 0) {
    error_line(out, " during allocation of array.");
    return -1;
  }
  HeapArray<float> COH_FACTOR(n, heap_status);
  if (heap_status != 0) {
    error_line(out, " during allocation of array.");
    return -1;
  }

  std::int32_t sub_status = 0;
  KAIMAL(FMIN, NT, DF, UMEAN, TURB, LAMBDA, SPECTRUM.get(), sub_status);
  if (sub_status != 0) {
    error_line(out, " during call to KAIMAL.");
    return -1;
  }

  if (ICOH == 1) {
    SPACOH(rotor.RADIUS, NRINT, NT, LAMBDA, UMEAN, SPECTRUM.get(), COH_FACTOR.get(), sub_status);
    if (sub_status != 0) {
      error_line(out, " during call to SPACOH.");
      return -1;
    }
    // Each density is scaled by the factor of its frequency, once.
    for (std::size_t i = 0; i < n; ++i) SPECTRUM[2 * i + 1] = SPECTRUM[2 * i + 1] * COH_FACTOR[i];
  }

  sub_status = 0;
  TIMGEN(NT, ISEED, DF, SPECTRUM.get(), UWIND, sub_status);
  if (sub_status != 0) {
    error_line(out, " during call to TIMGEN.");
    return -1;
  }
  for (std::size_t i = 0; i < n; ++i) UWIND[i] = UWIND[i] + UMEAN;

  if (SPECTRUM.release() != 0 || COH_FACTOR.release() != 0) {
    error_line(out, " during de-allocation of array.");
    return -1;
  }
  return 0;
}

std::int32_t generate_series(std::int32_t& NT, float* TIME, float* UWIND, ControlData& control,
                             RotorData& rotor, std::int32_t in, std::int32_t out) {
  std::int32_t status = read_generation_input(in, out);
  if (status == 0) status = synthesise_series(NT, TIME, UWIND, control, rotor, out);
  if (status == 0 && IPRINT == 1) write_series_table(out, NT, TIME, UWIND);
  return status;
}

std::int32_t read_series(std::int32_t& NT, float* TIME, float* UWIND, RotorData& rotor,
                         std::int32_t in, std::int32_t out) {
  NT = IWTYP;
  if (IWTYP > MAX_WIND_SAMPLES) {
    too_many_samples(out, IWTYP);
    return -20;
  }
  write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T("Reading wind time series with "),
                     ff::I(8, IWTYP), ff::B(2), ff::T("timesteps from file.")});

  float sum = 0.0f;
  for (std::int32_t i = 0; i < IWTYP; ++i) {
    const ReadOutcome outcome =
        list_read(in, {read_real(TIME[i]), read_real(SCRATCH), read_real(UWIND[i])});
    if (outcome == ReadOutcome::end_of_file) {
      write_layout(out,
                   {ff::SL, ff::SL, ff::B(2), ff::T("ERROR during reading of wind time series. "),
                    ff::SL, ff::B(2), ff::T("There are only "), ff::I(8, i),
                    ff::T(" timesteps on the file."), ff::SL, ff::B(2), ff::T("There should be "),
                    ff::I(8, IWTYP), ff::T(" timesteps on the file."), ff::SL, ff::B(2),
                    ff::T("Please adjust wind input file.")});
      return -1;
    }
    if (outcome != ReadOutcome::ok) {
      write_layout(out,
                   {ff::SL, ff::SL, ff::B(2), ff::T("ERROR during reading of wind time series. "),
                    ff::SL, ff::B(2), ff::T("Please revise the wind input file.")});
      return -1;
    }
    sum = sum + UWIND[i];
  }

  const float mean = sum / static_cast<float>(IWTYP);
  write_layout(out,
               {ff::SL, ff::SL, ff::B(2), ff::T("Mean wind speed on file : "), ff::F(10, 2, mean)});
  rotor.UMEAN = mean;

  if (IPRINT == 1) write_series_table(out, NT, TIME, UWIND);
  return 0;
}

} // namespace

void READ_WIND_INPUT(std::int32_t& NT, float* TIME, float* UWIND, ControlData& control,
                     RotorData& rotor, const std::int32_t& unit_wind,
                     const std::int32_t& unit_result, std::int32_t& status) {
  const std::int32_t in = unit_wind;
  const std::int32_t out = unit_result;
  status = 0;

  line_read_or_end(in, COMMENT_LINE, "comment line 1 (a whole line)");
  list_read_or_end(in, {read_int(IWTYP), read_int(IPRINT)},
                   "series type line (IWTYP, IPRINT: 2 integers)");

  if (refuse_first_outside(out, {}, {{"Illegal input for IPRINT .... :", IPRINT, 0, 1}}) != 0) {
    status = -1;
  } else if (IWTYP == -1) {
    status = generate_series(NT, TIME, UWIND, control, rotor, in, out);
  } else if (IWTYP >= 1) {
    status = read_series(NT, TIME, UWIND, rotor, in, out);
  } else {
    illegal_integer(out, "Illegal input for IWTYP ..... :", IWTYP);
    status = -1;
  }

  // A series that failed, whether too long or cut short, is never left for interpolation.
  if (status != 0) NT = 0;
}

} // namespace keldranor
