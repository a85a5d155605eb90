// Numbered channels: default files, opening by name, reading lines, console outputs.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include "platform/channels.hpp"
#include "platform/platform_test_support.hpp"

namespace {

using namespace keldranor;
using keldranor::test_support::ChildOutcome;
using keldranor::test_support::read_file;
using keldranor::test_support::run_in_child;
using keldranor::test_support::write_file;

class Channels : public keldranor::test_support::ScratchDirTest {};

TEST_F(Channels, DefaultFileReplacesItsEarlierContentTheFirstTimeInTheProcess) {
  write_file("fort.98", "left over from an earlier run\nsecond old line\n");
  channel_write_line(98, "first trace line");
  channel_write_line(98, "second trace line");
  EXPECT_TRUE(channel_is_open(98));
  EXPECT_EQ(channel_file_name(98), "fort.98");
  EXPECT_EQ(read_file("fort.98"), "first trace line\nsecond trace line\n");
}

TEST_F(Channels, DefaultFileIsAppendedWhenOpenedAgainAfterAClose) {
  channel_write_line(98, "a");
  channel_close(98);
  EXPECT_FALSE(channel_is_open(98));
  channel_write_line(98, "b");
  channel_close(98);
  channel_write_line(98, "c");
  EXPECT_EQ(read_file("fort.98"), "a\nb\nc\n");
}

TEST_F(Channels, ResultChannelWrittenAfterItsNamedCloseLandsOnItsDefaultFile) {
  write_file("fort.86", "stale\n");
  ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
  EXPECT_EQ(channel_file_name(86), "result.out");
  channel_write_line(86, "echo of the inputs");
  channel_close(86);
  channel_write_line(86, "warning after the initialisation");
  EXPECT_EQ(channel_file_name(86), "fort.86");
  EXPECT_EQ(read_file("result.out"), "echo of the inputs\n");
  EXPECT_EQ(read_file("fort.86"), "warning after the initialisation\n");
}

TEST_F(Channels, ReplaceModeCreatesOrEmptiesTheFile) {
  write_file("existing.out", "a much longer earlier content that must not survive\n");
  ASSERT_EQ(channel_open(20, "existing.out", OpenMode::replace), 0);
  ASSERT_EQ(channel_open(21, "new.out", OpenMode::replace), 0);
  channel_write_line(20, "new");
  channel_close(20);
  channel_close(21);
  EXPECT_EQ(read_file("existing.out"), "new\n");
  EXPECT_TRUE(std::filesystem::exists("new.out"));
  EXPECT_EQ(read_file("new.out"), "");
}

TEST_F(Channels, RefusedOpeningsReportTheErrorNumberAndLeaveTheUnitClosed) {
  std::filesystem::create_directory("a_directory");
  struct Case {
    const char* what;
    std::string name;
    OpenMode mode;
    int expected;
  };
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
  EXPECT_FALSE(std::filesystem::exists("missing.inp"));
}

TEST_F(Channels, OpeningAnOpenUnitClosesItFirst) {
  write_file("first.inp", "from the first file\n");
  write_file("second.inp", "from the second file\n");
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

TEST_F(Channels, ConsoleErrorOutputIsAlwaysOpenAndCannotBeRedirected) {
  EXPECT_TRUE(channel_is_open(0));
  EXPECT_EQ(channel_file_name(0), "<stderr>");
  EXPECT_EQ(channel_open(0, "console.txt", OpenMode::replace), EINVAL);
  channel_close(0);
  EXPECT_TRUE(channel_is_open(0));
  EXPECT_FALSE(std::filesystem::exists("console.txt"));
}

TEST_F(Channels, ReadLinesSplitsAtEveryLineEndWhateverTheFileWasWrittenOn) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  };
  const std::string long_line(200000, 'x'); // longer than one read block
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
    write_file("input.txt", c.content);
    ASSERT_EQ(channel_open(87, "input.txt", OpenMode::must_exist), 0);
    std::vector<std::string> got;
    std::string line = "untouched";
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
  for (int i = 1; i <= count; ++i) content += std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  write_file("series.txt", content);
  ASSERT_EQ(channel_open(87, "series.txt", OpenMode::must_exist), 0);
  std::string line;
  std::int32_t number = 0;
  int expected = 0;
  while (channel_read_line(87, line, number)) {
    ++expected;
    ASSERT_EQ(line, std::to_string(expected));
    ASSERT_EQ(number, expected);
  }
  EXPECT_EQ(expected, count);
}

TEST_F(Channels, ReadingAUnitThatIsNotOpenForReadingGivesEndOfFile) {
  std::string line = "kept";
  std::int32_t number = -1;
  EXPECT_FALSE(channel_read_line(40, line, number));
  channel_write_line(41, "an output line");
  EXPECT_FALSE(channel_read_line(41, line, number));
  EXPECT_EQ(line, "kept");
}

TEST_F(Channels, SeveralLinesGoOutInOneCallAndAnUnfinishedLastLineIsEnded) {
  channel_write_lines(50, "one\ntwo\n");
  channel_write_lines(50, "");
  channel_write_lines(50, "three\nfour");
  channel_write_line(50, "five");
  channel_write_line(50, "");
  EXPECT_EQ(read_file("fort.50"), "one\ntwo\nthree\nfour\nfive\n\n");
}

TEST_F(Channels, CloseAllClosesEveryChannelAndKeepsTheirFiles) {
  ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
  channel_write_line(99, "trace");
  channel_write_line(86, "echo");
  channels_close_all();
  EXPECT_FALSE(channel_is_open(86));
  EXPECT_FALSE(channel_is_open(99));
  // Default files already replaced once in this process are appended from now on.
  channel_write_line(99, "more trace");
  EXPECT_EQ(read_file("fort.99"), "trace\nmore trace\n");
  EXPECT_EQ(read_file("result.out"), "echo\n");
}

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
    keldranor::test_support::kill_self();
  });
  EXPECT_FALSE(child.exited) << child.out;
  EXPECT_EQ(child.signal, keldranor::test_support::KILL_SIGNAL);
  EXPECT_EQ(read_file("result.out"), "echo line\n");
  EXPECT_EQ(read_file("fort.99"), "trace line 1\ntrace line 2\n");
  EXPECT_EQ(read_file("fort.98"), "rotor trace 1\nrotor trace 2\n");
}

TEST_F(Channels, AFailedWriteIsReportedOnceOnTheErrorOutput) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write as /dev/full does";
#endif
  const ChildOutcome child = run_in_child([] {
    ASSERT_EQ(channel_open(60, "/dev/full", OpenMode::replace), 0);
    channel_write_line(60, "lost on a full device");
    channel_write_line(60, "also lost");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(child.err.find("KELDRANOR: cannot write on channel 60 (file \"/dev/full\")"), 0u)
      << child.err;
  EXPECT_EQ(std::count(child.err.begin(), child.err.end(), '\n'), 1) << child.err;
}

TEST_F(Channels, AWriteOnAnInputChannelIsReportedAndLeavesTheInputAlone) {
  write_file("turb.inp", "input\n");
  const ChildOutcome child = run_in_child([] {
    ASSERT_EQ(channel_open(85, "turb.inp", OpenMode::must_exist), 0);
    channel_write_line(85, "not for an input file");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_NE(child.err.find("cannot write on input channel 85 (file \"turb.inp\")"),
            std::string::npos)
      << child.err;
  EXPECT_EQ(read_file("turb.inp"), "input\n");
}

TEST_F(Channels, ADefaultFileThatCannotBeOpenedIsReportedOnceAndTriedAgainLater) {
  std::filesystem::create_directory("fort.77"); // stands in the way of the default file
  const ChildOutcome child = run_in_child([] {
    channel_write_line(77, "lost");
    channel_write_line(77, "lost too");
    EXPECT_FALSE(channel_is_open(77));
    std::filesystem::remove("fort.77");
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
  EXPECT_EQ(read_file("fort.77"), "arrives\n");
}

#ifndef _WIN32
// File-size limits, FIFOs and interval timers are POSIX: the tests below need a POSIX system.

// A trace line as the traces lay them out: the time first, in a field of its own, 63 characters
// and the line end in all.
std::string trace_line(int step) {
  char text[64];
  std::snprintf(text, sizeof text, "%20.5f%43s", step * 0.1, "x");
  return text;
}

std::string trace_lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += trace_line(i) + "\n";
  return s;
}

// What the host does with SIGXFSZ, the signal of a write at the file-size limit: its default
// action ends the process.
enum class SizeSignal { ignored, default_action, caught };

class SizeLimit : public Channels, public ::testing::WithParamInterface<SizeSignal> {};

// A file that cannot grow past 1000 bytes, as on a full disk: the line that does not fit is
// not written, whole lines before it stay, and nothing later is written on that channel,
// even once there is room again, so that no line is torn or merged with a later one. The
// process goes on whatever it does with SIGXFSZ: no write crosses the limit.
TEST_P(SizeLimit, ALineThatCannotBeWrittenWholeLeavesTheFileAtItsLastWholeLine) {
  constexpr rlim_t LIMIT = 1000; // 15 trace lines of 64 bytes fit, the 16th does not
  const SizeSignal how = GetParam();
  const ChildOutcome child = run_in_child([how] {
    if (how == SizeSignal::ignored) std::signal(SIGXFSZ, SIG_IGN);
    if (how == SizeSignal::default_action) std::signal(SIGXFSZ, SIG_DFL);
    if (how == SizeSignal::caught)
      std::signal(
          SIGXFSZ, +[](int) {});
    // An earlier opening of the default file left 10 lines; the count goes on from them.
    for (int i = 1; i <= 10; ++i) channel_write_line(97, trace_line(i));
    channel_close(97);
    rlimit limit{LIMIT, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    for (int i = 1; i <= 20; ++i) channel_write_line(98, trace_line(i));
    for (int i = 11; i <= 20; ++i) channel_write_line(97, trace_line(i));
    // A block of result-file lines keeps the whole lines among those that fit.
    ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
    channel_write_lines(86, trace_lines(1, 20));
    // A line whose text fits but whose line end does not is cut off too.
    channel_write_line(96, std::string(1000, 'y'));

    limit.rlim_cur = RLIM_INFINITY; // room again
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    channel_write_line(98, trace_line(21));
    channel_write_lines(86, trace_lines(21, 22));
    channel_write_line(96, "after the limit");
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
  EXPECT_EQ(read_file("fort.98"), trace_lines(1, 15));
  EXPECT_EQ(read_file("fort.97"), trace_lines(1, 15));
  EXPECT_EQ(read_file("result.out"), trace_lines(1, 15));
  EXPECT_EQ(read_file("fort.96"), "");
  const std::string lost = "\"): File too large; lines from line 16 (beginning \"1.60000\") on are "
                           "not written, the file ends at line 15\n";
  EXPECT_EQ(child.err,
            "KELDRANOR: cannot write on channel 98 (file \"fort.98" + lost +
                "KELDRANOR: cannot write on channel 97 (file \"fort.97" + lost +
                "KELDRANOR: cannot write on channel 86 (file \"result.out" + lost +
                "KELDRANOR: cannot write on channel 96 (file \"fort.96\"): File too "
                "large; lines from line 1 (beginning \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\")"
                " on are not written, the file stays empty\n");
}

// The limit is read when a channel opens. One lowered after that, to below what the next
// block needs, cuts that write short in the kernel: the torn line is cut off again, the file
// keeps its whole lines, and no second write raises SIGXFSZ.
TEST_P(SizeLimit, ALimitLoweredAfterOpeningCutsBackToTheLastWholeLine) {
  constexpr rlim_t LIMIT = 1000; // 15 trace lines of 64 bytes fit, the 16th does not
  const SizeSignal how = GetParam();
  const ChildOutcome child = run_in_child([how] {
    if (how == SizeSignal::ignored) std::signal(SIGXFSZ, SIG_IGN);
    if (how == SizeSignal::default_action) std::signal(SIGXFSZ, SIG_DFL);
    if (how == SizeSignal::caught)
      std::signal(
          SIGXFSZ, +[](int) {});
    ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
    channel_write_lines(86, trace_lines(1, 5));
    rlimit limit{LIMIT, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    channel_write_lines(86, trace_lines(6, 20));
    channel_write_line(86, trace_line(21));
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
  EXPECT_EQ(read_file("result.out"), trace_lines(1, 15));
  EXPECT_EQ(child.err, "KELDRANOR: cannot write on channel 86 (file \"result.out\"): File too "
                       "large; lines from line 16 (beginning \"1.60000\") on are not written, "
                       "the file ends at line 15\n");
}

INSTANTIATE_TEST_SUITE_P(Signal, SizeLimit,
                         ::testing::Values(SizeSignal::ignored, SizeSignal::default_action,
                                           SizeSignal::caught),
                         [](const ::testing::TestParamInfo<SizeSignal>& info) {
                           switch (info.param) {
                           case SizeSignal::ignored: return std::string("Ignored");
                           case SizeSignal::default_action: return std::string("DefaultAction");
                           case SizeSignal::caught: return std::string("Caught");
                           }
                           return std::string();
                         });

// A pipe takes a large block in pieces when signals keep arriving: every piece is written on.
TEST_F(Channels, AShortWriteIsCompleted) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  const std::string block = trace_lines(1, 20000); // 1.28 MB, twenty times a pipe's buffer
  const ChildOutcome child = run_in_child([&block] {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: an interrupted write returns what it took so far
    sigaction(SIGALRM, &action, nullptr);
    const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    // The writing end opens before the reader reads: a read of a FIFO that no writer holds
    // yet returns the end of the data, and the drain would stop before the first byte.
    ASSERT_EQ(channel_open(60, "pipe", OpenMode::replace), 0);
    std::string received;
    std::thread drain([&received, reader] {
      char piece[4096];
      ssize_t n;
      while ((n = ::read(reader, piece, sizeof piece)) != 0) {
        if (n > 0) received.append(piece, static_cast<std::size_t>(n));
        ::usleep(20);
      }
    });
    itimerval every{{0, 200}, {0, 200}};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    channel_write_lines(60, block);
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    channel_close(60);
    drain.join();
    EXPECT_TRUE(received == block) << received.size() << " of " << block.size() << " bytes";
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(child.err, "");
}

// Inputs must be regular files. The checks run in a child with an alarm, so that an opening
// that blocks fails the test instead of hanging it.
TEST_F(Channels, SpecialFilesAreRefusedAsInputsWithoutBlocking) {
  ASSERT_EQ(::mkfifo("wind.fifo", 0600), 0);
  const ChildOutcome child = run_in_child([] {
    ::alarm(10);
    struct Case {
      const char* what;
      const char* name;
      OpenMode mode;
      int expected;
    };
    const std::vector<Case> cases = {
        {"FIFO that nobody writes, as input", "wind.fifo", OpenMode::must_exist, EINVAL},
        {"endless device as input", "/dev/zero", OpenMode::must_exist, EINVAL},
        {"FIFO that nobody reads, as output", "wind.fifo", OpenMode::replace, ENXIO},
        {"null device as output", "/dev/null", OpenMode::replace, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(channel_open(87, c.name, c.mode), c.expected);
      EXPECT_EQ(channel_is_open(87), c.expected == 0);
      channel_close(87);
    }
  });
  ASSERT_TRUE(child.exited) << "signal " << child.signal << " (an opening blocked)";
  EXPECT_EQ(child.exit_status, 0) << child.out;
}
#endif // _WIN32

} // namespace
