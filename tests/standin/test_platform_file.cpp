// The platform file and the case keys of a coupled run: what is read, and that every refusal
// names the file, the line and the key.

#include "../../standin/case_file.hpp"
#include "../../standin/platform_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace fs = std::filesystem;
using keldranor::standin::CaseSettings;
using keldranor::standin::Gyroscopic;
using keldranor::standin::parse_case_text;
using keldranor::standin::parse_platform_text;
using keldranor::standin::PlatformSettings;
using keldranor::test_support::write_file;

namespace {

constexpr double PI = 3.14159265358979323846;

std::string diagonal(double d) {
  std::ostringstream s;
  // The 36 numbers are a 6x6 matrix written row by row, so the diagonal sits at i = 0, 7, 14, ...,
  // 35. All stay on one line, which keeps the line numbers in the expected messages simple to
  // count.
  for (int i = 0; i < 36; ++i) s << (i ? " " : "") << (i % 7 == 0 ? d : 0.0);
  return s.str();
}

// Line 1 a comment, MASS on 2, STIFFNESS on 3.
std::string base_text() {
  return "# a small platform\nMASS = " + diagonal(1e7) + "\nSTIFFNESS = " + diagonal(1e5) + "\n";
}

// Gives each test a folder named after it, so tests run side by side do not overwrite each other's
// files.
class PlatformFolder : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("standin_platform_file_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, since TearDown would not have run
    // then.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // One line of text is enough here: the case parses below succeed without real wind or turbine
    // input.
    write_file(dir_ / "wind.inp", "comment\n");
    write_file(dir_ / "turbine.inp", "comment\n");
    // Two samples, at 0 and 20 s, with the second row double the first, so interpolated and held
    // values are easy to tell apart. The span also covers the 10 s runs below.
    write_file(dir_ / "waves.txt", "time FX FY FZ MX MY MZ\n0 1 2 3 4 5 6\n20 2 4 6 8 10 12\n");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PlatformFolder, ReadsTheMatricesAndConvertsTheAnglesToRadians) {
  PlatformSettings p;
  std::string error;
  // The lower-case key, the commas and the capital in Reaction are deliberate: the parse must
  // accept all three. The 29.5 degrees lies just inside the limit that refuses 30.
  const std::string text = base_text() + "added_mass = " + diagonal(2e6) +
                           "\nQUADRATIC_DAMPING = 1, 2, 3, 4, 5, 6\n"
                           "INITIAL = 1 2 3 10 -20 29.5\nINITIAL_VELOCITY = 0 0 0 1 0 0\n"
                           "GYROSCOPIC = Reaction\nWAVE_FORCE = waves.txt\n";
  ASSERT_TRUE(parse_platform_text(text, dir_ / "platform.txt", p, error)) << error;
  EXPECT_EQ(p.mass[0], 1e7);
  EXPECT_EQ(p.mass[1], 0.0);
  EXPECT_EQ(p.added_mass[35], 2e6);
  // Index 14 is 2 * 7 + 2, the third diagonal element.
  EXPECT_EQ(p.stiffness[14], 1e5);
  EXPECT_EQ(p.damping[0], 0.0); // default zeros
  EXPECT_EQ(p.quadratic_damping[5], 6.0);
  EXPECT_EQ(p.initial[2], 3.0);
  // Only the last three of the six values are angles; initial[2] above stays 3.
  EXPECT_DOUBLE_EQ(p.initial[4], -20.0 * PI / 180.0);
  EXPECT_DOUBLE_EQ(p.initial_velocity[3], PI / 180.0);
  EXPECT_EQ(p.gyroscopic, Gyroscopic::REACTION);
  ASSERT_TRUE(p.has_wave);
  double f[6];
  keldranor::standin::wave_force_at(p.wave, 5.0, f);
  // 5 s is a quarter of the way from 0 to 20 s, so MZ = 6 + 0.25 * (12 - 6) = 7.5.
  EXPECT_DOUBLE_EQ(f[5], 7.5);
  // Past the last sample the force holds the final row, so FX stays 2 instead of being
  // extrapolated.
  keldranor::standin::wave_force_at(p.wave, 99.0, f);
  EXPECT_DOUBLE_EQ(f[0], 2.0);
}

struct BadPlatform {
  std::string line; // appended to the base text, on line 4
  // The key the message must name, which can differ from the one on the line: a bad ADDED_MASS is
  // reported under MASS.
  const char* key;
  const char* message;
  int line_number = 4;
};

TEST_F(PlatformFolder, RefusesWithFileLineAndKey) {
  std::string asym = diagonal(1e7);
  // The first " 0" follows the leading 1e+07, so only the upper element changes and its mirror
  // stays 0.
  asym.replace(asym.find(" 0"), 2, " 5"); // element (1, 2) alone
  const std::vector<BadPlatform> cases = {
      {"FORCE = 1 2 3", "FORCE", "(6 numbers), found 3 values"},
      {"DAMPING = 1 2", "DAMPING", "(36 numbers), found 2 values"},
      {"FORCE = 1 2 3 4 5 nan", "FORCE", "value 6: found \"nan\""},
      {"FORCE = 1 2 3 4 5 1e999", "FORCE", "value 6: found \"1e999\""},
      {"INITIAL = 0 0 0 0 30 0", "INITIAL", "value 5: 30 degrees"},
      {"INITIAL = 0 0 0 -31 0 0", "INITIAL", "value 4: -31 degrees"},
      {"GYROSCOPIC = both", "GYROSCOPIC", "expected as_returned or reaction"},
      {"MASS = 1", "MASS", "given twice (first on line 2)"},
      {"ADDED_MASS = " + diagonal(-2e7), "MASS", "MASS + ADDED_MASS (line 4) is not symmetric", 2},
      {"WAVE_FORCE = missing.txt", "WAVE_FORCE", "cannot open the wave-force file"},
      {"SPRING = 1", "SPRING", "unknown key"},
  };
  for (const BadPlatform& c : cases) {
    PlatformSettings p;
    std::string error;
    EXPECT_FALSE(parse_platform_text(base_text() + c.line + "\n", dir_ / "platform.txt", p, error))
        << c.line;
    // Expected prefix, in the form path:line: key: with the path as it was passed in.
    const std::string where = (dir_ / "platform.txt").string() + ":" +
                              std::to_string(c.line_number) + ": " + c.key + ": ";
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(where, 0), 0u) << c.line << "\n" << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << "\n" << error;
  }
  // Matrices that are required, or not symmetric positive definite on their own.
  PlatformSettings p;
  std::string error;
  EXPECT_FALSE(parse_platform_text("MASS = " + diagonal(1e7) + "\n", dir_ / "p.txt", p, error));
  EXPECT_NE(error.find("STIFFNESS: missing"), std::string::npos) << error;
  EXPECT_FALSE(parse_platform_text("MASS = " + asym + "\nSTIFFNESS = " + diagonal(1.0) + "\n",
                                   dir_ / "p.txt", p, error));
  EXPECT_NE(error.find(":1: MASS: the mass matrix is not symmetric positive definite"),
            std::string::npos)
      << error;
  // A zero matrix is symmetric, so this case fails on definiteness alone.
  EXPECT_FALSE(
      parse_platform_text("MASS = " + diagonal(0.0) + "\nSTIFFNESS = " + diagonal(1.0) + "\n",
                          dir_ / "p.txt", p, error));
  EXPECT_NE(error.find("not symmetric positive definite"), std::string::npos) << error;
}

TEST_F(PlatformFolder, WaveForceFileRowsAreCheckedLikeTheMotionFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"t a b c d e f\n0 1 2 3 4 5 6\n0 1 2 3 4 5 6\n", ":3: time: 0 s does not follow"},
      {"t a b c d e f\n0 1 2 3 4 5\n", ":2: expected 7 numbers"},
      {"t a b c d e f\n0 1 2 3 4 5 x\n", ":2: MZ: found \"x\""},
      {"t a b c d e f\n0 1 2 3 4 5 6\n", "at least two rows of samples"},
  };
  for (const auto& [text, message] : cases) {
    keldranor::standin::WaveForceTable t;
    std::string error;
    EXPECT_FALSE(keldranor::standin::parse_wave_force_text(text, dir_ / "w.txt", t, error));
    EXPECT_NE(error.find(message), std::string::npos) << text << "\n" << error;
  }
}

// A case file with PLATFORM on line 5; `extra` lines follow from line 6.
bool read_case(const fs::path& dir, const std::string& extra, CaseSettings& s, std::string& e) {
  // Rewrites platform.txt on every call, dropping any WAVE_FORCE line a test added to it.
  write_file(dir / "platform.txt", base_text());
  const std::string text = "WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = r.res\n"
                           "DURATION = 10\nPLATFORM = platform.txt\nDT = 0.1\nHUBPOS = 0 0 90\n" +
                           extra;
  return parse_case_text(text, dir / "case.txt", s, e);
}

TEST_F(PlatformFolder, CaseKeysOfACoupledRun) {
  CaseSettings s;
  std::string error;
  ASSERT_TRUE(read_case(dir_, "", s, error)) << error;
  EXPECT_TRUE(s.coupled);
  EXPECT_FALSE(s.platform.has_wave);
  EXPECT_EQ(s.platform.stiffness[0], 1e5);

  // The case file's wave force replaces the platform file's.
  write_file(dir_ / "other.txt", "t\n0 9 9 9 9 9 9\n10 9 9 9 9 9 9\n");
  // The platform file's own table starts with FX = 1, so reading 9 proves the replacement.
  // WAVE_FORCE stands before PLATFORM in this case text, so the override must not depend on key
  // order.
  write_file(dir_ / "platform.txt", base_text() + "WAVE_FORCE = waves.txt\n");
  ASSERT_TRUE(parse_case_text("WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = r.res\n"
                              "DURATION = 10\nDT = 0.1\nHUBPOS = 0 0 90\nWAVE_FORCE = other.txt\n"
                              "PLATFORM = platform.txt\n",
                              dir_ / "case.txt", s, error))
      << error;
  ASSERT_TRUE(s.platform.has_wave);
  EXPECT_EQ(s.platform.wave.force[0][0], 9.0);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"PITCH = 2 30", ":5: PLATFORM: the platform moves with its loads, so PITCH (line 8)"},
      {"MOTION = waves.txt", ":5: PLATFORM: the platform moves with its loads, so MOTION (line 8)"},
      {"IREPEAT = 1", ":5: PLATFORM: the platform moves with its loads, so IREPEAT (line 8)"},
      {"WAVE_FORCE = short.txt", ":8: WAVE_FORCE: " + (dir_ / "short.txt").string() +
                                     " covers 0 to 5 s; the run needs 0 to 9.9 s"},
  };
  // Must exist before the loop reads it. With DT = 0.1 a 10 s run has 100 steps from 0, the last
  // at 9.9 s, which a table ending at 5 s cannot cover.
  write_file(dir_ / "short.txt", "t\n0 0 0 0 0 0 0\n5 0 0 0 0 0 0\n");
  for (const auto& [line, message] : refused) {
    EXPECT_FALSE(read_case(dir_, line + "\n", s, error)) << line;
    EXPECT_NE(error.find(message), std::string::npos) << line << "\n" << error;
  }
  // waves.txt is valid and long enough, so the missing PLATFORM key is the only ground for
  // refusal.
  EXPECT_FALSE(parse_case_text("WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = r.res\n"
                               "DURATION = 10\nDT = 0.1\nHUBPOS = 0 0 90\nWAVE_FORCE = waves.txt\n",
                               dir_ / "case.txt", s, error));
  EXPECT_NE(error.find(":7: WAVE_FORCE: a wave force needs a platform"), std::string::npos)
      << error;
}

} // namespace
