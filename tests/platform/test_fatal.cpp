// Ending the process on purpose: the message, the files, the exit status.
#include <string>

#include "platform/channels.hpp"
#include "platform/fatal.hpp"
#include "platform/listread.hpp"
#include "platform/platform_test_support.hpp"

namespace {

using namespace keldranor;
using keldranor::test_support::ChildOutcome;
using keldranor::test_support::read_file;
using keldranor::test_support::run_in_child;
using keldranor::test_support::write_file;

// The child writes its files by relative name and the parent reads them back by the same name, so
// both have to work in the same directory.
class EndProcess : public keldranor::test_support::ScratchDirTest {};

static_assert(FATAL_EXIT_STATUS != 0, "batch scripts must see a failure");

TEST_F(EndProcess, WritesTheMessageKeepsEveryLineWrittenAndExitsWithFailure) {
  // end_process does not return, so it runs in a child whose status and two streams the parent
  // inspects afterwards. Unit 86 is neither closed nor flushed here: finding its line in the file
  // shows that ending the process loses nothing already written.
  const ChildOutcome child = run_in_child([] {
    ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
    channel_write_line(86, "echo before the failure");
    // Unit 99 was never opened, so its line is expected in a file named after the unit, fort.99.
    channel_write_line(99, "trace before the failure");
    console_write_line(" Read wind turbine input data.");
    end_process("KELDRANOR: the notch filter cannot be set up");
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, FATAL_EXIT_STATUS) << child.out;
  EXPECT_EQ(child.err, "KELDRANOR: the notch filter cannot be set up\n");
  EXPECT_EQ(child.out, " Read wind turbine input data.\n");
  EXPECT_EQ(read_file("result.out"), "echo before the failure\n");
  EXPECT_EQ(read_file("fort.99"), "trace before the failure\n");
}

TEST_F(EndProcess, AnEmptyMessageWritesNothing) {
  // Not even a line end may reach standard error, yet the status still has to report failure.
  const ChildOutcome child = run_in_child([] { end_process(""); });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, FATAL_EXIT_STATUS);
  EXPECT_EQ(child.err, "");
}

TEST_F(EndProcess, ReadsWithoutRecoveryEndTheProcessWithTheReport) {
  write_file("turb.inp", "comment\n  10.0  2.0  x7\n");
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so each case declares its own
    // variables and opens its own unit.
    void (*read)();
    const char* message;
  };
  const Case cases[] = {
      {"unreadable value",
       [] {
         std::string comment;
         float a = 0, b = 0, c = 0;
         ASSERT_EQ(channel_open(85, "turb.inp", OpenMode::must_exist), 0);
         list_read_or_end(85, {read_text(comment, 80)}, "a comment line");
         list_read_or_end(85, {read_real(a), read_real(b), read_real(c)},
                          "the rotor line: 3 reals");
         // Were the read to return, this text would land in child.out, which the loop below
         // expects to be empty.
         console_write_line("not reached");
       },
       "KELDRANOR: cannot read the rotor line: 3 reals from file \"turb.inp\", line 2, item 3: "
       "\"x7\"\n"},
      {"end of file in a list read",
       [] {
         std::string comment;
         ASSERT_EQ(channel_open(85, "turb.inp", OpenMode::must_exist), 0);
         for (int i = 0; i < 3; ++i)
           list_read_or_end(85, {read_text(comment, 80)}, "a comment line");
         console_write_line("not reached");
       },
       "KELDRANOR: cannot read a comment line from file \"turb.inp\": end of file after line 2\n"},
      {"end of file in a line read",
       [] {
         std::string line;
         ASSERT_EQ(channel_open(87, "turb.inp", OpenMode::must_exist), 0);
         for (int i = 0; i < 3; ++i) line_read_or_end(87, line, "line 1 of the wind file");
         console_write_line("not reached");
       },
       "KELDRANOR: cannot read line 1 of the wind file from file \"turb.inp\": end of file after "
       "line 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A child for each case keeps the units apart: the first two cases both open unit 85, which
    // the parent never opened.
    const ChildOutcome child = run_in_child(c.read);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, FATAL_EXIT_STATUS) << child.out;
    EXPECT_EQ(child.err, c.message);
    EXPECT_EQ(child.out, "");
  }
}

TEST_F(EndProcess, ReadsWithoutRecoveryReturnNormallyOnSuccess) {
  write_file("wind.inp", "Wind specification\n -1 1\n");
  ASSERT_EQ(channel_open(87, "wind.inp", OpenMode::must_exist), 0);
  std::string line;
  std::int32_t iwtyp = 0, iprint = 0;
  line_read_or_end(87, line, "line 1 of the wind file");
  list_read_or_end(87, {read_int(iwtyp), read_int(iprint)}, "line 2 of the wind file");
  EXPECT_EQ(line, "Wind specification");
  EXPECT_EQ(iwtyp, -1);
  EXPECT_EQ(iprint, 1);
}

} // namespace
