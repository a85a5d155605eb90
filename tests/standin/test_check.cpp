// keldranor-run --check: every case a run would refuse is refused by the check, with the
// run's own status and message, and the library's first call leaves nothing behind.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using keldranor::test_support::ProcessEnd;
using keldranor::test_support::ProgramRun;
using keldranor::test_support::read_file;
using keldranor::test_support::run_program;
using keldranor::test_support::write_file;

namespace {

const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = KELDRANOR_RUNNER_PATH;
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// Replaces the one occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos)
    ADD_FAILURE() << "no \"" << from << "\" in the example";
  else
    text.replace(at, from.size(), to);
  return text;
}

struct Checked {
  ProcessEnd end;
  std::string out, err;
};

class StandinCheck : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(RUNNER)) << RUNNER << " is not built";
    root_ = fs::path(::testing::TempDir()) /
            ("standin_check_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "tmp");
    // The check's temporary folder is made where TMPDIR points: here, to see it go again.
    const char* old = std::getenv("TMPDIR");
    had_tmpdir_ = old != nullptr;
    if (had_tmpdir_) old_tmpdir_ = old;
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_)
      ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    if (!HasFailure()) fs::remove_all(root_);
  }

  Checked check(const std::string& name, const std::vector<std::string>& extra) {
    ProgramRun run;
    run.args = {RUNNER.string(), "--check", "--library", LIBRARY.string()};
    run.args.insert(run.args.end(), extra.begin(), extra.end());
    run.out_file = root_ / (name + ".out");
    run.err_file = root_ / (name + ".err");
    run.workdir = root_;
    Checked c;
    c.end = run_program(run);
    c.out = read_file(run.out_file);
    c.err = read_file(run.err_file);
    return c;
  }

  fs::path root_;
  bool had_tmpdir_ = false;
  std::string old_tmpdir_;
};

struct CheckCase {
  const char* name;
  const char* from; // a line of the bundled kaimal case (or its inputs) ...
  const char* to;   // ... and what it becomes; both empty: the case as bundled
  const char* file; // "case", "wind" or "turbine"
  int status;
  const char* message; // on the error output, or on the standard output for status 0
};

TEST_F(StandinCheck, RefusesWhatARunRefusesAndPassesTheRest) {
  const CheckCase cases[] = {
      {"bundled", "", "", "case", 0, "case.txt: ok\n"},
      {"mode_too_large", "MODE     = 3", "MODE     = 99999999999", "case", 3,
       "case.txt:16: MODE: expected the host run mode (an integer), found \"99999999999\""},
      {"too_many_bodies", "MODE     = 3", "MODE     = 3\nNBODY = 2000", "case", 3,
       "case.txt:17: NBODY: must lie between 1 and 1000, found 2000"},
      {"endless", "DURATION = 600 ", "DURATION = 1e30 ", "case", 3,
       "DT: DURATION / DT asks for more than 100000000 steps"},
      {"key_twice", "MODE     = 3", "MODE     = 3\nmode = 2", "case", 3,
       "case.txt:17: MODE: given twice (first on line 16)"},
      // The library's own rules: a series over its 130000 samples, a letter in a number
      // (over which a run ends the process), a notch damping that is not positive.
      {"series_too_long", "   11.4    0.14    42.0    600.0 ",
       "   11.4    0.14    42.0    60000.0 ", "wind", 1,
       "  Maximum allowed number .......................:   130000"},
      {"letter_in_radius", "   63.0    1.0", "   63.O    1.0", "turbine", 1,
       "(it would end the process, status 2)"},
      {"notch_damping_zero", "   0    0.2094    0.5", "   1    0.2094    0.0", "turbine", 1,
       "Wrong Zeta_d:"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root_ / c.name;
    fs::create_directories(dir);
    std::string files[3] = {read_file(EXAMPLES / "kaimal" / "case.txt"),
                            read_file(EXAMPLES / "kaimal" / "wind.inp"),
                            read_file(EXAMPLES / "kaimal" / "turbine.inp")};
    const int which = std::string(c.file) == "case" ? 0 : std::string(c.file) == "wind" ? 1 : 2;
    if (c.from[0] != '\0') files[which] = replaced(files[which], c.from, c.to);
    write_file(dir / "case.txt", files[0]);
    write_file(dir / "wind.inp", files[1]);
    write_file(dir / "turbine.inp", files[2]);
    const fs::path out_dir = dir / "out";
    const Checked r = check(c.name, {"-o", out_dir.string(), (dir / "case.txt").string()});
    ASSERT_TRUE(r.end.exited) << r.err;
    EXPECT_EQ(r.end.exit_status, c.status) << r.out << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, (dir / c.message).string());
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing in the output folder, and the library's temporary folder is gone.
    EXPECT_FALSE(fs::exists(out_dir));
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "fort.98"));
    EXPECT_FALSE(fs::exists(root_ / "fort.98"));
  }
}

TEST_F(StandinCheck, NamesALibraryThatCannotBeLoaded) {
  ProgramRun run;
  const fs::path absent = root_ / "absent.so";
  const fs::path case_file = root_ / "case.txt";
  std::string text = read_file(EXAMPLES / "kaimal" / "case.txt");
  text = replaced(text, "turbine.inp", (EXAMPLES / "kaimal" / "turbine.inp").string());
  text = replaced(text, "wind.inp", (EXAMPLES / "kaimal" / "wind.inp").string());
  write_file(case_file, text);
  run.args = {RUNNER.string(), "--check", "--library", absent.string(), case_file.string()};
  run.err_file = root_ / "absent.err";
  const ProcessEnd end = run_program(run);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 4);
  EXPECT_NE(read_file(run.err_file).find("cannot load the library " + absent.string()),
            std::string::npos)
      << read_file(run.err_file);
}

TEST_F(StandinCheck, AFailedRunQuotesTheLibrarysReasonFromTheResultFile) {
  // The library refuses a series over its capacity in the result file only.
  const std::string wind =
      replaced(read_file(EXAMPLES / "kaimal" / "wind.inp"), "   11.4    0.14    42.0    600.0 ",
               "   11.4    0.14    42.0    60000.0 ");
  write_file(root_ / "wind.inp", wind);
  write_file(root_ / "case.txt",
             "WIND = wind.inp\nTURBINE = " + (EXAMPLES / "kaimal" / "turbine.inp").string() +
                 "\nRESULT = run.res\nDURATION = 10\nDT = 0.1\n"
                 "HUBPOS = 0 0 90\n");
  ProgramRun run;
  run.args = {RUNNER.string(),          "--library",
              LIBRARY.string(),         "-o",
              (root_ / "out").string(), (root_ / "case.txt").string()};
  run.err_file = root_ / "run.err";
  const ProcessEnd end = run_program(run);
  const std::string err = read_file(run.err_file);
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.exit_status, 1) << err;
  EXPECT_NE(err.find("  the result file says:\n    ERROR:\n"
                     "    Number of timesteps in time series for wind ..:   240001\n"
                     "    Maximum allowed number .......................:   130000\n"),
            std::string::npos)
      << err;
}

} // namespace

#endif // _WIN32
