// Numbered channels: default files, opening by name, reading lines, console outputs.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/channels.hpp"
#include "platform/platform_test_support.hpp"

namespace {

using namespace keldranor;
using keldranor_test::ChildOutcome;
using keldranor_test::put_file;
using keldranor_test::run_in_child;
using keldranor_test::slurp;

// Drives numbered channels against real files in the working directory: a test prepares files with
// put_file, works through a unit number and compares what slurp reads back. Several tests read a
// file while its unit is still open, so a written line has to be in the file when the call
// returns. A unit reaches a file either through channel_open with a name or, on its first write
// while closed, through its default file fort.N. Which default files have already been replaced is
// remembered for the process and outlives a close. Tests that watch the console streams or a
// killed process run their calls in a child, which works in the same directory, and then check its
// exit, output and files.
class Channels : public keldranor_test::InFreshDirectory {};

// No channel_open is called: the first write opens fort.98 and empties it, and the second goes on
// in the same opening. Either old line in the result would mean the file was appended to instead.
TEST_F(Channels, DefaultFileReplacesItsEarlierContentTheFirstTimeInTheProcess) {
  put_file("fort.98", "left over from an earlier run\nsecond old line\n");
  channel_write_line(98, "first trace line");
  channel_write_line(98, "second trace line");
  EXPECT_TRUE(channel_is_open(98));
  EXPECT_EQ(channel_file_name(98), "fort.98");
  EXPECT_EQ(slurp("fort.98"), "first trace line\nsecond trace line\n");
}

// Only the first of the three openings may empty the file. If a reopening replaced it, "c" alone
// would remain.
TEST_F(Channels, DefaultFileIsAppendedWhenOpenedAgainAfterAClose) {
  channel_write_line(98, "a");
  channel_close(98);
  EXPECT_FALSE(channel_is_open(98));
  channel_write_line(98, "b");
  channel_close(98);
  channel_write_line(98, "c");
  EXPECT_EQ(slurp("fort.98"), "a\nb\nc\n");
}

// Closing drops the name result.out, so the next write falls back to fort.86. The earlier opening
// by name does not count as a first use of the default file: "stale" is still replaced.
TEST_F(Channels, ResultChannelWrittenAfterItsNamedCloseLandsOnItsDefaultFile) {
  put_file("fort.86", "stale\n");
  ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
  EXPECT_EQ(channel_file_name(86), "result.out");
  channel_write_line(86, "echo of the inputs");
  channel_close(86);
  channel_write_line(86, "warning after the initialisation");
  EXPECT_EQ(channel_file_name(86), "fort.86");
  EXPECT_EQ(slurp("result.out"), "echo of the inputs\n");
  EXPECT_EQ(slurp("fort.86"), "warning after the initialisation\n");
}

// The old content is longer than the new, so a file overwritten without being emptied would show
// its tail. Unit 21 is closed without a write, which shows that the opening itself creates the
// file.
TEST_F(Channels, ReplaceModeCreatesOrEmptiesTheFile) {
  put_file("existing.out", "a much longer earlier content that must not survive\n");
  ASSERT_EQ(channel_open(20, "existing.out", OpenMode::replace), 0);
  ASSERT_EQ(channel_open(21, "new.out", OpenMode::replace), 0);
  channel_write_line(20, "new");
  channel_close(20);
  channel_close(21);
  EXPECT_EQ(slurp("existing.out"), "new\n");
  EXPECT_TRUE(keldranor_test::fs::exists("new.out"));
  EXPECT_EQ(slurp("new.out"), "");
}

TEST_F(Channels, RefusedOpeningsReportTheErrorNumberAndLeaveTheUnitClosed) {
  keldranor_test::fs::create_directory("a_directory");
  struct Case {
    const char* what;
    std::string name;
    OpenMode mode;
    int expected;
  };
  // The explicit length 9 keeps the bytes after the NUL; built from the plain literal, the string
  // would end at "tur". EINVAL rather than ENOENT shows that the name is refused as a whole and
  // not looked up in its shortened form.
  const std::vector<Case> cases = {
      {"missing input file", "missing.inp", OpenMode::must_exist, ENOENT},
      {"input that is a directory", "a_directory", OpenMode::must_exist, EISDIR},
      {"output in a missing directory", "no_such_dir/result.out", OpenMode::replace, ENOENT},
      {"output that is a directory", "a_directory", OpenMode::replace, EISDIR},
      {"name with a NUL inside", std::string("tur\0b.inp", 9), OpenMode::must_exist, EINVAL},
      {"empty name", "", OpenMode::must_exist, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(channel_open(30, c.name, c.mode), c.expected);
    EXPECT_FALSE(channel_is_open(30));
    EXPECT_EQ(channel_file_name(30), "");
  }
  // must_exist may not create the file it fails to find.
  EXPECT_FALSE(keldranor_test::fs::exists("missing.inp"));
}

TEST_F(Channels, OpeningAnOpenUnitClosesItFirst) {
  put_file("first.inp", "from the first file\n");
  put_file("second.inp", "from the second file\n");
  ASSERT_EQ(channel_open(85, "first.inp", OpenMode::must_exist), 0);
  ASSERT_EQ(channel_open(85, "second.inp", OpenMode::must_exist), 0);
  std::string line;
  std::int32_t number = 0;
  ASSERT_TRUE(channel_read_line(85, line, number));
  EXPECT_EQ(line, "from the second file");
  EXPECT_EQ(number, 1);

  // A failed opening still closes what the unit held.
  EXPECT_EQ(channel_open(85, "missing.inp", OpenMode::must_exist), ENOENT);
  EXPECT_FALSE(channel_is_open(85));
}

// Unit 0 stands for the error output: an opening is refused before any file is created, and a
// close has no effect.
TEST_F(Channels, ConsoleErrorOutputIsAlwaysOpenAndCannotBeRedirected) {
  EXPECT_TRUE(channel_is_open(0));
  EXPECT_EQ(channel_file_name(0), "<stderr>");
  EXPECT_EQ(channel_open(0, "console.txt", OpenMode::replace), EINVAL);
  channel_close(0);
  EXPECT_TRUE(channel_is_open(0));
  EXPECT_FALSE(keldranor_test::fs::exists("console.txt"));
}

TEST_F(Channels, ReadLinesSplitsAtEveryLineEndWhateverTheFileWasWrittenOn) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string long_line(200000, 'x'); // longer than one read block
  // A carriage return is dropped only just before a newline or at the end of the file, and a
  // byte-order mark only at the start of the file, so the second line keeps its own. The mark is a
  // literal of its own because "a" and "b" are hexadecimal digits and would be taken into the \xBF
  // escape.
  const std::vector<Case> cases = {
      {"unix line ends", "a\nb\n", {"a", "b"}},
      {"windows line ends", "a\r\nb\r\n", {"a", "b"}},
      {"last line without newline", "a\nb", {"a", "b"}},
      {"windows last line without newline", "a\r\nb", {"a", "b"}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"blanks kept as they stand", "  a b  \n", {"  a b  "}},
      {"carriage return at the very end", "a\r", {"a"}},
      {"carriage return inside a line", "a\rb\n", {"a\rb"}},
      {"NUL bytes inside a line", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
      {"line longer than a read block", long_line + "\nend", {long_line, "end"}},
      {"byte-order mark before the first line",
       "\xEF\xBB\xBF"
       "a\r\n\xEF\xBB\xBF"
       "b\r\n",
       {"a", "\xEF\xBB\xBF"
             "b"}},
      {"byte-order mark alone", "\xEF\xBB\xBF", {}},
      {"two bytes only", "ab", {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_file("input.txt", c.content);
    ASSERT_EQ(channel_open(87, "input.txt", OpenMode::must_exist), 0);
    std::vector<std::string> got;
    std::string line = "untouched";
    // Starting from -1 shows that the failing read also sets the number: for the empty file it
    // must become 0.
    std::int32_t number = -1;
    while (channel_read_line(87, line, number)) {
      got.push_back(line);
      EXPECT_EQ(number, static_cast<std::int32_t>(got.size()));
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(number, static_cast<std::int32_t>(c.lines.size()))
        << "the last line's number at end of file";
    EXPECT_FALSE(channel_read_line(87, line, number)) << "end of file stays the end";
    channel_close(87);
  }
}

TEST_F(Channels, ManyLinesAcrossReadBlocksArriveInOrder) {
  std::string content;
  const int count = 50000; // several read blocks, with line ends falling across their edges
  // The numbers take 238894 characters and the line ends 66666, about 300 kB in all. Mixing the
  // two line ends and the growing line lengths shifts where a block edge falls within a line.
  for (int i = 1; i <= count; ++i) content += std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  put_file("series.txt", content);
  ASSERT_EQ(channel_open(87, "series.txt", OpenMode::must_exist), 0);
  std::string line;
  std::int32_t number = 0;
  int expected = 0;
  while (channel_read_line(87, line, number)) {
    ++expected;
    // ASSERT stops at the first wrong line; one lost line would otherwise make all later ones fail
    // too.
    ASSERT_EQ(line, std::to_string(expected));
    ASSERT_EQ(number, expected);
  }
  EXPECT_EQ(expected, count);
}

// Unit 40 has not been opened here, and unit 41 is open for output only. Both reads fail without
// touching the caller's line, even though fort.41 holds text by then.
TEST_F(Channels, ReadingAUnitThatIsNotOpenForReadingGivesEndOfFile) {
  std::string line = "kept";
  std::int32_t number = -1;
  EXPECT_FALSE(channel_read_line(40, line, number));
  channel_write_line(41, "an output line");
  EXPECT_FALSE(channel_read_line(41, line, number));
  EXPECT_EQ(line, "kept");
}

// "four" gets the newline it lacks, so "five" starts a line of its own. Empty text adds nothing
// through channel_write_lines but a blank line through channel_write_line, hence the two newlines
// at the end.
TEST_F(Channels, SeveralLinesGoOutInOneCallAndAnUnfinishedLastLineIsEnded) {
  channel_write_lines(50, "one\ntwo\n");
  channel_write_lines(50, "");
  channel_write_lines(50, "three\nfour");
  channel_write_line(50, "five");
  channel_write_line(50, "");
  EXPECT_EQ(slurp("fort.50"), "one\ntwo\nthree\nfour\nfive\n\n");
}

// Unit 86 is opened by name and unit 99 by its first write, so both kinds of opening are covered.
TEST_F(Channels, CloseAllClosesEveryChannelAndKeepsTheirFiles) {
  ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
  channel_write_line(99, "trace");
  channel_write_line(86, "echo");
  channels_close_all();
  EXPECT_FALSE(channel_is_open(86));
  EXPECT_FALSE(channel_is_open(99));
  // Default files already replaced once in this process are appended from now on.
  channel_write_line(99, "more trace");
  EXPECT_EQ(slurp("fort.99"), "trace\nmore trace\n");
  EXPECT_EQ(slurp("result.out"), "echo\n");
}

// The child's two streams are captured separately, so the order of lines between them is not
// checked.
TEST_F(Channels, ConsoleLinesGoToTheirOwnStreams) {
  const ChildOutcome child = run_in_child([] {
    console_write_line(" Read wind turbine input data.");
    channel_write_line(0, " *** error output ***");
    console_write_line("- OK -");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(child.out, " Read wind turbine input data.\n- OK -\n");
  EXPECT_EQ(child.err, " *** error output ***\n");
}

TEST_F(Channels, LinesAlreadyWrittenSurviveAProcessKilledWithoutWarning) {
  const ChildOutcome child = run_in_child([] {
    ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
    channel_write_line(86, "echo line");
    channel_write_line(99, "trace line 1");
    channel_write_lines(98, "rotor trace 1\nrotor trace 2\n");
    channel_write_line(99, "trace line 2");
    // Nothing is closed or flushed before the kill, so a line still held in a buffer of the
    // process would be missing from the files.
    keldranor_test::kill_self();
  });
  EXPECT_FALSE(child.exited) << child.out;
  EXPECT_EQ(child.signal, keldranor_test::KILL_SIGNAL);
  EXPECT_EQ(slurp("result.out"), "echo line\n");
  EXPECT_EQ(slurp("fort.99"), "trace line 1\ntrace line 2\n");
  EXPECT_EQ(slurp("fort.98"), "rotor trace 1\nrotor trace 2\n");
}

TEST_F(Channels, AFailedWriteIsReportedOnceOnTheErrorOutput) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so the code below is compiled on Windows but not run.
  GTEST_SKIP() << "Windows has no device that refuses every write as /dev/full does";
#endif
  const ChildOutcome child = run_in_child([] {
    // The device can be opened and fails only when written to, so the error arises in the write
    // and not in channel_open.
    ASSERT_EQ(channel_open(60, "/dev/full", OpenMode::replace), 0);
    channel_write_line(60, "lost on a full device");
    channel_write_line(60, "also lost");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(child.err.find("KELDRANOR: cannot write on channel 60 (file \"/dev/full\")"), 0u)
      << child.err;
  // One newline means one report: the second failing write stays silent.
  EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
}

// The unit stays bound to turb.inp: the write neither reaches that file nor moves the unit to a
// default file.
TEST_F(Channels, AWriteOnAnInputChannelIsReportedAndLeavesTheInputAlone) {
  put_file("turb.inp", "input\n");
  const ChildOutcome child = run_in_child([] {
    ASSERT_EQ(channel_open(85, "turb.inp", OpenMode::must_exist), 0);
    channel_write_line(85, "not for an input file");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_NE(child.err.find("cannot write on input channel 85 (file \"turb.inp\")"),
            std::string::npos)
      << child.err;
  EXPECT_EQ(slurp("turb.inp"), "input\n");
}

TEST_F(Channels, ADefaultFileThatCannotBeOpenedIsReportedOnceAndTriedAgainLater) {
  keldranor_test::fs::create_directory("fort.77"); // stands in the way of the default file
  const ChildOutcome child = run_in_child([] {
    channel_write_line(77, "lost");
    channel_write_line(77, "lost too");
    EXPECT_FALSE(channel_is_open(77));
    // Removing the directory clears the way, and the next write opens the default file without any
    // explicit call.
    keldranor_test::fs::remove("fort.77");
    channel_write_line(77, "arrives");
    EXPECT_TRUE(channel_is_open(77));
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(
      child.err.find("KELDRANOR: cannot open the default file of channel 77 (file \"fort.77\")"),
      0u)
      << child.err;
  EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
  // The two earlier lines are dropped, not kept back for the later opening.
  EXPECT_EQ(slurp("fort.77"), "arrives\n");
}

} // namespace
