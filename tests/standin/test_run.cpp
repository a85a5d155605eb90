// keldranor-run against the built library, each run in a fresh process and folder: the
// summary appears, the traces hold one line per step, and the host arrays are laid out so
// that the body number, the repeated call and the motion reach the library as they should.
// The runs go through the portable program runner, so the same tests run on Windows; what
// checks a run with the Python tools runs on the native build alone.

#include "four_point_count.hpp"
#include "out_table.hpp"

#include <gtest/gtest.h>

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
const fs::path PYTHON = "/usr/bin/python3";

// Times in the traces are written as F18.5: half a unit of the fifth decimal.
constexpr double TRACE_TIME_ROUNDING = 0.5e-5;

// A row label of the summary: the text in 28 columns, the unit in 8, after two blanks.
std::string summary_row(const std::string& text, const std::string& unit) {
  return "  " + text + std::string(28 - text.size(), ' ') + unit +
         std::string(8 - unit.size(), ' ');
}

struct RunResult {
  int status = -1; // the exit status; -1 when the program was killed or never started
  std::string out, err;
  fs::path dir;
};

// The exit status of a program that ended by itself, else -1.
int exit_status(const ProcessEnd& end) { return end.exited ? end.exit_status : -1; }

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

  // Writes case `name`.txt and runs it in the output folder `name`; `extra_args` come before
  // the case file.
  RunResult run(const std::string& name, const std::string& case_text,
                const std::vector<std::string>& extra_args = {}) {
    RunResult r;
    const fs::path case_file = root_ / (name + ".txt");
    write_file(case_file, case_text);
    r.dir = root_ / name;
    ProgramRun program;
    program.args = {RUNNER.string(), "--library", LIBRARY.string(), "-o", r.dir.string()};
    program.args.insert(program.args.end(), extra_args.begin(), extra_args.end());
    program.args.push_back(case_file.string());
    program.out_file = root_ / (name + ".out");
    program.err_file = root_ / (name + ".err");
    r.status = exit_status(run_program(program));
    r.out = read_file(program.out_file);
    r.err = read_file(program.err_file);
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

// A failure of each kind the stand-in tells apart: a bad case file (3), a library that does
// not load (4), a library that ends the process over an input it cannot read (2) and one that
// refuses every call (1). Each names its cause; "{turbine}" stands for the turbine file.
struct FailureCase {
  const char* name;
  const char* wind;                   // the example whose wind file the case reads
  const char* turbine_from = nullptr; // a text of the kaimal turbine input ...
  const char* turbine_to = nullptr;   // ... replaced by this one in the case's own copy
  const char* rest;                   // the case's lines after WIND, TURBINE and RESULT
  bool absent_library = false;
  int status;
  std::vector<std::string> err = {}, out = {}; // texts the messages hold
  bool no_trace = false;                       // no fort.98 was begun
};

TEST_F(StandinRun, FailuresEndWithTheirOwnStatusAndMessage) {
  const FailureCase cases[] = {
      {.name = "bad",
       .wind = "kaimal",
       .rest = "DURATION = 60\nDT = -0.1\nHUBPOS = 0 0 90\n",
       .status = 3,
       .err = {"bad.txt:5: DT: must be positive"},
       .no_trace = true},
      {.name = "nolib",
       .wind = "kaimal",
       .rest = "DURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n",
       .absent_library = true,
       .status = 4,
       .err = {"cannot load the library"}},
      // A letter in the rotor line: the library names the file and the line; the stand-in's
      // statuses do not overlap with its own.
      {.name = "ended",
       .wind = "kaimal",
       .turbine_from = "   63.0    1.0",
       .turbine_to = "   63.O    1.0",
       .rest = "DURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n",
       .status = 2,
       .err = {"{turbine}", "line 6"}},
      // A vertical rotor axis: the library refuses every call with -10.
      {.name = "refused",
       .wind = "notch",
       .turbine_from = "   63.0    1.0  0.0  0.0",
       .turbine_to = "   63.0    0.0  0.0  1.0",
       .rest = "DURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n",
       .status = 1,
       .err = {"the library reported failure (IERR = -10)"},
       .out = {"THE ROTOR PLANE CAN NOT BE HORIZONTAL"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path turbine = EXAMPLES / "kaimal" / "turbine.inp";
    if (c.turbine_from != nullptr) {
      std::string text = read_file(turbine);
      const std::size_t at = text.find(c.turbine_from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::string_view(c.turbine_from).size(), c.turbine_to);
      turbine = root_ / (std::string(c.name) + ".inp");
      write_file(turbine, text);
    }
    std::vector<std::string> args;
    if (c.absent_library) args = {"--library", (root_ / "absent.so").string()};
    const RunResult r = run(c.name,
                            "WIND = " + (EXAMPLES / c.wind / "wind.inp").string() +
                                "\nTURBINE = " + turbine.string() + "\nRESULT = run.res\n" + c.rest,
                            args);
    EXPECT_EQ(r.status, c.status);
    for (std::string text : c.err) {
      if (text == "{turbine}") text = turbine.string();
      EXPECT_NE(r.err.find(text), std::string::npos) << text << " in\n" << r.err;
    }
    for (const std::string& text : c.out) {
      EXPECT_NE(r.out.find(text), std::string::npos) << text << " in\n" << r.out;
    }
    if (c.no_trace) {
      EXPECT_FALSE(fs::exists(r.dir / "fort.98"));
    }
  }
}

TEST_F(StandinRun, MotionFromAFileGivesTheLoadsOfTheHarmonicCase) {
  // Pitch 4 deg / 30 s and surge 2 m / 100 s, sampled every 10 ms into a motion file: the
  // gyroscopic moment (about 720 kN m) follows the pitch rate, which the central differences
  // and the interpolation give to about 1e-7 of its size; the float arrays the library reads
  // round at 6e-8. A relative 1e-5 of the largest load catches a shift by one sample.
  constexpr double RELATIVE_TOLERANCE = 1e-5;
  std::string motion = "time,surge,sway,heave,roll,pitch,yaw\n";
  char row[160];
  for (int j = 0; j <= 6100; ++j) {
    const double t = 0.01 * j;
    std::snprintf(row, sizeof row, "%.17g, %.17g, 0, 0, 0, %.17g, 0\n", t,
                  2.0 * std::sin(2.0 * 3.14159265358979323846 * t / 100.0),
                  4.0 * std::sin(2.0 * 3.14159265358979323846 * t / 30.0));
    motion += row;
  }
  write_file(root_ / "motion.csv", motion);
  const std::string common = inputs("notch") + "DURATION = 60\nDT = 0.1\nHUBPOS = 0 0 90\n";
  const RunResult harmonic = run("harmonic", common + "SURGE = 2 100\nPITCH = 4 30\n");
  const RunResult replayed =
      run("replayed", common + "MOTION = " + (root_ / "motion.csv").string() + "\n");
  ASSERT_EQ(harmonic.status, 0) << harmonic.err;
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_NE(replayed.out.find("Body motion    from " + (root_ / "motion.csv").string() +
                              ", 6101 samples, 0 to 61 s"),
            std::string::npos)
      << replayed.out;
  const auto a = lines_of(harmonic.dir / "fort.99"), b = lines_of(replayed.dir / "fort.99");
  ASSERT_EQ(a.size(), 600u);
  ASSERT_EQ(b.size(), 600u);
  double largest = 0.0;
  for (const auto& line : a) {
    for (double v : numbers_of(line)) largest = std::max(largest, std::fabs(v));
  }
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto x = numbers_of(a[k]), y = numbers_of(b[k]);
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 1; i < x.size(); ++i) {
      EXPECT_NEAR(y[i], x[i], RELATIVE_TOLERANCE * largest) << "step " << k + 1 << " field " << i;
    }
  }
}

// Checks summary.json with Python's own JSON reader: strict (NaN and Infinity are refused,
// as other readers refuse them) and holding every key the sweep tool reads, with its type.
constexpr const char* SCHEMA_CHECK = R"(
import json, math, sys
def bad(c): raise ValueError('not JSON: ' + c)
d = json.load(open(sys.argv[1]), parse_constant=bad)
num = (int, float)
want = {'version': str, 'case': str, 'exit_status': int, 'steps': int, 'failed_calls': int,
        'wind': dict, 'loads': dict, 'warnings': list,
        'controller_wind_outside_thrust_table': num + (type(None),),
        'zero_thrust_mode': (str, type(None)), 'spectrum': (dict, type(None))}
for k, t in want.items():
    assert isinstance(d[k], t), (k, d[k])
for k in ('kind', 'seed', 'umean', 'turb', 'target_mean', 'realised_mean', 'target_std',
          'realised_std'):
    assert k in d['wind'], k
for c in ('FX', 'FY', 'FZ', 'MX', 'MY', 'MZ'):
    assert set(d['loads'][c]) >= {'mean', 'std', 'min', 'max', 'time_of_max', 'time_of_min',
                                  'del_1hz'}, c
    dels = d['loads'][c]['del_1hz']
    assert all(isinstance(v, num + (type(None),)) for v in dels.values()), c
s = d['spectrum']
if s is not None:
    assert s['window'] == 'hann' and s['overlap'] == 0.5
    n = len(s['frequency'])
    assert n == s['segment_length'] // 2 + 1
    for k in ('realised', 'target_kaimal', 'target_coherent'):
        assert len(s[k]) == n and all(isinstance(v, num) for v in s[k]), k
    assert s['band_low'] < s['band_high'] and s['bands']
    for b in s['bands']:
        assert s['band_low'] <= b['f_low'] < b['f_high'] <= s['band_high']
        assert math.isclose(b['ratio'], b['realised'] / b['target'])
print(d['exit_status'], d['wind']['kind'], d['spectrum'] is not None,
      ' '.join(d['loads']['FX']['del_1hz']))
)";

class StandinOutputs : public StandinRun {
protected:
  void SetUp() override {
    StandinRun::SetUp();
#ifdef _WIN32
    GTEST_SKIP() << "the Python tools read the runs of the native build";
#else
    if (!fs::exists(PYTHON)) GTEST_SKIP() << "the checks of the outputs need python3";
#endif
  }

  struct Ran {
    int status = -1;
    std::string out; // what it wrote on standard output, then on the error output
  };

  // Runs python3 with `args` from the test's folder.
  Ran python(const std::vector<std::string>& args) {
    ProgramRun program;
    program.args = {PYTHON.string()};
    program.args.insert(program.args.end(), args.begin(), args.end());
    program.workdir = root_;
    program.out_file = root_ / "python.out";
    program.err_file = root_ / "python.err";
    Ran r;
    r.status = exit_status(run_program(program));
    r.out = read_file(program.out_file) + read_file(program.err_file);
    return r;
  }

  // Runs the schema check on a run's summary.json: the line it prints, or its complaint.
  std::string checked_summary(const RunResult& r) {
    const fs::path script = root_ / "schema_check.py";
    write_file(script, SCHEMA_CHECK);
    const Ran check = python({script.string(), (r.dir / "summary.json").string()});
    EXPECT_EQ(check.status, 0) << check.out;
    return check.out;
  }
};

TEST_F(StandinOutputs, SummaryJsonHoldsWhatTheSweepReads) {
  const RunResult gen = run("kaimal", inputs("kaimal") + "DURATION = 120\nDT = 0.1\n"
                                                         "HUBPOS = 0 0 90\nPITCH = 4 30\n");
  ASSERT_EQ(gen.status, 0) << gen.out << gen.err;
  EXPECT_EQ(checked_summary(gen), "0 generated True m3 m4 m5 m10\n");
  const std::string json = read_file(gen.dir / "summary.json");
  EXPECT_NE(json.find("\"seed\": [20090915]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"steps\": 1200,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"segment_length\": 256,"), std::string::npos) << json;
  EXPECT_FALSE(fs::exists(gen.dir / "summary.json.part"));

  const RunResult file =
      run("series", inputs("series") + "DURATION = 60\nDT = 0.1\nHUBPOS = 0 0 90\n");
  ASSERT_EQ(file.status, 0) << file.out << file.err;
  EXPECT_EQ(checked_summary(file), "0 series False m3 m4 m5 m10\n");

  const RunResult version = run("version", "", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("keldranor-run ", 0), 0u) << version.out;
  EXPECT_GT(version.out.size(), std::string("keldranor-run \n").size()) << version.out;
}

TEST_F(StandinRun, LoadsCsvHasARowPerCallAsTheEntryTraceHasThem) {
  const RunResult r = run("series", inputs("series") + "DURATION = 30\nDT = 0.1\nIREPEAT = 1\n"
                                                       "HUBPOS = 0 0 90\nPITCH = 2 30\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto rows = lines_of(r.dir / "loads.csv");
  const auto trace99 = lines_of(r.dir / "fort.99");
  ASSERT_EQ(rows.size(), 1 + 2 * 300u);
  EXPECT_EQ(rows[0], "time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR");
  ASSERT_EQ(trace99.size(), 300u);
  for (std::size_t k = 0; k < trace99.size(); ++k) {
    std::string first = rows[1 + 2 * k], second = rows[2 + 2 * k];
    std::replace(first.begin(), first.end(), ',', ' ');
    std::replace(second.begin(), second.end(), ',', ' ');
    const auto a = numbers_of(first), b = numbers_of(second), t = numbers_of(trace99[k]);
    ASSERT_EQ(a.size(), 9u) << rows[1 + 2 * k];
    ASSERT_EQ(t.size(), 8u) << trace99[k];
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(b[1], 1.0);
    EXPECT_EQ(a[8], 0.0); // IERR
    EXPECT_NEAR(a[0], t[0], TRACE_TIME_ROUNDING);
    for (int i = 0; i < 6; ++i) {
      // fort.99 prints five decimals; the CSV the shortest form of the same float.
      EXPECT_NEAR(a[2 + i], t[1 + i], 0.5e-5 + 1e-7 * std::fabs(t[1 + i])) << k << " " << i;
      EXPECT_EQ(b[2 + i], a[2 + i]) << "the repeated call, step " << k;
    }
  }
}

// Prints, per load channel of summary.json, the time of its maximum and minimum and its
// damage-equivalent loads as "m=value", Python's shortest form of each number.
constexpr const char* FATIGUE_FIELDS = R"(
import json, sys
d = json.load(open(sys.argv[1]))
for c in ('FX', 'FY', 'FZ', 'MX', 'MY', 'MZ'):
    x = d['loads'][c]
    print(c, repr(x['time_of_max']), repr(x['time_of_min']),
          ' '.join('%s=%r' % kv for kv in x['del_1hz'].items()))
)";

TEST_F(StandinOutputs, SummaryJsonGivesTheFatigueLoadsOfLoadsCsv) {
  // Every step called twice: the repeated calls are no steps of the record. The wind moves FX,
  // the yaw rate MY and the pitch rate MZ; the other three stay zero.
  const RunResult r =
      run("series", inputs("series") + "DURATION = 60\nDT = 0.1\nIREPEAT = 1\nHUBPOS = 0 0 90\n"
                                       "HEAVE = 1.5 20\nPITCH = 2 30\nYAW = 1 60\nWOEHLER = 4 7\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const auto rows = lines_of(r.dir / "loads.csv");
  ASSERT_EQ(rows.size(), 1 + 2 * 600u);
  std::vector<std::string> times;
  std::vector<std::vector<double>> load(6);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::string row = rows[i];
    std::replace(row.begin(), row.end(), ',', ' ');
    const auto v = numbers_of(row);
    ASSERT_EQ(v.size(), 9u) << rows[i];
    if (v[1] != 0.0) continue; // the repeated call
    times.push_back(rows[i].substr(0, rows[i].find(',')));
    // The shortest decimal form of a float reads back as that float, not as the double.
    for (int c = 0; c < 6; ++c) load[c].push_back(double(float(v[2 + c])));
  }
  ASSERT_EQ(times.size(), 600u);

  const fs::path script = root_ / "fatigue_fields.py";
  write_file(script, FATIGUE_FIELDS);
  const Ran fields = python({script.string(), (r.dir / "summary.json").string()});
  ASSERT_EQ(fields.status, 0) << fields.out;
  std::vector<std::string> printed;
  std::istringstream printed_text(fields.out);
  for (std::string line; std::getline(printed_text, line);) printed.push_back(line);
  ASSERT_EQ(printed.size(), 6u) << fields.out;

  // The DEL by another counter and the formula in long double: the stand-in's sum and portable
  // root agree to a few units of 2^-53, and 1e-12 catches any other count, exponent or length.
  constexpr double DEL_RELATIVE = 1e-12;
  const long double duration = 600 * 0.1L; // steps x DT
  const char* names[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
  int moving = 0;
  for (int c = 0; c < 6; ++c) {
    std::istringstream fields(printed[c]);
    std::string name, tmax, tmin, m4, m7, extra;
    fields >> name >> tmax >> tmin >> m4 >> m7;
    EXPECT_EQ(name, names[c]);
    EXPECT_FALSE(fields >> extra) << "only the exponents of WOEHLER: " << printed[c];
    ASSERT_EQ(m4.rfind("m4=", 0), 0u) << printed[c];
    ASSERT_EQ(m7.rfind("m7=", 0), 0u) << printed[c];

    const auto& x = load[c];
    const std::size_t kmax = std::size_t(std::max_element(x.begin(), x.end()) - x.begin());
    const std::size_t kmin = std::size_t(std::min_element(x.begin(), x.end()) - x.begin());
    EXPECT_EQ(float(std::stod(tmax)), float(std::stod(times[kmax]))) << names[c];
    EXPECT_EQ(float(std::stod(tmin)), float(std::stod(times[kmin]))) << names[c];

    long double sum4 = 0.0L, sum7 = 0.0L;
    for (const auto& [range, count] : keldranor::test::four_point_counts(x)) {
      sum4 += count * std::pow((long double)range, 4);
      sum7 += count * std::pow((long double)range, 7);
    }
    const double want4 = double(std::pow(sum4 / duration, 0.25L));
    const double want7 = double(std::pow(sum7 / duration, 1.0L / 7.0L));
    EXPECT_NEAR(std::stod(m4.substr(3)), want4, DEL_RELATIVE * want4) << names[c];
    EXPECT_NEAR(std::stod(m7.substr(3)), want7, DEL_RELATIVE * want7) << names[c];
    if (want4 > 0.0) ++moving;
  }
  EXPECT_EQ(moving, 3);
}

TEST_F(StandinRun, LoadsOutTablesEveryStepBesideItsTrace) {
  const RunResult r = run("series", inputs("series") + "DURATION = 30\nDT = 0.1\nIREPEAT = 1\n"
                                                       "HUBPOS = 0 0 90\nHEAVE = 1.5 20\n"
                                                       "PITCH = 2 30\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("loads.out     loads and rotor trace per step, tab-separated: 300 rows"),
            std::string::npos)
      << r.out;
  keldranor::test::OutTable t;
  ASSERT_EQ(keldranor::test::read_out_table(r.dir / "loads.out", t), "");
  EXPECT_FALSE(fs::exists(r.dir / "loads.out.part"));
  EXPECT_EQ(t.title.size(), 6u);
  const auto column = [&](const std::string& name) {
    const auto at = std::find(t.names.begin(), t.names.end(), name);
    EXPECT_NE(at, t.names.end()) << name;
    return std::size_t(at - t.names.begin());
  };
  const auto csv = lines_of(r.dir / "loads.csv");
  const auto trace = lines_of(r.dir / "fort.98");
  ASSERT_EQ(t.rows.size(), 300u); // one per step: the repeated calls are left out
  ASSERT_EQ(trace.size(), 300u);
  ASSERT_EQ(csv.size(), 1 + 2 * 300u);
  constexpr double PI = 3.14159265358979323846;
  // Positions and angles are written in single precision: half a unit of its last place of a
  // value below 2.
  constexpr double MOTION_ROUNDING = 1.2e-7;
  const std::pair<const char*, int> trace_fields[] = {
      {"U", 10}, {"U_ax", 11}, {"U_c", 2}, {"Ct", 6}, {"Cp", 7}, {"P", 8}, {"F_T", 9}};
  for (std::size_t k = 0; k < t.rows.size(); ++k) {
    const auto& row = t.rows[k];
    std::string first = csv[1 + 2 * k];
    std::replace(first.begin(), first.end(), ',', ' ');
    const auto a = numbers_of(first);
    const auto f = numbers_of(trace[k]);
    ASSERT_EQ(a.size(), 9u);
    ASSERT_EQ(f.size(), 64u);
    EXPECT_EQ(row[column("Time")], a[0]) << k;
    const char* loads[6] = {"FX", "FY", "FZ", "MX", "MY", "MZ"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row[column(loads[i])], a[2 + i]) << k << loads[i];
    for (const auto& [name, field] : trace_fields) {
      EXPECT_EQ(float(row[column(name)]), float(f[field - 1])) << k << " " << name;
    }
    const double time = 0.1 * double(k);
    EXPECT_NEAR(row[column("Heave")], 1.5 * std::sin(2.0 * PI * time / 20.0), MOTION_ROUNDING);
    EXPECT_NEAR(row[column("Pitch")], 2.0 * std::sin(2.0 * PI * time / 30.0), MOTION_ROUNDING);
    for (const char* still : {"Surge", "Sway", "Roll", "Yaw"}) EXPECT_EQ(row[column(still)], 0.0);
  }
}

TEST_F(StandinOutputs, WarningsComeBeforeAWastedRunAndInTheSummary) {
  // A series of 10 s for a run of 20 s, and MODE 1, which never forms a controller wind.
  write_file(root_ / "short.inp", "ten seconds\n 2 0\n 0 0 10\n 10 0 12\n");
  const RunResult r = run("short", "WIND = " + (root_ / "short.inp").string() + "\nTURBINE = " +
                                       (EXAMPLES / "notch" / "turbine.inp").string() +
                                       "\nRESULT = run.res\nDURATION = 20\nDT = 0.1\n"
                                       "HUBPOS = 0 0 90\nMODE = 1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string span = "Warning: the wind series covers 0 to 10 s, the run goes from 0 to "
                           "19.9 s: outside the series the library extends it along its end "
                           "segment";
  const std::size_t warned = r.out.find(span);
  ASSERT_NE(warned, std::string::npos) << r.out;
  EXPECT_LT(warned, r.out.find("Open wind specification file")) << "warned only after the start";
  EXPECT_NE(r.out.find("Warning: MODE 1 keeps the controller wind speed of the previous call"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Warning: the controller wind U_c lay outside the thrust table (3 to 25 "
                       "m/s) in 200 of 200 steps (100.0 %)"),
            std::string::npos)
      << r.out;
  checked_summary(r);
  const std::string json = read_file(r.dir / "summary.json");
  EXPECT_NE(json.find("\"controller_wind_outside_thrust_table\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"zero_thrust_mode\": \"MODE 1 keeps"), std::string::npos) << json;
  EXPECT_NE(json.find("the wind series covers 0 to 10 s"), std::string::npos) << json;

  // The bundled steady case gives none of them.
  const RunResult quiet =
      run("quiet", inputs("notch") + "DURATION = 20\nDT = 0.1\nHUBPOS = 0 0 90\n");
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("Warning: "), std::string::npos) << quiet.out;
  EXPECT_NE(read_file(quiet.dir / "summary.json").find("\"warnings\": []"), std::string::npos);
}

TEST_F(StandinOutputs, FailedRunsWriteTheirSummaryWithTheirStatus) {
  // The library refuses a vertical rotor axis with -10 on every call (status 1), and ends the
  // process over a letter in a number (status 2); a case file that cannot be read has none.
  const std::string base = read_file(EXAMPLES / "kaimal" / "turbine.inp");
  std::string vertical = base, letter = base;
  const std::string axis = "   63.0    1.0  0.0  0.0";
  ASSERT_NE(base.find(axis), std::string::npos);
  vertical.replace(vertical.find(axis), axis.size(), "   63.0    0.0  0.0  1.0");
  letter.replace(letter.find(axis), axis.size(), "   63.O    1.0  0.0  0.0");
  write_file(root_ / "vertical.inp", vertical);
  write_file(root_ / "letter.inp", letter);
  const std::string rest = "\nRESULT = run.res\nDURATION = 1\nDT = 0.1\nHUBPOS = 0 0 90\n";
  const std::string wind = "WIND = " + (EXAMPLES / "notch" / "wind.inp").string();
  const RunResult refused =
      run("refused", wind + "\nTURBINE = " + (root_ / "vertical.inp").string() + rest);
  const RunResult ended =
      run("ended", wind + "\nTURBINE = " + (root_ / "letter.inp").string() + rest);
  ASSERT_EQ(refused.status, 1) << refused.err;
  ASSERT_EQ(ended.status, 2) << ended.err;
  EXPECT_EQ(checked_summary(refused), "1 series False m3 m4 m5 m10\n");
  EXPECT_NE(read_file(refused.dir / "summary.json").find("\"failed_calls\": 1,"),
            std::string::npos);
  EXPECT_EQ(checked_summary(ended), "2 series False m3 m4 m5 m10\n");
  EXPECT_NE(read_file(ended.dir / "summary.json").find("ended the process itself"),
            std::string::npos);
  const RunResult nolib =
      run("nolib", wind + "\nTURBINE = " + (root_ / "letter.inp").string() + rest,
          {"--library", (root_ / "absent.so").string()});
  ASSERT_EQ(nolib.status, 4) << nolib.err;
  EXPECT_EQ(checked_summary(nolib), "4 series False m3 m4 m5 m10\n");

  const RunResult bad = run("bad", wind + "\nTURBINE = " + (root_ / "letter.inp").string() +
                                       "\nRESULT = run.res\nDURATION = 1\nDT = -0.1\n"
                                       "HUBPOS = 0 0 90\n");
  EXPECT_EQ(bad.status, 3);
  EXPECT_FALSE(fs::exists(bad.dir / "summary.json"));
}

TEST_F(StandinOutputs, ToolsTurnTheRunIntoCsvAndFigures) {
  const RunResult r = run("kaimal", inputs("kaimal") + "DURATION = 60\nDT = 0.1\n"
                                                       "HUBPOS = 0 0 90\nPITCH = 4 30\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path tools = fs::path(KELDRANOR_SOURCE_DIR) / "tools";
  const Ran csv_made = python({(tools / "fort98_to_csv.py").string(), r.dir.string()});
  ASSERT_EQ(csv_made.status, 0) << csv_made.out;
  const auto csv = lines_of(r.dir / "fort98.csv");
  const auto trace = lines_of(r.dir / "fort.98");
  ASSERT_EQ(csv.size(), trace.size() + 1);
  std::vector<std::string> header;
  std::stringstream names(csv[0]);
  for (std::string name; std::getline(names, name, ',');) header.push_back(name);
  ASSERT_EQ(header.size(), 64u);
  EXPECT_EQ(header[0], "time [s]");
  EXPECT_EQ(header[1], "U_c 1 [m/s]");
  EXPECT_EQ(header[8], "F_T [N]");
  EXPECT_EQ(header[9], "U [m/s]");
  EXPECT_EQ(header[47], "U_n [m/s]");
  EXPECT_EQ(header[63], "N [m/s]");
  std::string row = csv[10];
  std::replace(row.begin(), row.end(), ',', ' ');
  EXPECT_EQ(numbers_of(row), numbers_of(trace[9]));

  if (python({"-c", "import matplotlib"}).status != 0) {
    GTEST_SKIP() << "the plots need python3-matplotlib";
  }
  const auto png = [&](const fs::path& p) { return read_file(p).substr(0, 4) == "\x89PNG"; };
  const Ran spectrum = python({(tools / "plot_spectrum.py").string(), r.dir.string(),
                               r.dir.string(), "-o", (root_ / "spectrum.png").string()});
  ASSERT_EQ(spectrum.status, 0) << spectrum.out;
  EXPECT_TRUE(png(root_ / "spectrum.png"));
  EXPECT_NE(spectrum.out.find("(mean of 2 runs)"), std::string::npos) << spectrum.out;
  const Ran plotted = python({(tools / "plot_trace.py").string(), r.dir.string()});
  ASSERT_EQ(plotted.status, 0) << plotted.out;
  EXPECT_TRUE(png(r.dir / "trace.png"));
}

} // namespace
