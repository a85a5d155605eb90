// The fresh-process runner: a child works in its parent's folder whatever that folder is
// called, its console and status come back, and a test's earlier children are replayed so
// that a later one is reached along the same path.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/child.hpp"
#include "support/files.hpp"
#include "support/scratch_test.hpp"

namespace keldranor::test_support {
namespace {

// The child's console is redirected as a shell would: on Windows the C runtime's text mode
// ends a printed line in CR LF there.
#ifdef _WIN32
const std::string EOL = "\r\n";
#else
const std::string EOL = "\n";
#endif

// The folder's name is handed to the child on its command line: blanks must survive the
// quoting (on Windows the child's command line is one string).
class FreshProcess : public ScratchDirTest {
protected:
  std::string scratch_prefix() const override { return "keldranor test folder with blanks"; }
};

TEST_F(FreshProcess, WorksInTheParentsFolderAndHandsBackConsoleAndStatus) {
  write_file("from-parent.txt", "written before the child\n");
  const ChildOutcome child = run_in_child([] {
    EXPECT_EQ(read_file("from-parent.txt"), "written before the child\n");
    write_file("from-child.txt", "written by the child\n");
    std::fputs("on standard output\n", stdout);
    std::fputs("on the error output\n", stderr);
    std::fflush(nullptr);
    std::_Exit(7);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 7);
  EXPECT_EQ(child.out, "on standard output" + EOL);
  EXPECT_EQ(child.err, "on the error output" + EOL);
  EXPECT_EQ(read_file(dir() / "from-child.txt"), "written by the child\n");
}

TEST_F(FreshProcess, AFailedCheckInTheChildEndsItWithStatusOne) {
  const ChildOutcome child = run_in_child([] { ADD_FAILURE() << "seen by the child only"; });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 1);
}

// Each later child is reached only if the outcomes of the earlier ones are replayed to it:
// the ASSERT would otherwise end the test in the child before its turn.
TEST_F(FreshProcess, LaterChildrenAreReachedThroughTheEarlierOnesOutcomes) {
  for (int k = 0; k < 3; ++k) {
    const ChildOutcome child = run_in_child([k] {
      std::printf("child %d\n", k);
      std::fflush(nullptr);
      std::_Exit(10 + k);
    });
    ASSERT_TRUE(child.exited) << "child " << k;
    ASSERT_EQ(child.exit_status, 10 + k);
    EXPECT_EQ(child.out, "child " + std::to_string(k) + EOL);
  }
}

TEST_F(FreshProcess, AKilledChildIsSeenAsKilled) {
  const ChildOutcome child = run_in_child([] { kill_self(); });
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.signal, KILL_SIGNAL);
}

} // namespace
} // namespace keldranor::test_support
