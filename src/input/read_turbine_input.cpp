// The turbine input file: rotor, control method, notch filter and the two coefficient tables,
// echoed to the result file section by section.
#include "input/read_turbine_input.hpp"

#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/fatal.hpp"
#include "platform/format.hpp"
#include "platform/listread.hpp"
#include "input/turbine_echo_labels.hpp"

namespace keldranor {

namespace {

constexpr std::size_t COMMENT_LENGTH = 80;

// The scalars as read; they reach the model records only when the whole file has been
// accepted. Static, so that a read ended early by a slash leaves the values held before.
struct TurbineScalars {
  float RADIUS, XAXIS[3], RPM, INERTIA, WINDDIR;
  std::int32_t IMETH;
  float TMEAN;
  std::int32_t INOTCH;
  float OMEGA0, ZETAD, ZETAN, DT_NOTCH;
  std::int32_t NCT, NCP;
};
TurbineScalars IN{};
std::string COMMENT_TEXT(COMMENT_LENGTH, ' ');

// The last line of the file passed over because it was empty (0: none so far).
std::int32_t LAST_EMPTY_LINE = 0;

// One read without recovery: a failure ends the process with the report naming the file, the
// line and what was expected. Empty lines are passed over, so an empty comment line makes
// the next line, a line of values, serve as that comment and shifts every later read by one
// line; when a line of values then fails to read, a second line names the empty line last
// passed over.
void read_or_end(std::int32_t unit, std::initializer_list<ReadTarget> items,
                 std::string_view expected, bool values) {
  ReadReport report;
  const ReadOutcome outcome = list_read(unit, items, &report);
  if (report.empty_line > 0) LAST_EMPTY_LINE = report.empty_line;
  if (outcome == ReadOutcome::ok) return;
  if (!values || LAST_EMPTY_LINE == 0) end_process(report.message(expected));
  channel_write_line(0, report.message(expected));
  end_process("KELDRANOR: note: line " + std::to_string(LAST_EMPTY_LINE) + " of \"" + report.file +
              "\" is empty and was passed over; if it is meant as a comment line, give it some"
              " text: an empty comment line makes the next line serve as that comment, and every"
              " line after it is read one line early.");
}

void read_values(std::int32_t unit, std::initializer_list<ReadTarget> items,
                 std::string_view expected) {
  read_or_end(unit, items, expected, true);
}

void read_comment(std::int32_t unit, std::string_view expected) {
  read_or_end(unit, {read_text(COMMENT_TEXT, COMMENT_LENGTH)}, expected, false);
}

// Reads one table row straight into the table and echoes it.
void read_row(std::int32_t unit, std::int32_t unit_result, CoefTable& table, std::int32_t k,
              std::string_view table_name) {
  const std::string expected = std::string(table_name) + " row " + std::to_string(k + 1) +
                               " (wind speed, coefficient: 2 reals)";
  read_values(unit, {read_real(table.U[k]), read_real(table.C[k])}, expected);
  write_layout(unit_result, {ff::B(3), ff::F(6, 2, table.U[k]), ff::B(5), ff::F(6, 2, table.C[k])});
}

// The look-up bisects a table as ascending when its first speed is below its last, else as
// descending; speeds out of that order make it pick a wrong segment. The table is used as
// read, and the console names the first row out of order. Equal neighbours are a step.
void warn_if_not_monotonic(const CoefTable& table, std::int32_t rows, std::string_view name) {
  if (rows < 3) return;
  const bool ascending = table.U[0] < table.U[rows - 1];
  for (std::int32_t k = 1; k < rows; ++k) {
    const float before = table.U[k - 1];
    const float here = table.U[k];
    if (ascending ? !(here < before) : !(here > before)) continue;
    console_free_line({std::string(" WARNING : ") + std::string(name) +
                       ": wind speeds not monotonic at row " + std::to_string(k + 1) +
                       " (U = " + free_format_real(here) + " after " + free_format_real(before) +
                       "); the table is used as read."});
    return;
  }
}

// Comment lines 1 to 3, and the banner that opens the result file.
void read_heading(std::int32_t in, std::int32_t out) {
  read_comment(in, "comment line 1 (a text)");
  read_comment(in, "comment line 2 (a text)");
  read_comment(in, "comment line 3 (a text)");
  write_layout(out, {ff::SL, ff::B(2), ff::T("------------------------------------------------"),
                     ff::SL, ff::B(2), ff::T("------- Inputdata for KELDRANOR ----------------"),
                     ff::SL, ff::B(2), ff::T("-------       Version 2.0       ----------------"),
                     ff::SL, ff::B(2), ff::T("-------     September 2009      ----------------"),
                     ff::SL, ff::B(2), ff::T("------------------------------------------------")});
}

// Comment lines 4 and 5 and the rotor line: radius, rotor axis, speed, inertia, wind direction.
void read_rotor(std::int32_t in, std::int32_t out) {
  read_comment(in, "comment line 4 (a text)");
  read_comment(in, "comment line 5 (a text)");
  read_values(in,
              {read_real(IN.RADIUS), read_real(IN.XAXIS[0]), read_real(IN.XAXIS[1]),
               read_real(IN.XAXIS[2]), read_real(IN.RPM), read_real(IN.INERTIA),
               read_real(IN.WINDDIR)},
              "rotor line (radius, x-axis x y z, rpm, inertia, wind direction: 7 reals)");
  write_echo(out, turbine_echo::ROTOR,
             {{turbine_echo::RADIUS, {ff::F(6, 2, IN.RADIUS)}},
              {turbine_echo::XAXIS,
               {ff::F(5, 1, IN.XAXIS[0]), ff::F(5, 1, IN.XAXIS[1]), ff::F(5, 1, IN.XAXIS[2])}},
              {turbine_echo::RPM, {ff::F(5, 1, IN.RPM)}},
              {turbine_echo::INERTIA, {ff::F(8, 1, IN.INERTIA)}},
              {turbine_echo::WINDDIR, {ff::F(8, 1, IN.WINDDIR)}}});
}

// The echo's words for a switch of 0 or 1 (20 characters each), or "Feil input" for any other
// value, which the reader refuses after the echo.
std::string_view switch_text(std::int32_t value, std::string_view off, std::string_view on) {
  if (value == 0) return off;
  if (value == 1) return on;
  return "Feil input          ";
}

// Comment lines 7 and 8 and the control method line. Returns -1 for a method other than 0
// (the wind as it is) or 1 (its running mean), after the echo.
std::int32_t read_control_method(std::int32_t in, std::int32_t out) {
  read_comment(in, "comment line 7 (a text)");
  read_comment(in, "comment line 8 (a text)");
  read_values(in, {read_int(IN.IMETH), read_real(IN.TMEAN)},
              "control method line (IMETH: integer, TMEAN: real)");
  const std::string_view method =
      switch_text(IN.IMETH, "Bruk vind direkte.  ", "Filtrering. TMEAN.  ");
  write_echo(out, turbine_echo::CONTROL,
             {{turbine_echo::IMETH, {ff::I(6, IN.IMETH), ff::B(2), ff::A(20, method)}},
              {turbine_echo::TMEAN, {ff::F(6, 2, IN.TMEAN)}}});
  return IN.IMETH == 0 || IN.IMETH == 1 ? 0 : -1;
}

// Comment lines 10 and 11 and the notch filter line. Returns -1 for an INOTCH other than 0
// (off) or 1 (on), after the echo.
std::int32_t read_notch_filter(std::int32_t in, std::int32_t out) {
  read_comment(in, "comment line 10 (a text)");
  read_comment(in, "comment line 11 (a text)");
  read_values(in,
              {read_int(IN.INOTCH), read_real(IN.OMEGA0), read_real(IN.ZETAD), read_real(IN.ZETAN),
               read_real(IN.DT_NOTCH)},
              "notch filter line (INOTCH: integer, OMEGA0 ZETAD ZETAN DT_NOTCH: 4 reals)");
  const std::string_view state =
      switch_text(IN.INOTCH, "Notchfilter av.     ", "Notchfilter paa. Ori");
  write_echo(out, turbine_echo::NOTCH,
             {{turbine_echo::INOTCH, {ff::I(6, IN.INOTCH), ff::B(2), ff::A(20, state)}},
              {turbine_echo::OMEGA0, {ff::F(6, 2, IN.OMEGA0)}},
              {turbine_echo::ZETAD, {ff::F(6, 2, IN.ZETAD)}},
              {turbine_echo::ZETAN, {ff::F(6, 2, IN.ZETAN)}},
              {turbine_echo::DT_NOTCH, {ff::F(6, 2, IN.DT_NOTCH)}}});
  return IN.INOTCH == 0 || IN.INOTCH == 1 ? 0 : -1;
}

// The refusal of a row count beyond the tables' capacity; `count_text` is "Error input : NCT = "
// or the same for NCP.
void refuse_row_count(std::int32_t out, std::string_view count_text, std::int32_t rows) {
  write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T(count_text), ff::I(4, rows), ff::SL, ff::B(2),
                     ff::T("Denne kan ikke vaere storre enn "), ff::I(8, MAX_TABLE_ROWS), ff::SL});
}

// The heading of a table's echo and its rows, read and echoed one by one. The power table's
// column heading is the thrust table's, Ct included.
void read_table_rows(std::int32_t in, std::int32_t out, CoefTable& table, std::int32_t rows,
                     std::string_view heading, std::string_view name) {
  write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T(heading), ff::SL, ff::B(2),
                     ff::T("    U          Ct")});
  for (std::int32_t k = 0; k < rows; ++k) read_row(in, out, table, k, name);
}

// Comment lines 13 and 14, NCT, the table's heading line and its rows. Returns -1 for more
// rows than a table holds.
std::int32_t read_thrust_table(std::int32_t in, std::int32_t out, CoefTable& CT) {
  read_comment(in, "comment line 13 (a text)");
  read_comment(in, "comment line 14 (a text)");
  read_values(in, {read_int(IN.NCT)}, "number of thrust table rows (NCT: integer)");
  if (IN.NCT > MAX_TABLE_ROWS) {
    refuse_row_count(out, "Error input : NCT = ", IN.NCT);
    return -1;
  }
  read_comment(in, "thrust table heading line (a text)");
  read_table_rows(in, out, CT, IN.NCT, turbine_echo::THRUST_TABLE, "thrust table");
  warn_if_not_monotonic(CT, IN.NCT, "Thrust coefficient table");
  return 0;
}

// The two comment lines after the thrust table, NCP, the heading line and the rows. The count
// is refused only after the heading line has been read. Returns -1 for more rows than a
// table holds.
std::int32_t read_power_table(std::int32_t in, std::int32_t out, CoefTable& CP) {
  read_comment(in, "first comment line after the thrust table (a text)");
  read_comment(in, "second comment line after the thrust table (a text)");
  read_values(in, {read_int(IN.NCP)}, "number of power table rows (NCP: integer)");
  read_comment(in, "power table heading line (a text)");
  if (IN.NCP > MAX_TABLE_ROWS) {
    refuse_row_count(out, "Error input : NCP = ", IN.NCP);
    return -1;
  }
  read_table_rows(in, out, CP, IN.NCP, turbine_echo::POWER_TABLE, "power table");
  warn_if_not_monotonic(CP, IN.NCP, "Power coefficient table");
  return 0;
}

// The accepted file into the model records.
void store_scalars(ControlData& control, RotorData& rotor) {
  control.IMETH = IN.IMETH;
  control.NCT = IN.NCT;
  control.NCP = IN.NCP;
  control.INOTCH = IN.INOTCH;
  rotor.RADIUS = IN.RADIUS;
  rotor.TMEAN = IN.TMEAN;
  for (int i = 0; i < 3; ++i) rotor.XAXIS[i] = IN.XAXIS[i];
  rotor.RPM = IN.RPM;
  rotor.INERTIA = IN.INERTIA;
  rotor.OMEGA0 = IN.OMEGA0;
  rotor.ZETAD = IN.ZETAD;
  rotor.ZETAN = IN.ZETAN;
  rotor.WINDDIR = IN.WINDDIR;
  rotor.DT_NOTCH = IN.DT_NOTCH;
}

} // namespace

// The file's sections in their order, each echoed as it is read; a refused value ends the
// read after its section's echo with IERR = -1, the records as they were.
void READ_TURBINE_INPUT(ControlData& control, RotorData& rotor, CoefTable& CT, CoefTable& CP,
                        const std::int32_t& UNIT_TURBINE, const std::int32_t& UNIT_RESULT,
                        std::int32_t& IERR) {
  const std::int32_t in = UNIT_TURBINE;
  const std::int32_t out = UNIT_RESULT;
  LAST_EMPTY_LINE = 0;

  read_heading(in, out);
  read_rotor(in, out);
  if (read_control_method(in, out) != 0) IERR = -1;
  if (IERR < 0) return;
  if (read_notch_filter(in, out) != 0) IERR = -1;
  if (IERR < 0) return;
  if (read_thrust_table(in, out, CT) != 0 || read_power_table(in, out, CP) != 0) {
    IERR = -1;
    return;
  }
  store_scalars(control, rotor);
}

} // namespace keldranor
