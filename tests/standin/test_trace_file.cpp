// The channel-98 trace as the stand-in takes it in while the library writes it: lines that
// arrive in pieces, lines the fixed-column reader cannot take and a last line without its
// line end must all be counted as a reader of the finished file counts them.

#include "trace_file.hpp"

#include "model/trace_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

using namespace keldranor::standin;
namespace fs = std::filesystem;

namespace {

// A line as the library writes it: 64 fields of two blanks and F18.5; field f holds
// step + f / 100, and field 9 (the thrust) is too wide for its format when `overflow`.
std::string trace_line(int step, bool overflow = false) {
  std::string line;
  char field[32];
  for (int f = 1; f <= TRACE_FIELDS; ++f) {
    if (f == FIELD_THRUST && overflow) {
      line += "  ******************";
      continue;
    }
    std::snprintf(field, sizeof field, "  %18.5f", step + f / 100.0);
    line += field;
  }
  return line;
}

class TraceFile : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = fs::path(::testing::TempDir()) /
            ("standin_trace_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove(path_);
  }
  void TearDown() override { fs::remove(path_); }
  void append(const std::string& text) {
    std::ofstream(path_, std::ios::binary | std::ios::app) << text;
  }
  fs::path path_;
};

TEST_F(TraceFile, LinesArrivingInPiecesAreTakenInOnce) {
  TraceFollower follower(path_);
  follower.set_table_range(0.5, 1.5); // U_c of line 1 inside, of lines 2 and 4 outside
  follower.poll();                    // no file yet: nothing, and no trace found
  EXPECT_FALSE(follower.found());

  const std::string second = trace_line(2) + "\r\n"; // a Windows line end
  append(trace_line(1) + "\n" + second.substr(0, 500));
  follower.poll();
  EXPECT_TRUE(follower.found());
  EXPECT_EQ(follower.trace().lines, 1);
  append(second.substr(500));
  append(trace_line(3, true) + "\n"); // asterisks: counted, not read
  append("  1.0  2.0\n");             // too few fields
  follower.poll();
  append(trace_line(4)); // the last line, its line end never written
  follower.finish();

  const RotorTrace& t = follower.trace();
  EXPECT_EQ(t.lines, 5);
  EXPECT_EQ(t.malformed, 2);
  ASSERT_EQ(t.wind_series.size(), 3u);
  const double steps[3] = {1, 2, 4};
  ASSERT_EQ(t.wind_series.kept().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(t.wind_series.kept()[i], steps[i] + FIELD_WIND / 100.0) << i;
  }
  EXPECT_EQ(t.uc_outside, 2);
  EXPECT_DOUBLE_EQ(t.thrust.mean, (1.0 + 2.0 + 4.0) / 3.0 + FIELD_THRUST / 100.0);
  EXPECT_DOUBLE_EQ(t.un.max, 4.0 + FIELD_UN / 100.0);
  EXPECT_DOUBLE_EQ(t.time.min, 1.01);
  // loads.out takes a row per line, in order: the too-wide thrust alone is no number, and a
  // line without its 64 fields gives none.
  ASSERT_EQ(t.rows.size(), 5u);
  const double row_step[5] = {1, 2, 3, NAN, 4};
  for (int i = 0; i < 5; ++i) {
    const TraceRow& r = t.rows[i];
    const double step = row_step[i];
    const std::pair<double, int> fields[] = {
        {r.uc, FIELD_UC},         {r.ct, FIELD_CT},     {r.cp, FIELD_CP},  {r.power, FIELD_POWER},
        {r.thrust, FIELD_THRUST}, {r.wind, FIELD_WIND}, {r.uax, FIELD_UAX}};
    for (const auto& [value, f] : fields) {
      if (std::isnan(step) || (i == 2 && f == FIELD_THRUST)) {
        EXPECT_TRUE(std::isnan(value)) << "line " << i + 1 << " field " << f;
      } else {
        EXPECT_DOUBLE_EQ(value, step + f / 100.0) << "line " << i + 1 << " field " << f;
      }
    }
  }

  // Read as a whole afterwards, the file gives the same figures.
  RotorTrace whole;
  ASSERT_TRUE(read_rotor_trace(path_, whole));
  EXPECT_EQ(whole.lines, t.lines);
  EXPECT_EQ(whole.malformed, t.malformed);
  EXPECT_EQ(whole.power.mean, t.power.mean);
  EXPECT_EQ(count_lines(path_), 5);
}

TEST_F(TraceFile, LinesOfOtherWidthsAreReadByTheirFields) {
  // A writer with narrower fields still gives 64 numbers per line: they count.
  std::string line;
  for (int f = 1; f <= TRACE_FIELDS; ++f) {
    line += ' ';
    line += std::to_string(f);
  }
  append(line + "\n" + line + " 65\n");
  RotorTrace t;
  ASSERT_TRUE(read_rotor_trace(path_, t));
  EXPECT_EQ(t.lines, 2);
  EXPECT_EQ(t.malformed, 1); // 65 fields
  EXPECT_EQ(t.ct.mean, double(FIELD_CT));
  EXPECT_EQ(count_lines(path_ / "absent"), -1);
}

} // namespace

// The stand-in reads the line at the places the library's table of the trace fields gives:
// as many fields of the same width, and each field it summarises at the number of its name.
TEST(TraceFields, TheStandInReadsEachFieldWhereTheLibraryWritesIt) {
  EXPECT_EQ(TRACE_FIELDS, keldranor::TRACE98_FIELD_COUNT);
  EXPECT_EQ(TRACE_FIELD_WIDTH, keldranor::TRACE98_BLANKS + keldranor::TRACE98_WIDTH);
  const struct {
    int field;
    const char* name;
  } read[] = {{FIELD_TIME, "time"}, {FIELD_UC, "U_c 1"}, {FIELD_CT, "Ct"},
              {FIELD_CP, "Cp"},     {FIELD_POWER, "P"},  {FIELD_THRUST, "F_T"},
              {FIELD_WIND, "U"},    {FIELD_UAX, "U_ax"}, {FIELD_UN, "U_n"}};
  for (const auto& r : read) {
    EXPECT_EQ(r.field, keldranor::trace98_field_number(r.name)) << r.name;
  }
}
