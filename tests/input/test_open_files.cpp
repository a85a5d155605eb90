// Opening the three files the host names: order, channels, console lines and what a refusal
// leaves open.
#include "input/open_files.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/records.hpp"
#include "input/file_case.hpp"
#include "platform/channels.hpp"
#include "support/child.hpp"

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

// A result file replaces its file from the start: named like an input, or like a file that
// the traces or the later result-channel lines replace, it is refused before anything is
// written, and every existing file keeps its content.
TEST_F(OpenFilesTest, AResultFileThatIsAnInputOrADefaultFileIsRefusedAndDestroysNothing) {
  struct Case {
    const char* what;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"the wind specification file", "wind.inp"},
      {"the turbine input file, spelled another way", "./sub/../turbine.inp"},
      {"a link to the turbine input file", "link.out"},
      {"the rotor trace, not there yet", "fort.98"},
      {"the entry trace, there from an earlier run", "fort.99"},
      {"the result channel's default file, not there yet, spelled another way", "sub/../fort.86"},
      // Opening a link to a missing file creates the file at the link's target.
      {"a dangling link to the rotor trace", "dangling.out"},
      {"a dangling link in a folder, pointing back up to the rotor trace", "sub/up.out"},
      {"a link to a dangling link to the result channel's default file", "chain.out"},
  };
  const std::vector<std::pair<const char*, const char*>> links = {
      {"turbine.inp", "link.out"},   {"fort.98", "dangling.out"},     {"../fort.98", "sub/up.out"},
      {"fort.86", "dangling86.out"}, {"dangling86.out", "chain.out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    test::write_file("wind.inp", "wind\n");
    test::write_file("turbine.inp", "turbine\n");
    test::write_file("fort.99", "trace of an earlier run\n");
    std::filesystem::create_directory("sub");
    std::error_code no_link;
    for (const auto& [target, link] : links) {
      std::error_code failed;
      std::filesystem::create_symlink(target, link, failed);
      if (failed) no_link = failed;
    }
#ifdef _WIN32
    // Symbolic links need a privilege on Windows that a test run does not have.
    if (no_link && c.result.find(".out") != std::string::npos) continue;
#else
    ASSERT_FALSE(no_link) << no_link.message();
#endif
    const std::string console = run("wind.inp", "turbine.inp", c.result);

    EXPECT_EQ(IOSTAT, 17);
    EXPECT_EQ(console, announce(WIND_LINE, "wind.inp") + "- OK -\n" +
                           announce(TURBINE_LINE, "turbine.inp") + "- OK -\n" +
                           announce(RESULT_LINE, c.result) +
                           " ERROR in file opening. IOSTAT = 17\n");
    EXPECT_TRUE(channel_is_open(87));
    EXPECT_TRUE(channel_is_open(85));
    EXPECT_FALSE(channel_is_open(86));
    EXPECT_EQ(test::read_file("wind.inp"), "wind\n");
    EXPECT_EQ(test::read_file("turbine.inp"), "turbine\n");
    EXPECT_EQ(test::read_file("fort.99"), "trace of an earlier run\n");
    EXPECT_FALSE(test::file_exists("fort.98"));
    EXPECT_FALSE(test::file_exists("fort.86"));
  }
}

// Names that only look alike are different files: the result file opens as usual.
TEST_F(OpenFilesTest, AResultFileBesideTheInputsAndTracesIsAccepted) {
  std::filesystem::create_directory("sub");
  test::write_file("wind.inp", "wind\n");
  test::write_file("turbine.inp", "turbine\n");
  test::write_file("sub/fort.98", "a trace elsewhere\n");
  for (const std::string result : {"turbine.inp.res", "sub/fort.98", "fort.980"}) {
    SCOPED_TRACE(result);
    run("wind.inp", "turbine.inp", result);
    EXPECT_EQ(IOSTAT, 0);
    EXPECT_EQ(channel_file_name(86), result);
    channel_close(86);
  }
}

#ifndef _WIN32 // FIFOs and /dev/zero are POSIX
// Inputs must be regular files. A FIFO nobody writes would block the opening for ever and
// /dev/zero never ends: each runs in a child with an alarm, so that a hang fails the test.
TEST_F(OpenFilesTest, AnInputThatIsNotARegularFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo("wind.fifo", 0600), 0);
  test::write_file("wind.inp", "wind\n");
  struct Case {
    const char* what;
    std::string wind, turbine;
    int failing; // 0 wind, 1 turbine
  };
  const std::vector<Case> cases = {
      {"a FIFO as wind specification file", "wind.fifo", "turbine.inp", 0},
      {"an endless device as turbine input file", "wind.inp", "/dev/zero", 1},
      {"a folder as turbine input file", "wind.inp", ".", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::ChildOutcome child = test_support::run_in_child([&] {
      ::alarm(10);
      const std::string console = run(c.wind, c.turbine, "result.out");
      test::write_file("console.txt", console);
      std::_Exit(IOSTAT > 0 && IOSTAT < 256 ? IOSTAT : 255);
    });
    ASSERT_TRUE(child.exited) << "the opening blocked (signal " << child.signal << ")";
    const int expected = c.turbine == "." ? 21 : 22;
    EXPECT_EQ(child.exit_status, expected);
    std::string console = announce(WIND_LINE, c.wind);
    if (c.failing > 0) console += "- OK -\n" + announce(TURBINE_LINE, c.turbine);
    console += " ERROR in file opening. IOSTAT = " + std::to_string(expected) + "\n";
    EXPECT_EQ(test::read_file("console.txt"), console);
    EXPECT_FALSE(test::file_exists("result.out"));
  }
}
#endif // _WIN32

} // namespace
} // namespace keldranor
