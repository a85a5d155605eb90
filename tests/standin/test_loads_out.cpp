// loads.out read back by a reader of the layout other tools expect of such tables: title lines
// up to the row of names that starts with Time, a row of units in parentheses, then rows of
// tab-separated numbers, one per step.

#include "loads_out.hpp"
#include "out_table.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

using namespace keldranor::standin;
namespace fs = std::filesystem;

namespace {

using keldranor::test::OutTable;
using keldranor::test::read_out_table;

class LoadsOut : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("standin_loads_out_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LoadsOut, ReadsBackAsTheTableOfEveryStep) {
  std::vector<StepRecord> steps(3);
  for (int k = 0; k < 3; ++k) {
    steps[k].time = 0.1f * float(k);
    for (int i = 0; i < 6; ++i) {
      steps[k].loads[i] = 1000.5f * float(k + 1) - 7.25f * float(i);
      steps[k].motion[i] = 0.125f * float(i) - 0.3f * float(k);
    }
  }
  RotorTrace trace; // two lines for three steps; the second with a field of asterisks
  trace.rows.push_back({11.70461, 0.72892, 0.43548, 5333026.0, 762664.1875, 13.14622, 11.60218});
  trace.rows.push_back({11.72294, 0.72465, 0.4334, 5332561.0, NAN, 13.16427, 11.63007});
  const fs::path path = dir_ / "loads.out";
  std::ofstream(path) << "an earlier run's table\n";
  ASSERT_TRUE(write_loads_out(path, steps, trace, "2.0", "cases/a\tcase\n.txt", 0.1));
  EXPECT_FALSE(fs::exists(dir_ / "loads.out.part"));

  OutTable t;
  ASSERT_EQ(read_out_table(path, t), "");
  ASSERT_EQ(t.title.size(), std::size_t(LOADS_OUT_TITLE_LINES));
  EXPECT_EQ(t.title[0], "");
  EXPECT_NE(t.title[2].find("cases/a case .txt: 3 steps of 0.1 s"), std::string::npos)
      << t.title[2];
  const std::vector<std::string> names = {"Time", "U",     "U_ax", "U_c",   "Ct",   "Cp",    "P",
                                          "F_T",  "Surge", "Sway", "Heave", "Roll", "Pitch", "Yaw",
                                          "FX",   "FY",    "FZ",   "MX",    "MY",   "MZ"};
  const std::vector<std::string> units = {
      "(s)", "(m/s)", "(m/s)", "(m/s)", "(-)", "(-)", "(W)", "(N)",   "(m)",   "(m)",
      "(m)", "(deg)", "(deg)", "(deg)", "(N)", "(N)", "(N)", "(N-m)", "(N-m)", "(N-m)"};
  EXPECT_EQ(t.names, names);
  EXPECT_EQ(t.units, units);
  ASSERT_EQ(t.rows.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const std::vector<double>& row = t.rows[k];
    EXPECT_EQ(float(row[0]), steps[k].time) << k;
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(float(row[8 + i]), steps[k].motion[i]) << k << " " << names[8 + i];
      EXPECT_EQ(float(row[14 + i]), steps[k].loads[i]) << k << " " << names[14 + i];
    }
    for (int c = 1; c <= 7; ++c) {
      if (k == 2 || (k == 1 && names[c] == "F_T")) {
        EXPECT_TRUE(std::isnan(row[c])) << k << " " << names[c];
        continue;
      }
      const TraceRow& r = trace.rows[k];
      const double fields[8] = {0, r.wind, r.uax, r.uc, r.ct, r.cp, r.power, r.thrust};
      // The library's values are single precision; the table gives each in its shortest form.
      EXPECT_EQ(float(row[c]), float(fields[c])) << k << " " << names[c];
    }
  }
}

TEST_F(LoadsOut, AFolderThatCannotTakeItLeavesNothing) {
  const fs::path path = dir_ / "absent" / "loads.out";
  EXPECT_FALSE(write_loads_out(path, std::vector<StepRecord>(2), RotorTrace{}, "2.0", "c", 0.1));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(dir_ / "absent" / "loads.out.part"));
}

} // namespace
