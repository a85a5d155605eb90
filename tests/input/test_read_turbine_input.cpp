// The turbine input reader: its reads in order, its echo on the result file, its four
// refusals with the point where reading stops, and when the records are filled.
#include "input/read_turbine_input.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "input/file_case.hpp"
#include "input/turbine_echo_labels.hpp"
#include "platform/channels.hpp"
#include "platform/fatal.hpp"
#include "support/child.hpp"
#include "support/pattern.hpp"
#include "support/turbine_file.hpp"

namespace keldranor {
namespace {

using test::B;
using test::F;
using test::I;

// The value is a whole number that float holds exactly, so an untouched field can be compared with
// EXPECT_EQ and needs no tolerance.
constexpr float SENTINEL = -7777.0f; // a value the reader never writes by itself
// Integer counterpart of SENTINEL, for the fields of ControlData. It differs from every switch
// value and row count these tests put on file.
constexpr std::int32_t ISENTINEL = -7777;

using test_support::TableRow;
using test_support::TurbineFile;
using test_support::TurbineFileLayout;

// The reader's case: a 126 m rotor with filtering and the notch filter on, so that the echo
// takes the texts of switches that are set, and tables of three and two rows.
TurbineFile turbine_case() {
  // Fields that are not set here keep the defaults of TurbineFile. Tests take this case and change
  // only what they are about, so an edit here reaches the expected echo, the stored values and the
  // line numbers in the damage cases below.
  TurbineFile t;
  t.RADIUS = 63.0f;
  t.XAXIS = {1.0f, 0.0f, -0.1f};
  t.RPM = 12.1f;
  t.INERTIA = 38759.2f;
  t.WINDDIR = 270.0f;
  t.IMETH = 1;
  t.TMEAN = 30.0f;
  t.INOTCH = 1;
  t.OMEGA0 = 0.63f;
  t.ZETAD = 0.7f;
  t.ZETAN = 0.1f;
  t.DT_NOTCH = 0.05f;
  // The two tables differ in length, so a reader that mixed up NCT and NCP would store 2 where 3
  // is expected, or read a wrong number of rows.
  t.ct = {{3.0f, 0.95f}, {11.4f, 0.81f}, {25.0f, 0.1f}};
  t.cp = {{3.0f, 0.2f}, {11.4f, 0.48f}};
  return t;
}

// How the file is laid out around the same values.
enum class Layout { plain, empty_lines, commas_and_continued_lines };

// The file's lines; comment lines name their place so that a test can tell where reading stopped.
std::vector<std::string> turbine_lines(const TurbineFile& t, Layout layout) {
  TurbineFileLayout text;
  // Five comment lines come before the rotor values. They mix single quotes, double quotes and
  // bare text, some with blanks and commas inside, so each must be taken as one whole line however
  // it is written.
  text.before_rotor = {"'Wind turbine input, test case'", "\"Comment line 2, quoted\"", "Comment-3",
                       "'Rotor: radius, x-axis (x, y, z), rpm, inertia, wind direction'",
                       "Comment-5"};
  text.before_method = {"Control-method", "'IMETH TMEAN'"};
  text.before_notch = {"Notch-filter", "'INOTCH OMEGA0 ZETAD ZETAN DT_NOTCH'"};
  text.before_thrust_count = {"Thrust-table", "NCT"};
  text.before_thrust_rows = {"'    U      Ct'"};
  text.before_power_count = {"Power-table", "NCP"};
  text.before_power_rows = {"'    U      Cp'"};
  text.after_tables = {"Not read: anything after the power table"};
  // Six separators stand between the seven rotor values: radius, three axis components, rpm,
  // inertia and wind direction.
  text.rotor_separators = {" ", " ", " ", " ", " ", " "};
  if (layout == Layout::commas_and_continued_lines) {
    text.separator = ", ";
    // The third separator holds a line break, so the rotor values run over two lines: radius and
    // two axis components on the first, the other four on the second. The reader has to go on to
    // the next line until it has all seven.
    text.rotor_separators = {", ", ", ", ",\n", ", ", ", ", ", "};
    // Words after the seventh value must be ignored, not taken as input for the next read.
    text.rotor_line_end = "  radius axis rpm inertia direction";
  }
  const std::vector<std::string> l = test_support::turbine_file_lines(t, text);
  if (layout == Layout::empty_lines) {
    // One empty line goes ahead of the first line and one filler follows each line. The size is
    // taken after the line is added: 2 gives an empty filler, 4 gives three blanks, 6 an empty one
    // again. Both kinds of empty line therefore turn up throughout the file, and neither may count
    // as a comment line.
    std::vector<std::string> spaced{""};
    for (const std::string& s : l) {
      spaced.push_back(s);
      spaced.push_back(spaced.size() % 4 == 0 ? "   " : "");
    }
    return spaced;
  }
  return l;
}

// The last line gets its line end too, so a file cut short by a test still ends in a complete
// line.
std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& x : lines) s += x + "\n";
  return s;
}

// Expected echo sections, written out from the layouts.
std::string banner() {
  // The banner is the first thing on the result file, ahead of what depends on the input, so it is
  // expected even when the first line of values cannot be read.
  return "\n"
         "  ------------------------------------------------\n"
         "  ------- Inputdata for KELDRANOR ----------------\n"
         "  -------       Version 2.0       ----------------\n"
         "  -------     September 2009      ----------------\n"
         "  ------------------------------------------------\n";
}

std::string rotor_echo(const TurbineFile& t) {
  return "\n\n  " + std::string(turbine_echo::ROTOR) + "\n" + "  " +
         std::string(turbine_echo::RADIUS) + F(t.RADIUS, 6, 2) + "\n" + "  " +
         std::string(turbine_echo::XAXIS) + F(t.XAXIS[0], 5, 1) + F(t.XAXIS[1], 5, 1) +
         F(t.XAXIS[2], 5, 1) + "\n" + "  " + std::string(turbine_echo::RPM) + F(t.RPM, 5, 1) +
         "\n" + "  " + std::string(turbine_echo::INERTIA) + F(t.INERTIA, 8, 1) + "\n" + "  " +
         std::string(turbine_echo::WINDDIR) + F(t.WINDDIR, 8, 1) + "\n";
}

std::string method_echo(const TurbineFile& t) {
  const char* select = t.IMETH == 0   ? "Bruk vind direkte.  "
                       : t.IMETH == 1 ? "Filtrering. TMEAN.  "
                                      : "Feil input          ";
  return "\n\n  " + std::string(turbine_echo::CONTROL) + "\n" + "  " +
         std::string(turbine_echo::IMETH) + I(t.IMETH, 6) + B(2) + select + "\n" + "  " +
         std::string(turbine_echo::TMEAN) + F(t.TMEAN, 6, 2) + "\n";
}

std::string notch_echo(const TurbineFile& t) {
  const char* select = t.INOTCH == 0   ? "Notchfilter av.     "
                       : t.INOTCH == 1 ? "Notchfilter paa. Ori"
                                       : "Feil input          ";
  return "\n\n  " + std::string(turbine_echo::NOTCH) + "\n" + "  " +
         std::string(turbine_echo::INOTCH) + I(t.INOTCH, 6) + B(2) + select + "\n" + "  " +
         std::string(turbine_echo::OMEGA0) + F(t.OMEGA0, 6, 2) + "\n" + "  " +
         std::string(turbine_echo::ZETAD) + F(t.ZETAD, 6, 2) + "\n" + "  " +
         std::string(turbine_echo::ZETAN) + F(t.ZETAN, 6, 2) + "\n" + "  " +
         std::string(turbine_echo::DT_NOTCH) + F(t.DT_NOTCH, 6, 2) + "\n";
}

// Each row is 20 characters: three blanks, the speed in six places, five blanks, the coefficient
// in six places. The row {3.0, 0.95} becomes "     3.00       0.95". An empty table gives an empty
// string, which leaves just the headings in the echo.
std::string rows(const std::vector<TableRow>& table) {
  std::string s;
  for (const auto& [u, c] : table) s += B(3) + F(u, 6, 2) + B(5) + F(c, 6, 2) + "\n";
  return s;
}

std::string thrust_table(const TurbineFile& t) {
  return "\n\n  " + std::string(turbine_echo::THRUST_TABLE) + "\n      U          Ct\n" +
         rows(t.ct);
}

// The power table's heading repeats the thrust table's column names, Ct included.
std::string power_table(const TurbineFile& t) {
  return "\n\n  " + std::string(turbine_echo::POWER_TABLE) + "\n      U          Ct\n" + rows(t.cp);
}

// The count is printed in four places and the limit of 50 in eight. A count of 51 shows as "  51",
// while 12345 does not fit and shows as "****".
std::string too_many_rows(const char* name, std::int32_t n) {
  return std::string("\n\n  Error input : ") + name + " = " + I(n, 4) + "\n" +
         "  Denne kan ikke vaere storre enn " + I(50, 8) + "\n\n";
}

// The sections stand in the order in which the reader gets their values. A refusal leaves a
// leading part of this text, and the expected strings of the refusal cases are built from the same
// pieces.
std::string full_echo(const TurbineFile& t) {
  return banner() + rotor_echo(t) + method_echo(t) + notch_echo(t) + thrust_table(t) +
         power_table(t);
}

// Holds the records the reader fills and marks them with sentinels before each run, so that a test
// can tell a stored value from a field left alone. Tests with several cases call TearDown and
// SetUp themselves to start each one with a new directory, reset channels and marked records.
class TurbineInputTest : public test::ScratchDirTest {
protected:
  // IERR is not reset here. A loop that expects 0 after a case that may have set it has to clear
  // it itself.
  void SetUp() override {
    test::ScratchDirTest::SetUp();
    std::fill(std::begin(CT.U), std::end(CT.U), SENTINEL);
    std::fill(std::begin(CT.C), std::end(CT.C), SENTINEL);
    CP = CT;
    // A member without a value in this list would not start at the sentinel, and a stray write to
    // it could go unnoticed.
    control = {ISENTINEL, ISENTINEL, ISENTINEL, ISENTINEL,
               ISENTINEL, ISENTINEL, ISENTINEL, ISENTINEL};
    // The record is filled as one run of floats, which relies on RotorData having float members
    // only. A member of another type would receive the bit pattern of SENTINEL and not its value.
    float* r = reinterpret_cast<float*>(&rotor);
    std::fill(r, r + sizeof(RotorData) / sizeof(float), SENTINEL);
  }

  // Runs the reader on `text` and returns the result file; the turbine input stays open.
  std::string run(const std::string& text) {
    test::write_file("turbine.inp", text);
    EXPECT_EQ(channel_open(UNIT_TURBINE_INPUT, "turbine.inp", OpenMode::must_exist), 0);
    EXPECT_EQ(channel_open(UNIT_RESULT_FILE, "result.out", OpenMode::replace), 0);
    READ_TURBINE_INPUT(control, rotor, CT, CP, UNIT_TURBINE_INPUT, UNIT_RESULT_FILE, IERR);
    // The result file is closed before it is read back, so that the text is on disk. The turbine
    // input is left open on purpose: next_unread_line continues from the place where the reader
    // stopped.
    channel_close(UNIT_RESULT_FILE);
    return test::read_file("result.out");
  }

  // The next line holding some text that the reader left on the turbine input channel.
  std::string next_unread_line() {
    // Lines of blanks are skipped, so the answer is the same in the layout with empty lines. If
    // nothing but such lines is left, the marker for the end of the file is returned, which
    // matches none of the test lines.
    std::string line;
    std::int32_t number = 0;
    while (channel_read_line(UNIT_TURBINE_INPUT, line, number)) {
      if (line.find_first_not_of(' ') != std::string::npos) return line;
    }
    return "<end of file>";
  }

  // Checks a sample of the scalars: four integers and five reals. The tables are left out because
  // thrust rows go into CT while they are being read, so a later refusal may find them filled.
  void expect_scalars_untouched() {
    EXPECT_EQ(control.IMETH, ISENTINEL);
    EXPECT_EQ(control.NCT, ISENTINEL);
    EXPECT_EQ(control.NCP, ISENTINEL);
    EXPECT_EQ(control.INOTCH, ISENTINEL);
    EXPECT_EQ(rotor.RADIUS, SENTINEL);
    EXPECT_EQ(rotor.TMEAN, SENTINEL);
    EXPECT_EQ(rotor.RPM, SENTINEL);
    EXPECT_EQ(rotor.OMEGA0, SENTINEL);
    EXPECT_EQ(rotor.DT_NOTCH, SENTINEL);
  }

  ControlData control{};
  RotorData rotor{};
  CoefTable CT{}, CP{};
  std::int32_t IERR = 0;
};

// One set of values is written in three layouts and compared with one echo, so the layout may
// influence neither the text nor the stored numbers.
TEST_F(TurbineInputTest, ValidFileIsEchoedAndStoredWhateverItsLayout) {
  const TurbineFile t = turbine_case();
  for (Layout layout : {Layout::plain, Layout::empty_lines, Layout::commas_and_continued_lines}) {
    SCOPED_TRACE(static_cast<int>(layout));
    TearDown();
    SetUp();
    // The reader does not clear the status, so a value left by an earlier case would stay and fail
    // the check below.
    IERR = 0;
    EXPECT_EQ(run(join(turbine_lines(t, layout))), full_echo(t));
    EXPECT_EQ(IERR, 0);

    EXPECT_EQ(control.IMETH, t.IMETH);
    EXPECT_EQ(control.NCT, 3);
    EXPECT_EQ(control.NCP, 2);
    EXPECT_EQ(control.INOTCH, t.INOTCH);
    // Fields the turbine input does not own are left alone.
    EXPECT_EQ(control.NT, ISENTINEL);
    EXPECT_EQ(control.ICOH, ISENTINEL);
    EXPECT_EQ(control.IWTYP, ISENTINEL);
    EXPECT_EQ(rotor.UMEAN, SENTINEL);
    EXPECT_EQ(rotor.UCUR, SENTINEL);
    EXPECT_EQ(rotor.TURB, SENTINEL);

    // Stored values are compared exactly, although the echo rounds them to one or two decimals.
    // The file must therefore carry enough digits to give back the same float, as with 0.2f, which
    // is written as 0.200000003.
    EXPECT_EQ(rotor.RADIUS, t.RADIUS);
    EXPECT_EQ(rotor.TMEAN, t.TMEAN);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rotor.XAXIS[i], t.XAXIS[i]);
    EXPECT_EQ(rotor.RPM, t.RPM);
    EXPECT_EQ(rotor.INERTIA, t.INERTIA);
    EXPECT_EQ(rotor.OMEGA0, t.OMEGA0);
    EXPECT_EQ(rotor.ZETAD, t.ZETAD);
    EXPECT_EQ(rotor.ZETAN, t.ZETAN);
    EXPECT_EQ(rotor.WINDDIR, t.WINDDIR);
    EXPECT_EQ(rotor.DT_NOTCH, t.DT_NOTCH);
    for (std::size_t k = 0; k < t.ct.size(); ++k) {
      EXPECT_EQ(CT.U[k], t.ct[k].U);
      EXPECT_EQ(CT.C[k], t.ct[k].C);
    }
    for (std::size_t k = 0; k < t.cp.size(); ++k) {
      EXPECT_EQ(CP.U[k], t.cp[k].U);
      EXPECT_EQ(CP.C[k], t.cp[k].C);
    }
    // Indices count from 0, so with three thrust rows index 3 is the first one past the table; for
    // the two power rows it is index 2.
    EXPECT_EQ(CT.U[3], SENTINEL) << "rows past NCT are not written";
    EXPECT_EQ(CP.C[2], SENTINEL) << "rows past NCP are not written";
    // Reading ends with the last power row. Whatever follows in the file stays unread on the
    // channel.
    EXPECT_EQ(next_unread_line(), "Not read: anything after the power table");
  }
}

TEST_F(TurbineInputTest, SwitchValuesSelectTheirEchoTexts) {
  struct Case {
    std::int32_t IMETH, INOTCH;
  };
  // Only accepted values are used here; the text for a wrong value is covered by the refusal
  // cases. IERR needs no reset, since none of these runs sets it.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0, 1}}) {
    SCOPED_TRACE(::testing::Message() << "IMETH " << c.IMETH << " INOTCH " << c.INOTCH);
    TearDown();
    SetUp();
    TurbineFile t = turbine_case();
    t.IMETH = c.IMETH;
    t.INOTCH = c.INOTCH;
    EXPECT_EQ(run(join(turbine_lines(t, Layout::plain))), full_echo(t));
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(control.IMETH, c.IMETH);
    EXPECT_EQ(control.INOTCH, c.INOTCH);
  }
}

// Each refusal: what the result file shows, and the first line the reader left unread.
TEST_F(TurbineInputTest, RefusalsStopReadingAtTheirPointAndStoreNoScalar) {
  // change edits the standard case before its lines are written, and expected receives the edited
  // values, so the echo shows the refused number. next_line is the first line with text that is
  // still on the channel afterwards.
  struct Case {
    const char* name;
    std::function<void(TurbineFile&)> change;
    std::function<std::string(const TurbineFile&)> expected;
    const char* next_line;
  };
  const std::vector<Case> cases = {
      {"IMETH = 2", [](TurbineFile& t) { t.IMETH = 2; },
       [](const TurbineFile& t) { return banner() + rotor_echo(t) + method_echo(t); },
       "Notch-filter"},
      {"IMETH = -1", [](TurbineFile& t) { t.IMETH = -1; },
       [](const TurbineFile& t) { return banner() + rotor_echo(t) + method_echo(t); },
       "Notch-filter"},
      {"INOTCH = 3", [](TurbineFile& t) { t.INOTCH = 3; },
       [](const TurbineFile& t) {
         // The notch section is echoed in full with the wrong switch, and reading stops ahead of
         // the comment lines of the thrust table.
         return banner() + rotor_echo(t) + method_echo(t) + notch_echo(t);
       },
       "Thrust-table"},
      {"NCT = 51", [](TurbineFile& t) { t.NCT = 51; },
       [](const TurbineFile& t) {
         // The count is checked straight after it is read: the column heading is still unread and
         // the thrust section is not started. The file holds just three rows here, so the declared
         // count alone causes the refusal.
         return banner() + rotor_echo(t) + method_echo(t) + notch_echo(t) +
                too_many_rows("NCT", 51);
       },
       "'    U      Ct'"},
      {"NCP = 51", [](TurbineFile& t) { t.NCP = 51; },
       [](const TurbineFile& t) {
         // The power table differs from the thrust table: its column heading is read before the
         // count is checked, so the first unread line is the first power row. The thrust table is
         // complete in the echo by then.
         return banner() + rotor_echo(t) + method_echo(t) + notch_echo(t) + thrust_table(t) +
                too_many_rows("NCP", 51);
       },
       "3 0.200000003"},
      {"NCT = 12345 (wider than I4)", [](TurbineFile& t) { t.NCT = 12345; },
       [](const TurbineFile& t) {
         // The refusal text prints the count as four asterisks, because five digits do not fit;
         // the limit beside it stays readable.
         return banner() + rotor_echo(t) + method_echo(t) + notch_echo(t) +
                too_many_rows("NCT", 12345);
       },
       "'    U      Ct'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    TurbineFile t = turbine_case();
    c.change(t);
    // Cleared for each case, so the -1 below must come from this run and not from the previous
    // refusal.
    IERR = 0;
    EXPECT_EQ(run(join(turbine_lines(t, Layout::plain))), c.expected(t));
    EXPECT_EQ(IERR, -1);
    expect_scalars_untouched();
    EXPECT_EQ(next_unread_line(), c.next_line);
  }
}

// Thrust rows are stored as they are read, while the scalars wait at least until both counts are
// accepted. After a refused NCP a caller therefore finds a filled CT next to an unchanged NCT and
// must go by IERR.
TEST_F(TurbineInputTest, ThrustRowsReadBeforeAPowerTableRefusalStayInTheTable) {
  TurbineFile t = turbine_case();
  t.NCP = 51;
  run(join(turbine_lines(t, Layout::plain)));
  EXPECT_EQ(IERR, -1);
  for (std::size_t k = 0; k < t.ct.size(); ++k) {
    EXPECT_EQ(CT.U[k], t.ct[k].U);
    EXPECT_EQ(CT.C[k], t.ct[k].C);
  }
  // The refusal comes before the first power row is read, so nothing has reached CP.
  EXPECT_EQ(CP.U[0], SENTINEL);
}

// Covers both ends of the accepted range: 50 rows, the largest count taken, and counts of 0 and
// -4, where no row is read and the echo shows headings only.
TEST_F(TurbineInputTest, TableSizesUpToFiftyAreAcceptedAndZeroOrLessGivesAnEmptyTable) {
  struct Case {
    std::size_t rows;      // rows given in each table
    std::int32_t declared; // the count on file; -1: the number of rows given
  };
  for (const Case c : {Case{50, -1}, Case{0, -1}, Case{0, -4}}) {
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, count " << c.declared);
    TearDown();
    SetUp();
    TurbineFile t = turbine_case();
    t.ct.clear();
    t.cp.clear();
    for (std::size_t k = 0; k < c.rows; ++k) {
      // Speeds rise in steps of 0.5 from 0 to 24.5, thrust values fall from 1.0 to about 0.51 and
      // power values rise from 0 to about 0.245. Every row differs from its neighbours, so a
      // shifted or repeated row would show.
      const float u = 0.5f * static_cast<float>(k);
      t.ct.push_back({u, 1.0f - 0.01f * static_cast<float>(k)});
      t.cp.push_back({u, 0.005f * static_cast<float>(k)});
    }
    // With -1 the file gets the real number of rows, 50 or 0; with -4 that negative count itself
    // is written.
    t.NCT = t.NCP = c.declared;
    IERR = 0;
    EXPECT_EQ(run(join(turbine_lines(t, Layout::plain))), full_echo(t));
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(control.NCT, t.nct());
    EXPECT_EQ(control.NCP, t.ncp());
    // The last accepted row is checked by itself at index 49, where a loop that ended one row
    // early would leave the sentinel.
    if (c.rows == 50) {
      EXPECT_EQ(CT.U[49], t.ct[49].U);
      EXPECT_EQ(CT.C[49], t.ct[49].C);
      EXPECT_EQ(CP.C[49], t.cp[49].C);
    } else {
      EXPECT_EQ(CT.U[0], SENTINEL);
      EXPECT_EQ(CP.U[0], SENTINEL);
    }
  }
}

// Speeds out of order are accepted as read, and the console names the first row that breaks
// the order the look-up assumes (ascending when the first speed is below the last).
TEST_F(TurbineInputTest, TableSpeedsOutOfOrderAreWarnedOnceAndStillAccepted) {
  // console is the complete text expected on standard output; an empty string means that no
  // warning may appear.
  struct Case {
    const char* what;
    std::vector<float> ct_speeds, cp_speeds;
    std::string console;
  };
  // The direction comes from the first and last speed. 3 to 25 is ascending, so 9 after 12 breaks
  // it at row 3; 25 to 3 is descending, so 15 after 10 breaks it at row 4. Equal neighbours such
  // as 11.4 twice are allowed, and the second dip, from 9 to 7, is not reported. Rows are counted
  // from 1.
  const std::vector<Case> cases = {
      {"both in order, one with a step", {3, 11.4f, 11.4f, 25}, {25, 11.4f, 3}, ""},
      {"thrust table dips at row 3",
       {3, 12, 9, 25},
       {3, 11.4f},
       " WARNING : Thrust coefficient table: wind speeds not monotonic at row 3 (U = 9 after "
       "12); the table is used as read.\n"},
      {"descending power table rises at row 4, thrust table dips twice",
       {3, 12, 9, 7, 25},
       {25, 20, 10, 15, 3},
       " WARNING : Thrust coefficient table: wind speeds not monotonic at row 3 (U = 9 after "
       "12); the table is used as read.\n"
       " WARNING : Power coefficient table: wind speeds not monotonic at row 4 (U = 15 after "
       "10); the table is used as read.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    TurbineFile t = turbine_case();
    t.ct.clear();
    t.cp.clear();
    // The coefficients are constant because only the speeds matter for the warning.
    for (float u : c.ct_speeds) t.ct.push_back({u, 0.5f});
    for (float u : c.cp_speeds) t.cp.push_back({u, 0.4f});
    IERR = 0;
    ::testing::internal::CaptureStdout();
    // The warning belongs on the console alone: the result file must match the normal echo, and
    // the status stays 0.
    const std::string echo = run(join(turbine_lines(t, Layout::plain)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.console);
    EXPECT_EQ(echo, full_echo(t));
    EXPECT_EQ(IERR, 0);
    EXPECT_EQ(control.NCT, t.nct());
    for (std::size_t k = 0; k < t.ct.size(); ++k) EXPECT_EQ(CT.U[k], t.ct[k].U);
    for (std::size_t k = 0; k < t.cp.size(); ++k) EXPECT_EQ(CP.U[k], t.cp[k].U);
  }
}

// The limit lies in the print field and not in the value. 1000.00 and -100.00 need seven places
// where six are given, and the inertia needs eleven where eight are given.
TEST_F(TurbineInputTest, ValuesTooWideForTheirFieldPrintAsterisksAndAreStoredUnchanged) {
  TurbineFile t = turbine_case();
  t.RADIUS = 1000.0f;
  t.INERTIA = 123456789.0f;
  t.ct[0].U = -100.0f;
  const std::string echo = run(join(turbine_lines(t, Layout::plain)));
  EXPECT_EQ(echo, full_echo(t));
  // Expected and actual echo could agree and still hold no asterisks, so the filled fields are
  // also searched for literally. The line end makes the six-place pattern miss the eight-place
  // field.
  EXPECT_NE(echo.find(".:******\n"), std::string::npos);
  EXPECT_NE(echo.find(".:********\n"), std::string::npos);
  // Three blanks, six asterisks and five blanks are the start of a table row whose speed did not
  // fit; its coefficient still follows in its own column.
  EXPECT_NE(echo.find("   ******     "), std::string::npos);
  EXPECT_EQ(IERR, 0);
  EXPECT_EQ(rotor.RADIUS, 1000.0f);
  // A float cannot hold 123456789 exactly, but the constant here is rounded in the same way as the
  // one written to the file, so the comparison is exact.
  EXPECT_EQ(rotor.INERTIA, 123456789.0f);
  EXPECT_EQ(CT.U[0], -100.0f);
}

// The file is valid and is read to its end, yet the -5 set beforehand must still be there. A
// caller who wants to recognise success has to set IERR to 0 before the call.
TEST_F(TurbineInputTest, ARefusalKeepsAStatusTheCallerAlreadySet) {
  IERR = -5;
  run(join(turbine_lines(turbine_case(), Layout::plain)));
  EXPECT_EQ(IERR, -5) << "the reader never sets the status to 0";
}

// The second console line when a line of values fails after an empty line was passed over.
std::string empty_line_note(int line) {
  // The text must match character for character, including the file name that the tests use for
  // the turbine input.
  return "KELDRANOR: note: line " + std::to_string(line) +
         " of \"turbine.inp\" is empty and was passed over; if it is meant as a comment line, "
         "give it some text: an empty comment line makes the next line serve as that comment, "
         "and every line after it is read one line early.\n";
}

// An unreadable or missing line ends the process with a report naming file and line; what
// was written to the result file before survives. When an empty line was passed over before
// a line of values failed, a second line names it: an empty comment line shifts every later
// line, and the report alone blames a line that is not at fault.
TEST_F(TurbineInputTest, UnreadableOrMissingLinesEndTheProcessNamingFileAndLine) {
  // damage edits the finished lines, not the values, so it can produce text that TurbineFile could
  // not. report is a pattern and is searched for within the error output, whereas the note is
  // compared literally.
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> damage;
    const char* report; // pattern for the console report
    int empty_line;     // the empty line the note names (0: no note)
  };
  const std::vector<Case> cases = {
      {"a letter in the rotor line",
       [](std::vector<std::string>& l) { l[5] = "63.0 1.0 x 0.0 12.1 38759.2 270.0"; },
       "rotor line.*\"turbine\\.inp\", line 6, item 3", 0},
      {"a real where IMETH belongs", [](std::vector<std::string>& l) { l[8] = "1.5 30.0"; },
       "control method line.*\"turbine\\.inp\", line 9, item 1", 0},
      {"file ends inside the thrust table", [](std::vector<std::string>& l) { l.resize(17); },
       "thrust table row 2.*\"turbine\\.inp\".*end of file after line 17", 0},
      // Comment line 4 left empty: the rotor line serves as comment 5, and the rotor read
      // meets comment line 7.
      {"an empty comment line before the rotor line",
       [](std::vector<std::string>& l) { l[3] = ""; },
       "rotor line.*\"turbine\\.inp\", line 7, item 1", 4},
      // A comment line of blanks is empty too: the control method line serves as comment 8.
      {"a comment line of blanks before the control method line",
       [](std::vector<std::string>& l) { l[6] = "   "; },
       "control method line.*\"turbine\\.inp\", line 10, item 1", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = turbine_lines(turbine_case(), Layout::plain);
    c.damage(lines);
    // No fresh directory is needed for each case: the input is written anew here, and the result
    // file is opened in replace mode.
    test::write_file("turbine.inp", join(lines));
    // The reader ends the whole process on such a line, so it runs in a child and the test goes on
    // to examine the exit status and the error output.
    const test_support::ChildOutcome child = test_support::run_in_child([&] {
      channel_open(UNIT_TURBINE_INPUT, "turbine.inp", OpenMode::must_exist);
      channel_open(UNIT_RESULT_FILE, "result.out", OpenMode::replace);
      // The process ends inside this call and the lambda closes no channel, so text already
      // written has to reach the result file on the way out.
      READ_TURBINE_INPUT(control, rotor, CT, CP, UNIT_TURBINE_INPUT, UNIT_RESULT_FILE, IERR);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, FATAL_EXIT_STATUS);
    EXPECT_TRUE(test_support::contains_pattern(child.err, c.report)) << child.err;
    const std::string note = c.empty_line > 0 ? empty_line_note(c.empty_line) : "";
    // The note must be present exactly when the case names an empty line. It would mislead where
    // the damaged line itself is at fault.
    EXPECT_EQ(child.err.find("KELDRANOR: note:") == std::string::npos, c.empty_line == 0)
        << child.err;
    if (c.empty_line > 0) {
      // Sizes are unsigned: if the output were shorter than the note, the subtraction below would
      // wrap around to a huge position.
      ASSERT_GE(child.err.size(), note.size());
      EXPECT_EQ(child.err.substr(child.err.size() - note.size()), note) << "the last line";
    }
    // Only the leading banner is compared, because how much of the echo follows depends on where
    // the case fails.
    EXPECT_EQ(test::read_file("result.out").substr(0, banner().size()), banner());
  }
}

// The reader's labels are the one copy the tests build their echoes from; the echo that
// docs/outputs.md shows the user is the copy typed by hand, held to it here.
TEST(TurbineEchoLabels, TheOutputsDocShowsEachLabelOfTheEcho) {
  const std::string docs = test::read_file(KELDRANOR_SOURCE_DIR "/docs/outputs.md");
  ASSERT_FALSE(docs.empty());
  for (std::string_view label : turbine_echo::ALL) {
    EXPECT_NE(docs.find("  " + std::string(label)), std::string::npos) << label;
  }
}

} // namespace
} // namespace keldranor
