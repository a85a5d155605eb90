// Body motion replayed from a file: every bad row is named by file and line, and a harmonic
// motion given as a file gives the kinematics of the harmonic case.

#include "body_motion.hpp"
#include "case_file.hpp"
#include "motion_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace keldranor::standin;
namespace fs = std::filesystem;

namespace {

constexpr double PI = 3.14159265358979323846;
const char* HEADER =
    "time [s], surge [m], sway [m], heave [m], roll [deg], pitch [deg], yaw [deg]\n";

// The six degrees of freedom of the harmonic case, sampled every `step` seconds to `end`.
std::string sampled(const HarmonicMotion (&m)[DOF_COUNT], double step, double end) {
  // Time is j * step rather than a running sum, so rounding does not build up over thousands of
  // rows. The 1e-9 keeps the row at `end` when the product lands just above it: a step of 0.5 to
  // 100 gives j = 0 to 200, 201 rows.
  std::string text = HEADER;
  char row[256];
  for (int j = 0; double(j) * step <= end + 1e-9; ++j) {
    const double t = double(j) * step;
    double x[6];
    // Amplitudes go out unconverted, so the angle columns are in degrees as the header states.
    for (int d = 0; d < 6; ++d) x[d] = m[d].amplitude * std::sin(2.0 * PI * t / m[d].period);
    // 17 significant digits let each double read back exactly. A number takes at most 24
    // characters, so seven with their separators stay well within the 256 of `row`.
    std::snprintf(row, sizeof row, "%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", t, x[0], x[1],
                  x[2], x[3], x[4], x[5]);
    text += row;
  }
  return text;
}

// Amplitude and period per degree of freedom, in the column order of the file: metres for the
// first three, degrees for the rest. No two amplitudes or periods are equal, so swapped columns
// cannot pass unnoticed.
const HarmonicMotion ALL_SIX[DOF_COUNT] = {{2.0, 100.0}, {1.0, 80.0}, {1.5, 20.0},
                                           {5.0, 12.0},  {4.0, 30.0}, {8.0, 45.0}};

TEST(MotionFile, EveryBadRowIsNamedByFileAndLine) {
  const fs::path file = "/cases/motion.csv";
  struct Bad {
    std::string text;
    int line;
    const char* message;
  };
  const std::string two = "0,0,0,0,0,0,0\n1,0,0,0,0,0,0\n";
  const Bad cases[] = {
      {std::string(HEADER) + "0,0,0,0,0,0\n", 2, "expected 7 numbers"},
      {std::string(HEADER) + two + "2,0,0,x,0,0,0\n", 4, "heave: found \"x\" where a number"},
      {std::string(HEADER) + two + "\n1,0,0,0,0,0,0\n", 5, "time: 1 s does not follow the 1 s"},
      {std::string(HEADER) + two + "0.5,0,0,0,0,0,0\n", 4, "times must increase"},
      {std::string(HEADER) + two + "2,0,0,0,0,90,0\n", 4, "pitch: 90 degrees; angles must lie"},
      {std::string(HEADER) + two + "2,0,0,0,0,0,nan\n", 4, "yaw: found \"nan\""},
      {std::string(HEADER) + "0,0,0,0,0,0,0\n", 2, "at least two rows of samples"},
  };
  for (const Bad& c : cases) {
    MotionTable table;
    std::string error;
    EXPECT_FALSE(parse_motion_text(c.text, file, table, error)) << c.text;
    const std::string prefix = file.string() + ":" + std::to_string(c.line) + ": ";
    // rfind from position 0 returns 0 only if the message begins with the prefix.
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  MotionTable table;
  std::string error;
  // With no text to point into, the message carries the path without a line number.
  EXPECT_FALSE(read_motion_file("/nonexistent/motion.csv", table, error));
  EXPECT_EQ(error, "/nonexistent/motion.csv: cannot open the motion file");
}

TEST(MotionFile, HarmonicMotionGivenAsAFileMatchesTheHarmonicCase) {
  // Sampled every 5 ms: linear interpolation errs by h^2 w^2 A / 8, the central differences
  // by about h^2 w^3 A / 3 and h^2 w^4 A, at most 1e-7 for the fastest of these motions (roll
  // of 5 deg over 12 s) in m, rad and their rates; 1e-6 still catches a wrong sign, a wrong
  // unit or a shifted sample.
  constexpr double STEP = 0.005;
  constexpr double TOLERANCE = 1e-6;
  MotionTable table;
  std::string error;
  // The samples run to 61 s so that the last time compared, 60 s, has neighbours on both sides.
  ASSERT_TRUE(parse_motion_text(sampled(ALL_SIX, STEP, 61.0), "motion.csv", table, error)) << error;
  // Times on a sample (7.77 is 1554 steps of 0.005) alternate with times between two (0.0123 lies
  // between 0.010 and 0.015), so both the stored values and the interpolation are compared.
  for (double t : {0.0, 0.0123, 7.77, 29.9, 45.0031, 60.0}) {
    BodyState harmonic, replayed;
    body_state_at(ALL_SIX, t, harmonic);
    body_state_at(table, t, replayed);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(replayed.position[i], harmonic.position[i], TOLERANCE) << t;
      EXPECT_NEAR(replayed.angles[i], harmonic.angles[i], TOLERANCE) << t;
      EXPECT_NEAR(replayed.vel_global[i], harmonic.vel_global[i], TOLERANCE) << t;
      EXPECT_NEAR(replayed.omega_body[i], harmonic.omega_body[i], TOLERANCE) << t;
      EXPECT_NEAR(replayed.acc_body[i], harmonic.acc_body[i], TOLERANCE) << t;
      EXPECT_NEAR(replayed.alpha_body[i], harmonic.alpha_body[i], TOLERANCE) << t;
    }
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(replayed.transf[i], harmonic.transf[i], TOLERANCE);
  }
}

class MotionCase : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("standin_motion_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "wind.inp") << "comment\n";
    std::ofstream(dir_ / "turbine.inp") << "comment\n";
    // 201 rows covering 0 to 100 s, just enough for the run that parse() describes, whose last
    // step is at 99.9 s.
    std::ofstream(dir_ / "motion.csv") << sampled(ALL_SIX, 0.5, 100.0);
    std::ofstream(dir_ / "bad.csv") << HEADER << "0,0,0,0,0,0,0\n1,0,0,0,0,0\n";
  }
  void TearDown() override { fs::remove_all(dir_); }
  bool parse(const std::string& extra, CaseSettings& settings, std::string& error) {
    return parse_case_text("WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = r.res\n"
                           "DURATION = 100\nDT = 0.1\nHUBPOS = 0 0 90\n" +
                               extra,
                           dir_ / "case.txt", settings, error);
  }
  fs::path dir_;
};

TEST_F(MotionCase, MotionKeyReadsTheFileAndRefusesWhatCannotWork) {
  CaseSettings settings;
  std::string error;
  ASSERT_TRUE(parse("MOTION = motion.csv\n", settings, error)) << error;
  EXPECT_TRUE(settings.motion_from_file);
  EXPECT_EQ(settings.motion_table.time.size(), 201u);
  EXPECT_EQ(settings.motion_table.file, dir_ / "motion.csv");

  const std::string prefix = (dir_ / "case.txt").string() + ":7: MOTION: ";
  EXPECT_FALSE(parse("MOTION = bad.csv\n", settings, error));
  EXPECT_EQ(error, prefix + (dir_ / "bad.csv").string() +
                       ":3: expected 7 numbers (time in s; surge, sway, heave in m; roll, "
                       "pitch, yaw in degrees), found 6 values");
  EXPECT_FALSE(parse("MOTION = motion.csv\nPITCH = 4 30\n", settings, error));
  EXPECT_EQ(error, prefix + "the body follows the file, so PITCH (line 8) cannot move it too; "
                            "give one or the other");
  EXPECT_FALSE(parse("MOTION = motion.csv\nDT = 0.2\n", settings, error)); // DT twice
  settings = CaseSettings{};
  // Written out in full because parse() already sets DURATION to 100. The last of the 0.1 s steps
  // in 200 s is at 199.9 s, beyond the 100 s that the file covers.
  ASSERT_FALSE(parse_case_text("WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = r.res\n"
                               "DURATION = 200\nDT = 0.1\nHUBPOS = 0 0 90\nMOTION = motion.csv\n",
                               dir_ / "case.txt", settings, error));
  EXPECT_EQ(error, prefix + (dir_ / "motion.csv").string() +
                       " covers 0 to 100 s; the run needs 0 to 199.9 s");
  EXPECT_FALSE(parse("MOTION = absent.csv\n", settings, error));
  EXPECT_NE(error.find("MOTION: no such file"), std::string::npos) << error;
}

} // namespace
