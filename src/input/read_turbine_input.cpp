// The turbine input file: rotor, control method, notch filter and the two coefficient tables,
// echoed to the result file section by section.
#include "input/read_turbine_input.hpp"

#include <string>
#include <string_view>

#include "platform/channels.hpp"
#include "platform/fatal.hpp"
#include "platform/format.hpp"
#include "platform/listread.hpp"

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

} // namespace

void READ_TURBINE_INPUT(ControlData& control, RotorData& rotor, CoefTable& CT, CoefTable& CP,
                        const std::int32_t& UNIT_TURBINE, const std::int32_t& UNIT_RESULT,
                        std::int32_t& IERR) {
  const std::int32_t in = UNIT_TURBINE;
  const std::int32_t out = UNIT_RESULT;
  std::string_view SELECT_TEXT;
  LAST_EMPTY_LINE = 0;

  read_comment(in, "comment line 1 (a text)");
  read_comment(in, "comment line 2 (a text)");
  read_comment(in, "comment line 3 (a text)");

  write_layout(out, {ff::SL, ff::B(2), ff::T("------------------------------------------------"),
                     ff::SL, ff::B(2), ff::T("------- Inputdata for KELDRANOR ----------------"),
                     ff::SL, ff::B(2), ff::T("-------       Version 2.0       ----------------"),
                     ff::SL, ff::B(2), ff::T("-------     September 2009      ----------------"),
                     ff::SL, ff::B(2), ff::T("------------------------------------------------")});

  read_comment(in, "comment line 4 (a text)");
  read_comment(in, "comment line 5 (a text)");
  read_values(in,
              {read_real(IN.RADIUS), read_real(IN.XAXIS[0]), read_real(IN.XAXIS[1]),
               read_real(IN.XAXIS[2]), read_real(IN.RPM), read_real(IN.INERTIA),
               read_real(IN.WINDDIR)},
              "rotor line (radius, x-axis x y z, rpm, inertia, wind direction: 7 reals)");

  write_layout(out,
               {ff::SL,
                ff::SL,
                ff::B(2),
                ff::T("Rotorspesifikasjon :"),
                ff::SL,
                ff::B(2),
                ff::T("Radius [L] ...........................................................:"),
                ff::F(6, 2, IN.RADIUS),
                ff::SL,
                ff::B(2),
                ff::T("Rotor koordinatsystem x-akse (gitt i lokalt TAVO koord. system) ......:"),
                ff::F(5, 1, IN.XAXIS[0]),
                ff::F(5, 1, IN.XAXIS[1]),
                ff::F(5, 1, IN.XAXIS[2]),
                ff::SL,
                ff::B(2),
                ff::T("Antall rotasjoner per minutt .........................................:"),
                ff::F(5, 1, IN.RPM),
                ff::SL,
                ff::B(2),
                ff::T("Massetreghetsmoment [M*L*L] ..........................................:"),
                ff::F(8, 1, IN.INERTIA),
                ff::SL,
                ff::B(2),
                ff::T("Vindretning (gitt i globalt TAVO koord. system) [deg] ................:"),
                ff::F(8, 1, IN.WINDDIR)});

  // Control method.
  read_comment(in, "comment line 7 (a text)");
  read_comment(in, "comment line 8 (a text)");
  read_values(in, {read_int(IN.IMETH), read_real(IN.TMEAN)},
              "control method line (IMETH: integer, TMEAN: real)");
  if (IN.IMETH == 0) {
    SELECT_TEXT = "Bruk vind direkte.  ";
  } else if (IN.IMETH == 1) {
    SELECT_TEXT = "Filtrering. TMEAN.  ";
  } else {
    SELECT_TEXT = "Feil input          ";
    IERR = -1;
  }
  write_layout(out,
               {ff::SL, ff::SL, ff::B(2), ff::T("Reguleringsmetode :"), ff::SL, ff::B(2),
                ff::T("Metode (IMETH) .......................................................:"),
                ff::I(6, IN.IMETH), ff::B(2), ff::A(20, SELECT_TEXT), ff::SL, ff::B(2),
                ff::T("Midlingsperiode (TMEAN) ..............................................:"),
                ff::F(6, 2, IN.TMEAN)});
  if (IERR < 0) return;

  // Notch filter.
  read_comment(in, "comment line 10 (a text)");
  read_comment(in, "comment line 11 (a text)");
  read_values(in,
              {read_int(IN.INOTCH), read_real(IN.OMEGA0), read_real(IN.ZETAD), read_real(IN.ZETAN),
               read_real(IN.DT_NOTCH)},
              "notch filter line (INOTCH: integer, OMEGA0 ZETAD ZETAN DT_NOTCH: 4 reals)");
  if (IN.INOTCH == 0) {
    SELECT_TEXT = "Notchfilter av.     ";
  } else if (IN.INOTCH == 1) {
    SELECT_TEXT = "Notchfilter paa. Ori";
  } else {
    SELECT_TEXT = "Feil input          ";
    IERR = -1;
  }
  write_layout(out,
               {ff::SL,
                ff::SL,
                ff::B(2),
                ff::T("Notchfilter :"),
                ff::SL,
                ff::B(2),
                ff::T("INOTCH ...............................................................:"),
                ff::I(6, IN.INOTCH),
                ff::B(2),
                ff::A(20, SELECT_TEXT),
                ff::SL,
                ff::B(2),
                ff::T("OMEGA0 ...............................................................:"),
                ff::F(6, 2, IN.OMEGA0),
                ff::SL,
                ff::B(2),
                ff::T("ZETAD ................................................................:"),
                ff::F(6, 2, IN.ZETAD),
                ff::SL,
                ff::B(2),
                ff::T("ZETAN  ...............................................................:"),
                ff::F(6, 2, IN.ZETAN),
                ff::SL,
                ff::B(2),
                ff::T("DT_NOTCH  ............................................................:"),
                ff::F(6, 2, IN.DT_NOTCH)});
  if (IERR < 0) return;

  // Thrust-coefficient table.
  read_comment(in, "comment line 13 (a text)");
  read_comment(in, "comment line 14 (a text)");
  read_values(in, {read_int(IN.NCT)}, "number of thrust table rows (NCT: integer)");
  if (IN.NCT > MAX_TABLE_ROWS) {
    write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T("Error input : NCT = "), ff::I(4, IN.NCT),
                       ff::SL, ff::B(2), ff::T("Denne kan ikke vaere storre enn "),
                       ff::I(8, MAX_TABLE_ROWS), ff::SL});
    IERR = -1;
    return;
  }
  read_comment(in, "thrust table heading line (a text)");
  write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T("Thrustkoeffisienter :"), ff::SL, ff::B(2),
                     ff::T("    U          Ct")});
  for (std::int32_t k = 0; k < IN.NCT; ++k) read_row(in, out, CT, k, "thrust table");
  warn_if_not_monotonic(CT, IN.NCT, "Thrust coefficient table");

  // Power-coefficient table: its count is refused only after its heading line has been read.
  read_comment(in, "first comment line after the thrust table (a text)");
  read_comment(in, "second comment line after the thrust table (a text)");
  read_values(in, {read_int(IN.NCP)}, "number of power table rows (NCP: integer)");
  read_comment(in, "power table heading line (a text)");
  if (IN.NCP > MAX_TABLE_ROWS) {
    write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T("Error input : NCP = "), ff::I(4, IN.NCP),
                       ff::SL, ff::B(2), ff::T("Denne kan ikke vaere storre enn "),
                       ff::I(8, MAX_TABLE_ROWS), ff::SL});
    IERR = -1;
    return;
  }
  // The power table's column heading is the thrust table's, Ct included.
  write_layout(out, {ff::SL, ff::SL, ff::B(2), ff::T("Effektkoeffisienter :"), ff::SL, ff::B(2),
                     ff::T("    U          Ct")});
  for (std::int32_t k = 0; k < IN.NCP; ++k) read_row(in, out, CP, k, "power table");
  warn_if_not_monotonic(CP, IN.NCP, "Power coefficient table");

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

} // namespace keldranor
