// The case file parser: what it accepts, and that every refusal names file, line and key.

#include "../../standin/case_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using keldranor::standin::CaseSettings;
using keldranor::standin::parse_case_text;

namespace {

// A folder with a wind and a turbine file, so that WIND and TURBINE can be checked for existence.
class CaseFolder : public ::testing::Test {
protected:
  // The folder carries the test's name, so tests of this fixture do not share files, and leftovers
  // of an interrupted run are removed before it is filled.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("standin_case_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "inputs");
    // The unnamed stream is destroyed at the end of the statement, which closes the file before a
    // parser looks for it.
    std::ofstream(dir_ / "inputs" / "wind.inp") << "comment\n";
    std::ofstream(dir_ / "inputs" / "turbine.inp") << "comment\n";
    // This file is never written. The tests pass its path along with the text, where it serves as
    // the name in error messages and as the base for relative input paths.
    case_path_ = dir_ / "case.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path case_path_;
};

const std::vector<std::string> BASE_LINES = {
    "# a small case",               // 1
    "WIND = inputs/wind.inp",       // 2
    "TURBINE = inputs/turbine.inp", // 3
    "RESULT = run.res",             // 4
    "DURATION = 10",                // 5
    "DT = 0.1",                     // 6
    "HUBPOS = 0 0 90",              // 7
};

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// One fault put into an otherwise good case. A replaced line is reported at its own number, such
// as 6 for DT, and an appended one at 8. A null key means that the message goes straight from the
// line number to the text.
struct BadCase {
  const char* replaces; // base line starting with this text is replaced; nullptr: appended
  std::string line;     // the offending line ("" deletes the replaced line)
  const char* key;
  const char* message; // a fragment the error must hold
};

TEST_F(CaseFolder, EveryRefusalNamesFileLineAndKey) {
  // Several limits depend on the base case: DURATION = 10 with DT = 1e-12 asks for 1e13 steps, DT
  // = 25 exceeds 2 * 10, and IBODY = 3 exceeds the default of one body. 99999999999 is a whole
  // number but does not fit in 32 bits.
  const std::vector<BadCase> cases = {
      {"DT", "DT = -0.1", "DT", "must be positive, found -0.1"},
      {"DT", "DT = abc", "DT", "found \"abc\" where a number belongs"},
      {"DT", "DT = 0.1 0.2", "DT", "(1 number), found 2 values"},
      {"DT", "DT =", "DT", "no value after '='"},
      {"DT", "DT = 1e-12", "DT", "more than 100000000 steps"},
      {"DT", "DT = 25", "DT", "longer than twice DURATION"},
      {"DURATION", "DURATION = 0", "DURATION", "must be positive"},
      {"DURATION", "DURATION = 1e40", "DURATION", "found \"1e40\" where a number belongs"},
      {"HUBPOS", "HUBPOS = 0 0", "HUBPOS", "(3 numbers), found 2 values"},
      {"HUBPOS", "HUBPOS = 0, 0, inf", "HUBPOS", "found \"inf\""},
      {"WIND", "WIND = inputs/nowhere.inp", "WIND", "no such file"},
      {"TURBINE", "TURBINE = inputs", "TURBINE", "not a regular file"},
      {"RESULT", "RESULT = " + std::string(121, 'r'), "RESULT", "121 characters"},
      {nullptr, "RHO = 0", "RHO", "must be positive"},
      {nullptr, "NBODY = 0", "NBODY", "between 1 and 1000"},
      {nullptr, "NBODY = 2.5", "NBODY", "expected the number of bodies"},
      {nullptr, "IBODY = 0", "IBODY", "must be 1 or more"},
      {nullptr, "IBODY = 3", "IBODY", "body 3 does not exist among NBODY = 1 bodies"},
      {nullptr, "IREPEAT = 2", "IREPEAT", "must be 0 or 1"},
      {nullptr, "MODE = three", "MODE", "expected the host run mode"},
      {nullptr, "ICOORD = 99999999999", "ICOORD", "expected the coordinate switch"},
      {nullptr, "PITCH = 95 30", "PITCH", "between -90 and 90 degrees"},
      {nullptr, "SURGE = 2 0", "SURGE", "period must be positive"},
      {nullptr, "SURGE = 2", "SURGE", "(2 numbers), found 1 value"},
      {nullptr, "YAW = 0 -5", "YAW", "must not be negative"},
      {nullptr, "WOEHLER = 4 3.5", "WOEHLER",
       "expected the Woehler exponents of the fatigue loads "
       "(whole numbers 1 to 20), found \"3.5\""},
      {nullptr, "WOEHLER = 0", "WOEHLER", "each exponent must lie between 1 and 20, found 0"},
      {nullptr, "WOEHLER = 4 21", "WOEHLER", "between 1 and 20, found 21"},
      {nullptr, "WOEHLER = 4, 10, 4", "WOEHLER", "the exponent 4 is given twice"},
      {nullptr, "WINDSPEED = 3", "WINDSPEED", "unknown key"},
      {nullptr, "DT = 0.2", "DT", "given twice (first on line 6)"},
      {nullptr, "just some words", nullptr, "expected KEY = VALUE"},
  };
  for (const BadCase& c : cases) {
    // Each case starts from a fresh copy, so that one fault cannot hide behind the one before.
    std::vector<std::string> lines = BASE_LINES;
    std::size_t at = lines.size();
    if (c.replaces != nullptr) {
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(std::string(c.replaces) + " =", 0) == 0) at = i;
      }
      // Stops the test if the table names a key that the base case lacks, before the index is used
      // to write past the end.
      ASSERT_LT(at, lines.size()) << c.replaces;
      lines[at] = c.line;
    } else {
      lines.push_back(c.line);
    }
    CaseSettings settings;
    std::string error;
    EXPECT_FALSE(parse_case_text(join(lines), case_path_, settings, error)) << c.line;
    // For the DT cases this builds the case path followed by ":6: DT: ".
    std::string prefix = case_path_.string() + ":" + std::to_string(at + 1) + ": ";
    if (c.key != nullptr) prefix += std::string(c.key) + ": ";
    // The prefix must stand at the very start of the error, whereas the fragment checked next may
    // stand anywhere in it.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.line << "\n  gave: " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\n  gave: " << error;
  }
}

// Leaves out one required line at a time. There is no line to point to, so the expected message
// goes from the path straight to the key, and it must also show how to write the entry.
TEST_F(CaseFolder, EachMissingRequiredKeyIsNamed) {
  for (const char* key : {"WIND", "TURBINE", "RESULT", "DURATION", "DT", "HUBPOS"}) {
    std::vector<std::string> lines;
    for (const auto& l : BASE_LINES) {
      if (l.rfind(std::string(key) + " =", 0) != 0) lines.push_back(l);
    }
    CaseSettings settings;
    std::string error;
    EXPECT_FALSE(parse_case_text(join(lines), case_path_, settings, error)) << key;
    EXPECT_EQ(error.rfind(case_path_.string() + ": " + key + ": missing; give ", 0), 0u) << error;
    EXPECT_NE(error.find(std::string("as ") + key + " = ..."), std::string::npos) << error;
  }
}

TEST_F(CaseFolder, FullCaseIsReadWithItsDefaultsAndUnits) {
  // Besides the values, the text exercises the syntax: keys in either case, a quoted path, a blank
  // line, commas and blanks mixed as separators, an exponent and a leading plus sign.
  const std::string text = "# every key, in mixed case, with comments and commas\n"
                           "wind     = inputs/wind.inp   # relative to the case file\n"
                           "Turbine  = \"inputs/turbine.inp\"\n"
                           "RESULT   = my#run.res\n"
                           "\n"
                           "duration = 600\n"
                           "dt       = 0.1\n"
                           "rho      = 1.2\n"
                           "hubpos   = 1.5, -2, 90\n"
                           "nbody    = 3\n"
                           "ibody    = 2\n"
                           "mode     = 4\n"
                           "icoord   = 2\n"
                           "irepeat  = 1\n"
                           "surge    = 2 100\n"
                           "sway     = 0 0\n"
                           "heave    = 1.5 20\n"
                           "roll     = -3 12.5\n"
                           "pitch    = 4 30\n"
                           "yaw      = 1e0 60\n"
                           "woehler  = 10, 4 +7\n";
  CaseSettings settings;
  std::string error;
  ASSERT_TRUE(parse_case_text(text, case_path_, settings, error)) << error;
  // Path equality compares the spelling, not the file, so the expected path is made absolute and
  // normalised first.
  EXPECT_EQ(settings.wind_file, fs::absolute(dir_ / "inputs" / "wind.inp").lexically_normal());
  EXPECT_EQ(settings.turbine_file,
            fs::absolute(dir_ / "inputs" / "turbine.inp").lexically_normal());
  // Unlike the two input paths, the result name is kept as written and not joined to the case
  // folder.
  EXPECT_EQ(settings.result_file, "my#run.res"); // a '#' inside a word is not a comment
  EXPECT_EQ(settings.steps, 6000);               // 600 / 0.1 is 5999.999... in double
  // The f suffix is needed for exact equality, since 1.2f and the double 1.2 are different values.
  EXPECT_EQ(settings.rho, 1.2f);
  EXPECT_EQ(settings.hubpos[0], 1.5f);
  EXPECT_EQ(settings.hubpos[1], -2.0f);
  EXPECT_EQ(settings.hubpos[2], 90.0f);
  EXPECT_EQ(settings.nbody, 3);
  EXPECT_EQ(settings.ibody, 2);
  EXPECT_EQ(settings.mode, 4);
  EXPECT_EQ(settings.icoord, 2);
  EXPECT_EQ(settings.irepeat, 1);
  // In the order surge, sway, heave, roll, pitch, yaw. Sway shows that a period of 0 is accepted
  // when the amplitude is 0, though SURGE = 2 0 is refused, and roll that an amplitude may be
  // negative.
  const double amplitude[6] = {2, 0, 1.5, -3, 4, 1};
  const double period[6] = {100, 0, 20, 12.5, 30, 60};
  for (int d = 0; d < 6; ++d) {
    EXPECT_EQ(settings.motion[d].amplitude, amplitude[d]) << d;
    EXPECT_EQ(settings.motion[d].period, period[d]) << d;
  }
  EXPECT_EQ(settings.woehler, (std::vector<std::int32_t>{10, 4, 7})); // in the order given

  // The settings filled above are reused on purpose of the check: values such as nbody = 3 must
  // return to their defaults when the new text does not give them.
  ASSERT_TRUE(parse_case_text(join(BASE_LINES), case_path_, settings, error)) << error;
  EXPECT_EQ(settings.rho, 1.225f);
  EXPECT_EQ(settings.nbody, 1);
  EXPECT_EQ(settings.ibody, 1);
  EXPECT_EQ(settings.mode, 3);
  EXPECT_EQ(settings.icoord, 1);
  EXPECT_EQ(settings.irepeat, 0);
  EXPECT_EQ(settings.steps, 100);
  EXPECT_EQ(settings.woehler, (std::vector<std::int32_t>{3, 4, 5, 10}));
  for (const auto& m : settings.motion) EXPECT_EQ(m.amplitude, 0.0);
}

TEST_F(CaseFolder, WindowsLineEndsAndByteOrderMarkAreAccepted) {
  // The UTF-8 byte order mark stands before the '#' of the first line, so the comment is
  // recognised only if the mark is skipped.
  std::string text = "\xEF\xBB\xBF";
  for (const auto& l : BASE_LINES) text += l + "\r\n";
  CaseSettings settings;
  std::string error;
  ASSERT_TRUE(parse_case_text(text, case_path_, settings, error)) << error;
  // Both values end their lines, where a carriage return left in place would become part of the
  // name or spoil the number.
  EXPECT_EQ(settings.result_file, "run.res");
  EXPECT_EQ(settings.hubpos[2], 90.0f);
}

// Goes through the function that reads from disk. The folder exists but the file does not, and the
// whole message is compared, as there is no line or key to name.
TEST_F(CaseFolder, CaseFileThatCannotBeOpenedIsNamed) {
  CaseSettings settings;
  std::string error;
  EXPECT_FALSE(keldranor::standin::read_case_file(dir_ / "absent.txt", settings, error));
  EXPECT_EQ(error, (dir_ / "absent.txt").string() + ": cannot open the case file");
}

} // namespace
