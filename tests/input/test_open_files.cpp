// Opening the three files the host names: order, channels, console lines and what a refusal
// leaves open.
#include "input/open_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model/records.hpp"
#include "input/file_case.hpp"
#include "platform/channels.hpp"

namespace keldranor {
namespace {

constexpr std::size_t FIELD = test_support::NAME_FIELD;
using test_support::filnam_block;
using test_support::name_field;

std::string announce(const char* what, const std::string& name) {
  return std::string(what) + name_field(name) + "\n";
}

constexpr const char* WIND_LINE = " Open wind specification file : ";
constexpr const char* TURBINE_LINE = " Open wind turbine input file : ";
constexpr const char* RESULT_LINE = " Open wind turbine result file : ";

class OpenFilesTest : public test::ScratchDirTest {
protected:
  // Runs OPEN_FILES on the three names and returns its console output.
  std::string run(const std::string& wind, const std::string& turbine, const std::string& result) {
    const std::string block = filnam_block(wind, turbine, result);
    ::testing::internal::CaptureStdout();
    OPEN_FILES(block.data(), UNIT_TURBINE, UNIT_RESULT, UNIT_WIND, IOSTAT);
    return ::testing::internal::GetCapturedStdout();
  }
  void expect_units_set() {
    EXPECT_EQ(UNIT_WIND, 87);
    EXPECT_EQ(UNIT_TURBINE, 85);
    EXPECT_EQ(UNIT_RESULT, 86);
  }
  std::int32_t UNIT_TURBINE = -1, UNIT_RESULT = -1, UNIT_WIND = -1, IOSTAT = -99;
};

TEST_F(OpenFilesTest, OpensTheThreeFilesInNameOrderOnTheirChannels) {
  struct Case {
    const char* what;
    std::string wind, turbine, result;
  };
  const std::vector<Case> cases = {
      {"short names", "wind.inp", "turbine.inp", "result.out"},
      {"names with inner blanks", "wind spec.inp", "my turbine.inp", "the result.out"},
      {"a name filling the whole field", std::string(FIELD - 4, 'w') + ".inp", "turbine.inp",
       "result.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    test::write_file(c.wind, "wind\n");
    test::write_file(c.turbine, "turbine\n");
    const std::string console = run(c.wind, c.turbine, c.result);
    EXPECT_EQ(console, announce(WIND_LINE, c.wind) + "- OK -\n" +
                           announce(TURBINE_LINE, c.turbine) + "- OK -\n" +
                           announce(RESULT_LINE, c.result) + "- OK -\n");
    EXPECT_LE(IOSTAT, 0);
    expect_units_set();
    EXPECT_EQ(channel_file_name(87), c.wind);
    EXPECT_EQ(channel_file_name(85), c.turbine);
    EXPECT_EQ(channel_file_name(86), c.result);
    EXPECT_TRUE(test::file_exists(c.result));
  }
}

TEST_F(OpenFilesTest, AnExistingResultFileIsReplacedFromItsStart) {
  test::write_file("wind.inp", "wind\n");
  test::write_file("turbine.inp", "turbine\n");
  test::write_file("result.out", std::string(5000, 'x') + "\nold result\n");
  run("wind.inp", "turbine.inp", "result.out");
  ASSERT_LE(IOSTAT, 0);
  channel_write_line(86, "new echo");
  channel_close(86);
  EXPECT_EQ(test::read_file("result.out"), "new echo\n");
}

// A refused opening: the console shows the announcements up to the failing one and the error
// line; channels opened before stay open, later files are not touched.
TEST_F(OpenFilesTest, ARefusedOpeningStopsAtThatFileAndLeavesEarlierChannelsOpen) {
  struct Case {
    const char* what;
    bool wind_exists, turbine_exists;
    std::string result;
    int failing; // 0 wind, 1 turbine, 2 result
  };
  const std::vector<Case> cases = {
      {"missing wind specification file", false, true, "result.out", 0},
      {"missing turbine input file", true, false, "result.out", 1},
      {"result file in a missing folder", true, true, "no-such-folder/result.out", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.wind_exists) test::write_file("wind.inp", "wind\n");
    if (c.turbine_exists) test::write_file("turbine.inp", "turbine\n");
    const std::string console = run("wind.inp", "turbine.inp", c.result);

    EXPECT_GT(IOSTAT, 0);
    expect_units_set();
    std::string expected = announce(WIND_LINE, "wind.inp");
    if (c.failing > 0) expected += "- OK -\n" + announce(TURBINE_LINE, "turbine.inp");
    if (c.failing > 1) expected += "- OK -\n" + announce(RESULT_LINE, c.result);
    expected += " ERROR in file opening. IOSTAT = " + std::to_string(IOSTAT) + "\n";
    EXPECT_EQ(console, expected);

    EXPECT_EQ(channel_is_open(87), c.failing > 0);
    EXPECT_EQ(channel_is_open(85), c.failing > 1);
    EXPECT_FALSE(channel_is_open(86));
    EXPECT_FALSE(test::file_exists(c.result));
  }
}

} // namespace
} // namespace keldranor
