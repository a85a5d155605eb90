// Free-format (list-directed) reads: values, separators, slash, quotes, continuation, line
// ends, and the reports of end of file and unreadable values.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/channels.hpp"
#include "platform/listread.hpp"
#include "platform/platform_test_support.hpp"

namespace {

using namespace keldranor;

// The tests in this fixture that read a file use this one channel, so input() has to close it
// before it can be opened on the next content.
constexpr std::int32_t INPUT_UNIT = 85;
// No input below contains this number, so finding it after a read proves the item was not
// assigned. It is exact in binary, which makes the plain equality checks valid.
constexpr float UNTOUCHED = -777.0f; // what an item holds before a read
constexpr std::int32_t UNTOUCHED_INT = -777;

class ListRead : public keldranor::test_support::ScratchDirTest {
protected:
  // Puts `content` in a file and opens it on the input unit.
  void input(const std::string& content, const char* name = "input.inp") {
    // Table-driven tests call this once per case on the same unit. Closing first detaches the
    // previous case's file before it is rewritten, and the result is ignored because the first
    // call finds nothing the test has opened.
    channel_close(INPUT_UNIT);
    keldranor::test_support::write_file(name, content);
    // A failed assertion here returns from this helper and not from the calling test, so the test
    // carries on with the failure already recorded.
    ASSERT_EQ(channel_open(INPUT_UNIT, name, OpenMode::must_exist), 0);
  }
};

// Exponents may be written with E or D in either case, the digits before or after the point may be
// absent, and leading zeros are allowed.
TEST_F(ListRead, RealsAcceptEveryFortranForm) {
  struct Case {
    const char* token;
    double value; // the decimal value, rounded once more to single precision below
  };
  // The last three rows sit at the edges of single precision: the largest finite value, the
  // smallest normal one and the smallest subnormal one. 1.4e-45 therefore has to survive as a
  // nonzero value and not collapse to zero.
  const std::vector<Case> cases = {
      {"10", 10.0},
      {"10.", 10.0},
      {".5", 0.5},
      {"+1.5E3", 1500.0},
      {"1.5e-3", 1.5e-3},
      {"1.5D-3", 1.5e-3},
      {"1.5d-3", 1.5e-3},
      {"-2.25", -2.25},
      {"0", 0.0},
      {"007.250", 7.25},
      {"1E+2", 100.0},
      {"-.75d0", -0.75},
      {"63.0", 63.0},
      {"0.1", 0.1},
      {"3.4028235E38", 3.4028234663852886e38},
      {"1.17549435e-38", 1.17549435e-38},
      {"1.4e-45", 1.4e-45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    input(std::string(c.token) + "\n");
    // Set again for every case, so a read that assigns nothing cannot pass on the value left by
    // the case before.
    float v = UNTOUCHED;
    ReadReport report;
    ASSERT_EQ(list_read(INPUT_UNIT, {read_real(v)}, &report), ReadOutcome::ok)
        << report.message("a real");
    // The decimals chosen are far from single-precision ties, so rounding through double is exact.
    EXPECT_EQ(v, static_cast<float>(c.value));
  }
}

// The two ends of the range are treated differently: a magnitude too large is an unreadable value
// and leaves the item alone, while one too small succeeds as a zero that keeps its sign.
TEST_F(ListRead, RealsBeyondSinglePrecisionAreRefusedAndTinyOnesReadAsZero) {
  input("1e39\n");
  float a = UNTOUCHED, b = UNTOUCHED, c = UNTOUCHED, d = UNTOUCHED;
  ReadReport report;
  EXPECT_EQ(list_read(INPUT_UNIT, {read_real(a)}, &report), ReadOutcome::bad_value);
  EXPECT_EQ(report.text, "1e39");
  EXPECT_EQ(a, UNTOUCHED);

  input("-1e39\n");
  EXPECT_EQ(list_read(INPUT_UNIT, {read_real(b)}, &report), ReadOutcome::bad_value);
  EXPECT_EQ(report.text, "-1e39");

  input("1E-50 -1d-60\n");
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(c), read_real(d)}, &report), ReadOutcome::ok);
  EXPECT_EQ(c, 0.0f);
  // Positive and negative zero compare equal, so the sign bit has to be tested separately.
  EXPECT_FALSE(std::signbit(c));
  EXPECT_EQ(d, 0.0f);
  EXPECT_TRUE(std::signbit(d));
}

// Several of these tokens, such as nan, Infinity and 0x1p3, are accepted by the C library's number
// parser, so the reader has to reject them itself. The repeat form 3*1.0 is refused as well.
TEST_F(ListRead, TokensThatAreNotRealsAreRefusedWithTheirText) {
  const std::vector<std::string> tokens = {
      "1.5.3", "1.5E",
      "E5",    ".",
      "+",     "-",
      "nan",   "NaN",
      "inf",   "Infinity",
      "0x1p3", "1.5Q3",
      "3*1.0", "1.5+3",
      "1_000", "'1.0'",
      "1.0f",  "--1",
      "1e5.0", "O.5",
      "1e+",   "1.5 e3" /* two tokens: the first reads, the second does not */,
  };
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    // The bad token stands between two good ones, which shows in one read that the item before it
    // is stored, that it is reported as item 2, and that reading stops before the item after it.
    input("1.0 " + token + " 2.0\n");
    float first = UNTOUCHED, second = UNTOUCHED, third = UNTOUCHED;
    ReadReport report;
    ASSERT_EQ(
        list_read(INPUT_UNIT, {read_real(first), read_real(second), read_real(third)}, &report),
        ReadOutcome::bad_value);
    EXPECT_EQ(first, 1.0f) << "values read before the failure keep their new value";
    EXPECT_EQ(third, UNTOUCHED);
    EXPECT_EQ(report.line, 1);
    EXPECT_EQ(report.file, "input.inp");
    // This line is "1.0 1.5 e3 2.0", so the blank splits the token: 1.5 goes to the second item
    // and e3 fails as the third.
    if (token == "1.5 e3") {
      EXPECT_EQ(report.item, 3);
      EXPECT_EQ(report.text, "e3");
    } else {
      EXPECT_EQ(second, UNTOUCHED);
      EXPECT_EQ(report.item, 2);
      EXPECT_EQ(report.text, token);
    }
  }
}

// Both ends of the 32-bit range must read, so the negative limit cannot be parsed as a positive
// number and then negated in 32 bits.
TEST_F(ListRead, IntegersTakeASignAndDigitsOnly) {
  struct Accepted {
    const char* token;
    std::int32_t value;
  };
  for (const Accepted& c :
       std::vector<Accepted>{{"0", 0},
                             {"+7", 7},
                             {"-7", -7},
                             {"007", 7},
                             {"2147483647", 2147483647},
                             {"-2147483648", std::numeric_limits<std::int32_t>::min()}}) {
    SCOPED_TRACE(c.token);
    input(std::string(c.token) + "\n");
    std::int32_t v = UNTOUCHED_INT;
    ASSERT_EQ(list_read(INPUT_UNIT, {read_int(v)}), ReadOutcome::ok);
    EXPECT_EQ(v, c.value);
  }
  // Declaring the loop variable as a string converts the literals, which the concatenation below
  // needs. 2147483648 and -2147483649 lie one step outside the range, and 3. and 1e3 are refused
  // although their values are whole.
  for (const std::string token : {"3.5", "3.", "1e3", "2147483648", "-2147483649", "+", "-", "0x10",
                                  "12a", "1D0", "'1'", "99999999999999999999"}) {
    SCOPED_TRACE(token);
    input(token + "\n");
    std::int32_t v = UNTOUCHED_INT;
    ReadReport report;
    ASSERT_EQ(list_read(INPUT_UNIT, {read_int(v)}, &report), ReadOutcome::bad_value);
    EXPECT_EQ(v, UNTOUCHED_INT);
    EXPECT_EQ(report.text, token);
    EXPECT_EQ(report.item, 1);
  }
}

TEST_F(ListRead, SeparatorsNullValuesSlashAndContinuation) {
  struct Case {
    const char* what;
    std::string content;
    ReadOutcome outcome;
    // Expected contents of the three items after the read, where the untouched marker stands both
    // for a null value and for an item the read did not get to.
    float a, b, c;
  };
  const float U = UNTOUCHED;
  // A line end counts as a blank and not as a separator of its own. "1," followed by "2,"
  // therefore gives 1 and 2, while "1," followed by ",3" has two commas with only blanks between
  // them and gives a null second item.
  const std::vector<Case> cases = {
      {"blanks", "1 2 3\n", ReadOutcome::ok, 1, 2, 3},
      {"commas", "1,2,3\n", ReadOutcome::ok, 1, 2, 3},
      {"commas with blanks around", "1 , 2 ,3\n", ReadOutcome::ok, 1, 2, 3},
      {"tabs", "\t1\t2\t\t3\t\n", ReadOutcome::ok, 1, 2, 3},
      {"rest of the line ignored", "1 2 3 4 anything at all\n", ReadOutcome::ok, 1, 2, 3},
      {"continued on the next lines", "1\n2\n3\n", ReadOutcome::ok, 1, 2, 3},
      {"continued after a comma at the line end", "1,\n2,\n3\n", ReadOutcome::ok, 1, 2, 3},
      {"empty and blank lines passed over", "\n   \n\t\n1 2\n\n 3\n", ReadOutcome::ok, 1, 2, 3},
      {"two commas give a null value", "1,,3\n", ReadOutcome::ok, 1, U, 3},
      {"blanks between two commas", "1, ,3\n", ReadOutcome::ok, 1, U, 3},
      {"leading comma gives a null first value", ",2,3\n", ReadOutcome::ok, U, 2, 3},
      {"commas only", ",,,\n", ReadOutcome::ok, U, U, U},
      {"comma at a line end then a comma", "1,\n,3\n", ReadOutcome::ok, 1, U, 3},
      {"slash ends the read", "1 2 /\n3\n", ReadOutcome::ok, 1, 2, U},
      {"slash right after a value", "1/ 2 3\n", ReadOutcome::ok, 1, U, U},
      {"slash after a comma", "1,/\n", ReadOutcome::ok, 1, U, U},
      {"slash first", "/ 1 2 3\n", ReadOutcome::ok, U, U, U},
      {"slash on a continuation line", "1\n2 / 3\n", ReadOutcome::ok, 1, 2, U},
      {"windows line ends", "1 2\r\n\r\n3\r\n", ReadOutcome::ok, 1, 2, 3},
      {"last line without newline", "1 2\n3", ReadOutcome::ok, 1, 2, 3},
      {"stray carriage return as a blank", "1\r2\r\r\n3\n", ReadOutcome::ok, 1, 2, 3},
      {"end of file before the last value", "1 2\n\n", ReadOutcome::end_of_file, 1, 2, U},
      {"empty file", "", ReadOutcome::end_of_file, U, U, U},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input(c.content);
    float a = U, b = U, d = U;
    // The outcome is checked without stopping, so the items are compared on the end-of-file rows
    // too: "1 2" with nothing after it still stores 1 and 2.
    EXPECT_EQ(list_read(INPUT_UNIT, {read_real(a), read_real(b), read_real(d)}), c.outcome);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(d, c.c);
  }
}

// A read drops whatever is left of the last line it used, whether it ended because its items were
// filled or because of a slash.
TEST_F(ListRead, EveryReadStartsOnANewLine) {
  input("1 2 3 4\n5 / 6\n7\n\n8 9\n");
  float a = UNTOUCHED, b = UNTOUCHED;
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a)}), ReadOutcome::ok);
  EXPECT_EQ(a, 1.0f);
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a), read_real(b)}), ReadOutcome::ok);
  EXPECT_EQ(a, 5.0f) << "the rest of the first line is not read";
  EXPECT_EQ(b, UNTOUCHED) << "the slash left the second item as it was";
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a)}), ReadOutcome::ok);
  EXPECT_EQ(a, 7.0f) << "the slash ended its line too";
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a), read_real(b)}), ReadOutcome::ok);
  EXPECT_EQ(a, 8.0f);
  EXPECT_EQ(b, 9.0f);
  ReadReport report;
  EXPECT_EQ(list_read(INPUT_UNIT, {read_real(a)}, &report), ReadOutcome::end_of_file);
  // The line number stays at the last line of the file and does not move on when the end is met.
  EXPECT_EQ(report.line, 5);
}

// Empty lines are skipped only while an item still needs a value. If the read without items
// skipped them too, it would take the line holding 2 and the next read would meet the end of file.
TEST_F(ListRead, AReadWithoutItemsTakesOneLineEvenAnEmptyOne) {
  input("\n2\n");
  float a = UNTOUCHED;
  ASSERT_EQ(list_read(INPUT_UNIT, {}), ReadOutcome::ok);
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a)}), ReadOutcome::ok);
  EXPECT_EQ(a, 2.0f);
  EXPECT_EQ(list_read(INPUT_UNIT, {}), ReadOutcome::end_of_file);
}

TEST_F(ListRead, TextItemsAreOneTokenOrAQuotedText) {
  struct Case {
    const char* what;
    std::string content;
    // Exact size of the result: shorter texts are padded with blanks and longer ones are cut.
    std::size_t length;
    std::string expected;
  };
  // A quote mark has a special meaning only as the first character of a token, which is why Don't
  // keeps its apostrophe. Inside a quoted text the enclosing mark is written twice to stand for
  // one, and the other kind of mark is ordinary.
  const std::vector<Case> cases = {
      {"token padded", "Rotor data\n", 8, "Rotor   "},
      {"token cut", "Rotorspesifikasjon\n", 5, "Rotor"},
      {"leading blanks skipped", "   ---- Rotor ----\n", 6, "----  "},
      {"apostrophes", "'Rotor data' ignored\n", 12, "Rotor data  "},
      {"quotation marks", "\"it's\"\n", 4, "it's"},
      {"doubled apostrophe", "'it''s'\n", 6, "it's  "},
      {"doubled quotation mark", "\"say \"\"hi\"\"\"\n", 10, "say \"hi\"  "},
      {"empty quoted text", "''\n", 3, "   "},
      {"separators inside quotes", "'a, b / c'\n", 9, "a, b / c "},
      {"unclosed quote ends with the line", "'no closing mark\nnext\n", 20, "no closing mark     "},
      {"token ends at a comma", "abc,def\n", 7, "abc    "},
      {"token ends at a slash", "KELDRANOR/input\n", 12, "KELDRANOR   "},
      {"quote inside a token", "Don't\n", 5, "Don't"},
      {"windows line end", "'Rotor'\r\n", 5, "Rotor"},
      {"empty lines passed over", "\n\n  \nComment\n", 7, "Comment"},
      {"zero length", "anything\n", 0, ""},
      {"eighty characters", std::string(100, 'x') + "\n", 80, std::string(80, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input(c.content);
    // Starts with other text so that leftovers would show, above all in the zero-length case,
    // where the read must empty the string.
    std::string text = "previous";
    ReadReport report;
    ASSERT_EQ(list_read(INPUT_UNIT, {read_text(text, c.length)}, &report), ReadOutcome::ok)
        << report.message("a text");
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(ListRead, TextReadsTheirSlashAndNullAsOtherItems) {
  input("/ comment\n, comment\n");
  std::string text = "previous";
  ASSERT_EQ(list_read(INPUT_UNIT, {read_text(text, 8)}), ReadOutcome::ok);
  EXPECT_EQ(text, "previous") << "a leading slash ends the read";
  ASSERT_EQ(list_read(INPUT_UNIT, {read_text(text, 8)}), ReadOutcome::ok);
  EXPECT_EQ(text, "previous") << "a leading comma gives a null value";
}

// After the closing mark a blank, a separator or the line end has to follow. The report then holds
// the whole token with its quote marks, and the item keeps its old text.
TEST_F(ListRead, AClosingQuoteMustEndTheToken) {
  input("'Rotor'-data\n");
  std::string text = "previous";
  ReadReport report;
  ASSERT_EQ(list_read(INPUT_UNIT, {read_text(text, 8)}, &report), ReadOutcome::bad_value);
  EXPECT_EQ(report.text, "'Rotor'-data");
  EXPECT_EQ(text, "previous");
}

TEST_F(ListRead, MixedItemsOverSeveralLines) {
  input("  1  0.5\n\n\"Bruk vind direkte.\"  7\n-3\n");
  std::int32_t imeth = UNTOUCHED_INT, count = UNTOUCHED_INT, last = UNTOUCHED_INT;
  float tmean = UNTOUCHED;
  std::string select;
  ASSERT_EQ(list_read(INPUT_UNIT, {read_int(imeth), read_real(tmean), read_text(select, 20),
                                   read_int(count), read_int(last)}),
            ReadOutcome::ok);
  EXPECT_EQ(imeth, 1);
  EXPECT_EQ(tmean, 0.5f);
  EXPECT_EQ(select, "Bruk vind direkte.  ");
  EXPECT_EQ(count, 7);
  EXPECT_EQ(last, -3);
}

TEST_F(ListRead, ReportsNameTheFileTheLineTheItemAndTheText) {
  input("comment 1\ncomment 2\ncomment 3\ncomment 4\ncomment 5\n63.0 1.0 O.5 0.0 12.1 4.0e7 0.0\n",
        "turb.inp");
  std::string comment;
  // Each pass stores the word before the blank and discards the number after it, moving the file
  // on by one line.
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(list_read(INPUT_UNIT, {read_text(comment, 80)}), ReadOutcome::ok);
  float r[7];
  ReadReport report;
  ASSERT_EQ(list_read(INPUT_UNIT,
                      {read_real(r[0]), read_real(r[1]), read_real(r[2]), read_real(r[3]),
                       read_real(r[4]), read_real(r[5]), read_real(r[6])},
                      &report),
            ReadOutcome::bad_value);
  EXPECT_EQ(report.outcome, ReadOutcome::bad_value);
  EXPECT_EQ(report.file, "turb.inp");
  // Lines are counted from the start of the file across all reads, here five comments and then the
  // sixth line, whereas items are counted from 1 within the failing read.
  EXPECT_EQ(report.line, 6);
  EXPECT_EQ(report.item, 3);
  EXPECT_EQ(report.text, "O.5");
  EXPECT_EQ(report.message("the rotor line: 7 reals"),
            "KELDRANOR: cannot read the rotor line: 7 reals from file \"turb.inp\", line 6, item "
            "3: \"O.5\"");
}

TEST_F(ListRead, EndOfFileIsReportedAfterTheLastLine) {
  struct Case {
    const char* what;
    std::string content;
    // Number of the last line in the file, or 0 when there is none.
    std::int32_t line;
    // The first item, counted from 1, that was left without a value: "1 2" read into three items
    // gives 3.
    std::int32_t item;
  };
  const std::vector<Case> cases = {
      {"empty file", "", 0, 1},
      {"only empty lines", "\n\n\n", 3, 1},
      {"values missing on the last line", "1 2\n", 1, 3},
      {"values missing, last line without newline", "\n1", 2, 2},
      {"slash of an earlier read does not count", "1 /\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    input(c.content, "wind.inp");
    float a = UNTOUCHED, b = UNTOUCHED, d = UNTOUCHED;
    ReadReport report;
    // This case needs a first read to use up its only line. It is picked out by its label, so the
    // label in the table and this text must change together; otherwise the slash would end the
    // checked read successfully.
    if (std::string(c.what) == "slash of an earlier read does not count") {
      ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a), read_real(b)}), ReadOutcome::ok);
    }
    ASSERT_EQ(list_read(INPUT_UNIT, {read_real(a), read_real(b), read_real(d)}, &report),
              ReadOutcome::end_of_file);
    EXPECT_EQ(report.file, "wind.inp");
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.item, c.item);
    EXPECT_EQ(report.text, "");
    EXPECT_EQ(report.message("line 4 of the wind file"),
              "KELDRANOR: cannot read line 4 of the wind file from file \"wind.inp\": end of file "
              "after line " +
                  std::to_string(c.line));
  }
}

TEST_F(ListRead, MessagesKeepControlCharactersAndLongTextsOffTheConsole) {
  // The token has 107 characters: six in the control sequences, a hundred nines and a final x that
  // makes it unreadable as a number.
  input(std::string("\x01\x1b[2J\x7f") + std::string(100, '9') + "x\n");
  float v = UNTOUCHED;
  ReadReport report;
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(v)}, &report), ReadOutcome::bad_value);
  const std::string m = report.message("a real");
  EXPECT_EQ(m.find_first_of(std::string("\x01\x1b\x7f\n", 4)), std::string::npos) << m;
  // Each control character becomes one question mark while the printable [2J between them stays,
  // so the replacement keeps the length.
  EXPECT_NE(m.find("\"??[2J?999"), std::string::npos) << m;
  // A long text is cut in the message and ends in three dots before the closing quote mark.
  EXPECT_EQ(m.substr(m.size() - 4), "...\"") << m;
  EXPECT_LT(m.size(), 200u);
  EXPECT_EQ(report.text.size(), 107u) << "the report itself holds the whole text";
}

TEST_F(ListRead, ASuccessfulReadClearsAnEarlierReport) {
  // The failed read still uses up its line, so the second read starts at the 1 and does not meet
  // the x again.
  input("x\n1\n");
  float v = UNTOUCHED;
  ReadReport report;
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(v)}, &report), ReadOutcome::bad_value);
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(v)}, &report), ReadOutcome::ok);
  EXPECT_EQ(report.outcome, ReadOutcome::ok);
  EXPECT_EQ(report.text, "");
  EXPECT_EQ(v, 1.0f);
}

TEST_F(ListRead, ReadingAUnitThatIsNotOpenIsEndOfFile) {
  float v = UNTOUCHED;
  ReadReport report;
  EXPECT_EQ(list_read(33, {read_real(v)}, &report), ReadOutcome::end_of_file);
  EXPECT_EQ(report.line, 0);
  EXPECT_EQ(v, UNTOUCHED);
  EXPECT_EQ(report.message("the rotor line"),
            "KELDRANOR: cannot read the rotor line from channel 33, which is not open");
}

// Blanks, quotes, slashes and commas are kept as ordinary characters, and just the line end is
// removed, including the carriage return of a Windows one.
TEST_F(ListRead, LineReadTakesTheNextLineAsItStands) {
  input("Wind specification\n\n  'quoted' / 1, 2  \r\nlast");
  struct Step {
    ReadOutcome outcome;
    const char* text;
    std::int32_t line_at_eof;
  };
  const std::vector<Step> steps = {
      {ReadOutcome::ok, "Wind specification", 0},
      {ReadOutcome::ok, "", 0}, // an empty line is a line here
      {ReadOutcome::ok, "  'quoted' / 1, 2  ", 0},
      {ReadOutcome::ok, "last", 0},
      {ReadOutcome::end_of_file, "last", 4},
  };
  // Declared outside the loop so that the last step can show that a read at end of file leaves the
  // earlier text in place.
  std::string text;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    ReadReport report;
    EXPECT_EQ(line_read(INPUT_UNIT, text, &report), s.outcome);
    EXPECT_EQ(text, s.text);
    EXPECT_EQ(report.outcome, s.outcome);
    if (s.outcome == ReadOutcome::end_of_file) {
      EXPECT_EQ(report.line, s.line_at_eof);
      EXPECT_EQ(report.item, 1);
      EXPECT_EQ(report.file, "input.inp");
    }
  }
}

TEST_F(ListRead, LineAndListReadsShareThePositionInTheFile) {
  // The list read must leave the file at the start of the following line. If it stopped right
  // after the 1, the second line read would return an empty remainder instead of "comment".
  input("comment\n2 1\ncomment\n8.5 0.1 7.5\n");
  std::string text;
  std::int32_t iwtyp = 0, iprint = 0;
  float t = 0, scratch = 0, u = 0;
  ASSERT_EQ(line_read(INPUT_UNIT, text), ReadOutcome::ok);
  ASSERT_EQ(list_read(INPUT_UNIT, {read_int(iwtyp), read_int(iprint)}), ReadOutcome::ok);
  ASSERT_EQ(line_read(INPUT_UNIT, text), ReadOutcome::ok);
  EXPECT_EQ(text, "comment");
  ASSERT_EQ(list_read(INPUT_UNIT, {read_real(t), read_real(scratch), read_real(u)}),
            ReadOutcome::ok);
  EXPECT_EQ(iwtyp, 2);
  EXPECT_EQ(iprint, 1);
  EXPECT_EQ(t, 8.5f);
  EXPECT_EQ(u, 7.5f);
}

TEST_F(ListRead, ALongSeriesReadsSampleBySample) {
  // Sample i holds time i/4, a scratch value and wind speed 8 + i/64: all exact in binary.
  const int samples = 20000;
  // Odd samples are separated by commas, blanks and a tab, even ones by blanks, and every fifth
  // line ends the Windows way. Six decimals are enough to write i/64 exactly: sample 1 reads
  // "0.250000 , 0.0 ,", a tab, then 8.015625.
  std::string content;
  for (int i = 0; i < samples; ++i) {
    content += std::to_string(i * 0.25) + (i % 2 ? " , 0.0 ,\t" : " 0.0 ") +
               std::to_string(8.0 + i / 64.0) + (i % 5 ? "\n" : "\r\n");
  }
  input(content);
  for (int i = 0; i < samples; ++i) {
    float t = UNTOUCHED, scratch = UNTOUCHED, u = UNTOUCHED;
    ASSERT_EQ(list_read(INPUT_UNIT, {read_real(t), read_real(scratch), read_real(u)}),
              ReadOutcome::ok)
        << i;
    ASSERT_EQ(t, static_cast<float>(i * 0.25)) << i;
    ASSERT_EQ(u, static_cast<float>(8.0 + i / 64.0)) << i;
  }
  float t = UNTOUCHED;
  // One read per sample must have used exactly one line, so nothing is left after the last.
  EXPECT_EQ(list_read(INPUT_UNIT, {read_real(t)}), ReadOutcome::end_of_file);
}

} // namespace
