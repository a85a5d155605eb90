// keldranor-run against the built library, each run in a fresh process and folder: the
// summary appears, the traces hold one line per step, and the host arrays are laid out so
// that the body number, the repeated call and the motion reach the library as they should.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path LIBRARY = KELDRANOR_LIBRARY_PATH;
const fs::path RUNNER = fs::path(KELDRANOR_LIBRARY_PATH).parent_path() / "keldranor-run";
const fs::path EXAMPLES = fs::path(KELDRANOR_SOURCE_DIR) / "examples";

// Times in the traces are written as F18.5: half a unit of the fifth decimal.
constexpr double TRACE_TIME_ROUNDING = 0.5e-5;

// A row label of the summary: the text in 28 columns, the unit in 8, after two blanks.
std::string summary_row(const std::string& text, const std::string& unit) {
  return "  " + text + std::string(28 - text.size(), ' ') + unit +
         std::string(8 - unit.size(), ' ');
}

std::string quoted(const fs::path& p) {
  std::string q = "'";
  q += p.string();
  q += "'";
  return q;
}

struct RunResult {
  int status = -1;
  std::string out, err;
  fs::path dir;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p, std::ios::binary);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<double> numbers_of(const std::string& line) {
  std::vector<double> v;
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    while (p < end && *p == ' ') ++p;
    if (p == end) break;
    double x = 0.0;
    auto [q, ec] = std::from_chars(p, end, x);
    if (ec != std::errc()) return {};
    v.push_back(x);
    p = q;
  }
  return v;
}

class StandinRun : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(RUNNER)) << RUNNER << " is not built: build the keldranor-run target";
    root_ = fs::path(::testing::TempDir()) /
            ("standin_run_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // Writes case `name`.txt and runs it in the output folder `name`.
  RunResult run(const std::string& name, const std::string& case_text,
                const std::string& extra_args = "") {
    RunResult r;
    const fs::path case_file = root_ / (name + ".txt");
    std::ofstream(case_file) << case_text;
    r.dir = root_ / name;
    std::string cmd = quoted(RUNNER);
    cmd += " --library ";
    cmd += quoted(LIBRARY);
    cmd += " -o ";
    cmd += quoted(r.dir);
    cmd += " " + extra_args + " ";
    cmd += quoted(case_file);
    cmd += " > ";
    cmd += quoted(root_ / (name + ".out"));
    cmd += " 2> ";
    cmd += quoted(root_ / (name + ".err"));
    cmd += " < /dev/null";
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(root_ / (name + ".out"));
    r.err = read_file(root_ / (name + ".err"));
    return r;
  }

  std::string inputs(const std::string& example) const {
    return "WIND = " + (EXAMPLES / example / "wind.inp").string() +
           "\nTURBINE = " + (EXAMPLES / example / "turbine.inp").string() + "\nRESULT = run.res\n";
  }

  fs::path root_;
};

TEST_F(StandinRun, GeneratedWindCaseSummarisesAndTracesEveryStep) {
  const RunResult r =
      run("kaimal", inputs("kaimal") + "DURATION = 60\nDT = 0.1\nHUBPOS = 0 0 90\nMODE = 3\n"
                                       "SURGE = 2 100\nPITCH = 4 30\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Run complete: 600 steps, t = 0.0 to 59.9 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(summary_row("Thrust F_T", "[kN]")), std::string::npos) << r.out;

  const auto trace98 = lines_of(r.dir / "fort.98");
  const auto trace99 = lines_of(r.dir / "fort.99");
  ASSERT_EQ(trace98.size(), 600u);
  ASSERT_EQ(trace99.size(), 600u);
  std::vector<double> wind;
  for (std::size_t k = 0; k < trace98.size(); ++k) {
    const auto f = numbers_of(trace98[k]);
    ASSERT_EQ(f.size(), 64u) << "line " << k + 1;
    EXPECT_NEAR(f[0], double(float(double(k) * 0.1)), TRACE_TIME_ROUNDING) << "line " << k + 1;
    EXPECT_EQ(trace99[k].size(), 150u) << "line " << k + 1;
    wind.push_back(f[9]);
  }
  // The summary sets the normal-turbulence sigma beside the realised deviation of the series
  // at the simulation times, which is trace field 10.
  double mean = 0.0, var = 0.0;
  for (double u : wind) mean += u / double(wind.size());
  for (double u : wind) var += (u - mean) * (u - mean) / double(wind.size());
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%12.2f%12.2f", 0.14 * (0.75 * 11.4 + 5.6),
                std::sqrt(var));
  const std::string expected = summary_row("standard deviation", "[m/s]") + numbers;
  EXPECT_NE(r.out.find(expected), std::string::npos) << "looked for\n"
                                                     << expected << "\nin\n"
                                                     << r.out;
  EXPECT_TRUE(fs::exists(r.dir / "run.res"));
}

TEST_F(StandinRun, BodyNumberAndRepeatedCallsLeaveTheTracesUnchanged) {
  // The notch filter and the running mean both keep state from step to step: a repeated call
  // that advanced them, or a body block read from the wrong place, changes the traces.
  for (const char* example : {"notch", "series"}) {
    const std::string common =
        inputs(example) + "DURATION = 60\nDT = 0.1\nHUBPOS = 0 0 90\nMODE = 3\n"
                          "SURGE = 2 100\nHEAVE = 1 20\nROLL = 2 15\nPITCH = 4 30\nYAW = 3 60\n";
    const RunResult plain = run(std::string(example) + "_plain", common);
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    const std::string trace98 = read_file(plain.dir / "fort.98");
    const std::string trace99 = read_file(plain.dir / "fort.99");
    ASSERT_EQ(lines_of(plain.dir / "fort.98").size(), 600u);

    const RunResult body2 = run(std::string(example) + "_body2", common + "NBODY = 3\nIBODY = 2\n");
    ASSERT_EQ(body2.status, 0) << body2.out << body2.err;
    EXPECT_EQ(read_file(body2.dir / "fort.98"), trace98) << example;
    EXPECT_EQ(read_file(body2.dir / "fort.99"), trace99) << example;

    const RunResult repeated = run(std::string(example) + "_repeat", common + "IREPEAT = 1\n");
    ASSERT_EQ(repeated.status, 0) << repeated.out << repeated.err;
    EXPECT_EQ(read_file(repeated.dir / "fort.98"), trace98) << example;
    EXPECT_EQ(read_file(repeated.dir / "fort.99"), trace99) << example;
    EXPECT_NE(repeated.out.find("Repeated calls: 600, each returned the loads of its step's "
                                "first call"),
              std::string::npos)
        << repeated.out;

    // And the motion does reach the library: a body at rest gives other traces.
    const RunResult rest =
        run(std::string(example) + "_rest", inputs(example) + "DURATION = 60\nDT = 0.1\n"
                                                              "HUBPOS = 0 0 90\nMODE = 3\n");
    ASSERT_EQ(rest.status, 0) << rest.out << rest.err;
    EXPECT_NE(read_file(rest.dir / "fort.99"), trace99) << example;
  }
}

TEST_F(StandinRun, FailuresEndWithTheirOwnStatusAndMessage) {
  const RunResult bad =
      run("bad", inputs("kaimal") + "DURATION = 60\nDT = -0.1\nHUBPOS = 0 0 90\n");
  EXPECT_EQ(bad.status, 3);
  EXPECT_NE(bad.err.find("bad.txt:5: DT: must be positive"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(bad.dir / "fort.98"));

  const RunResult nolib =
      run("nolib", inputs("kaimal") + "DURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n",
          "--library " + quoted(root_ / "absent.so"));
  EXPECT_EQ(nolib.status, 4);
  EXPECT_NE(nolib.err.find("cannot load the library"), std::string::npos) << nolib.err;

  // A letter in the rotor line: the library ends the process with its own status and names
  // the file and the line; the stand-in's statuses do not overlap with it.
  std::string letter = read_file(EXAMPLES / "kaimal" / "turbine.inp");
  const std::string radius = "   63.0    1.0";
  ASSERT_NE(letter.find(radius), std::string::npos);
  letter.replace(letter.find(radius), radius.size(), "   63.O    1.0");
  std::ofstream(root_ / "letter.inp") << letter;
  const RunResult ended =
      run("ended", "WIND = " + (EXAMPLES / "kaimal" / "wind.inp").string() +
                       "\nTURBINE = " + (root_ / "letter.inp").string() +
                       "\nRESULT = run.res\nDURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n");
  EXPECT_EQ(ended.status, 2);
  EXPECT_NE(ended.err.find((root_ / "letter.inp").string()), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("line 6"), std::string::npos) << ended.err;

  // A vertical rotor axis: the library refuses every call with -10.
  std::string turbine = read_file(EXAMPLES / "kaimal" / "turbine.inp");
  const std::string axis = "   63.0    1.0  0.0  0.0";
  ASSERT_NE(turbine.find(axis), std::string::npos);
  turbine.replace(turbine.find(axis), axis.size(), "   63.0    0.0  0.0  1.0");
  std::ofstream(root_ / "vertical.inp") << turbine;
  const RunResult refused =
      run("refused", "WIND = " + (EXAMPLES / "notch" / "wind.inp").string() +
                         "\nTURBINE = " + (root_ / "vertical.inp").string() +
                         "\nRESULT = run.res\nDURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the library reported failure (IERR = -10)"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.out.find("THE ROTOR PLANE CAN NOT BE HORIZONTAL"), std::string::npos)
      << refused.out;
}

} // namespace
