// The wind reader: the common start, reading mode with its mean line and table, and every
// refusal of generating mode, each as a whole result file built from the layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/fatal.hpp"
#include "support/child.hpp"
#include "support/pattern.hpp"
#include "platform/heap.hpp"
#include "wind/test_read_wind_input_support.hpp"

namespace keldranor {
namespace {

using test::F;
using test::I;
using test_support::GeneratedWindFile;

// The three columns of a sample line. The reader must be able to read the middle one as a number,
// but the tests find only time and wind in the stored series.
struct Sample {
  float time, other, wind;
};

std::string sample_line(const Sample& s) {
  return test::real_text(s.time) + " " + test::real_text(s.other) + " " + test::real_text(s.wind);
}

// In reading mode a positive IWTYP is itself the number of samples declared. It is passed apart
// from the sample lines so that a caller can declare more samples than it supplies, such as 10
// with 7 present.
std::string reading_file(std::int32_t iwtyp, std::int32_t iprint,
                         const std::vector<std::string>& sample_lines) {
  std::string s =
      "Wind series read from file\n" + std::to_string(iwtyp) + " " + std::to_string(iprint) + "\n";
  for (const std::string& l : sample_lines) s += l + "\n";
  return s;
}

std::vector<std::string> lines_of(const std::vector<Sample>& samples) {
  std::vector<std::string> l;
  for (const Sample& s : samples) l.push_back(sample_line(s));
  return l;
}

class ReadWindInputTest : public test::WindInputTest {
protected:
  // Holds for a refused file and also for a successful read of a series, since neither stores
  // these fields. UMEAN is left out because reading mode stores the mean there; callers check it
  // themselves.
  void expect_generation_fields_untouched() {
    EXPECT_EQ(rotor.TURB, SENTINEL);
    EXPECT_EQ(rotor.LAMBDA, SENTINEL);
    EXPECT_EQ(rotor.TSLEN, SENTINEL);
    EXPECT_EQ(rotor.FMIN, SENTINEL);
    EXPECT_EQ(rotor.FMAX, SENTINEL);
    EXPECT_EQ(control.ICOH, ISENTINEL);
    EXPECT_EQ(control.NRINT, ISENTINEL);
    EXPECT_EQ(control.IWTYP, ISENTINEL);
  }
};

// An IWTYP of 0 or -5 is neither the -1 of generating mode nor a sample count. The case {0, 2} has
// both values illegal and expects only the IPRINT message, which fixes the order of the checks.
TEST_F(ReadWindInputTest, IllegalPrintSwitchOrSeriesTypeIsRefusedPrintSwitchFirst) {
  struct Case {
    std::int32_t IWTYP, IPRINT;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 0, test::illegal_integer("Illegal input for IWTYP ..... :", 0)},
      {-5, 1, test::illegal_integer("Illegal input for IWTYP ..... :", -5)},
      {0, 2, test::illegal_integer("Illegal input for IPRINT .... :", 2)},
      {-1, -1, test::illegal_integer("Illegal input for IPRINT .... :", -1)},
      {3, 2, test::illegal_integer("Illegal input for IPRINT .... :", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "IWTYP " << c.IWTYP << " IPRINT " << c.IPRINT);
    // A test that calls run() more than once calls restart() before each further run, so that a
    // case is judged by its own results.
    restart();
    EXPECT_EQ(run(reading_file(c.IWTYP, c.IPRINT, {"0 0 8", "1 0 9", "2 0 10"})), c.expected);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(rotor.UMEAN, SENTINEL);
    expect_generation_fields_untouched();
  }
}

TEST_F(ReadWindInputTest, ReadingModeWritesTheMeanAndTheTableAndStoresTheSeries) {
  // The middle column holds values unlike its neighbours, so a reader that took the wrong column
  // would fail. The times are unevenly spaced, 0.5 and then 0.75 apart, and the mean is (8 + 10 +
  // 12) / 3 = 10.
  const std::vector<Sample> samples = {
      {0.0f, 99.0f, 8.0f}, {0.5f, 99.0f, 10.0f}, {1.25f, -3.0f, 12.0f}};
  for (std::int32_t iprint : {0, 1}) {
    SCOPED_TRACE(iprint);
    restart();
    const std::string echo = run(reading_file(3, iprint, lines_of(samples)));
    std::string expected = test::reading_line(3) + test::mean_line(10.0);
    // The table depends on IPRINT alone; the mean line is written either way.
    if (iprint == 1) expected += test::series_table({0.0f, 0.5f, 1.25f}, {8.0f, 10.0f, 12.0f});
    EXPECT_EQ(echo, expected);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(series().NT, 3);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(series().TIME[i], samples[i].time);
      EXPECT_EQ(series().UWIND[i], samples[i].wind);
    }
    EXPECT_EQ(rotor.UMEAN, 10.0f);
    expect_generation_fields_untouched();
  }
}

// A sample is one free-format read of three reals: it may run on to the next line, take
// commas, pass over empty lines and ignore whatever follows its third value.
TEST_F(ReadWindInputTest, SamplesAreFreeFormatReadsOfThreeReals) {
  // The first sample spans three lines and gives (0, 1, 8). The second takes 0.5, 2 and 10 and
  // drops 11 and 12, because the next sample starts on a new line. The third collects 1, 3 and 12
  // from three lines.
  const std::vector<std::string> lines = {
      "0.0, 1.0,", "",    "8.0   first sample ends here", "   ", "0.5 2.0 10.0 11.0 12.0", "1.0",
      "3.0",       "12.0"};
  const std::string echo = run(reading_file(3, 1, lines));
  EXPECT_EQ(echo, test::reading_line(3) + test::mean_line(10.0) +
                      test::series_table({0.0f, 0.5f, 1.0f}, {8.0f, 10.0f, 12.0f}));
  EXPECT_EQ(status, 0);
}

// The mean is formed from a single-precision running sum, as the result file has always shown.
TEST_F(ReadWindInputTest, TheMeanIsASinglePrecisionSum) {
  // In double precision the sum would be 16777219 and the mean 4194304.75, which no rounding to
  // float turns into 4194304, so the test tells the two ways of summing apart.
  const std::vector<Sample> samples = {
      {0, 0, 16777216.0f}, {1, 0, 1.0f}, {2, 0, 1.0f}, {3, 0, 1.0f}};
  float sum = 0.0f; // 2^24 + 1 rounds back to 2^24 at every step
  for (const Sample& s : samples) sum = sum + s.wind;
  // Checks the test's own premise: if the loop above kept more than single precision, the expected
  // mean below would not follow from it.
  ASSERT_EQ(sum, 16777216.0f);
  EXPECT_EQ(run(reading_file(4, 0, lines_of(samples))),
            test::reading_line(4) + test::mean_line(4194304.0));
  EXPECT_EQ(rotor.UMEAN, 4194304.0f);
}

// Two kinds of failure are told apart. A file that ends too early reports how many complete
// samples it held and how many were declared; an item that cannot be read gives only the request
// to revise the file.
TEST_F(ReadWindInputTest, ShortOrUnreadableSeriesIsRefusedAndLeavesNoSeries) {
  const std::string short_block_7_of_10 =
      "\n\n  ERROR during reading of wind time series. \n  There are only " + I(7, 8) +
      " timesteps on the file.\n  There should be " + I(10, 8) +
      " timesteps on the file.\n  Please adjust wind input file.\n";
  const std::string short_block_0_of_2 =
      "\n\n  ERROR during reading of wind time series. \n  There are only " + I(0, 8) +
      " timesteps on the file.\n  There should be " + I(2, 8) +
      " timesteps on the file.\n  Please adjust wind input file.\n";
  const std::string revise_block =
      "\n\n  ERROR during reading of wind time series. \n  Please revise the wind input file.\n";
  std::vector<std::string> seven;
  for (int i = 0; i < 7; ++i) seven.push_back(std::to_string(i) + " 0 " + std::to_string(8 + i));
  std::vector<std::string> seven_and_a_half = seven;
  // An eighth sample with two of its three values. It is not counted, so the message still says 7.
  seven_and_a_half.push_back("7.0 0.0");

  struct Case {
    const char* what;
    std::int32_t IWTYP;
    std::vector<std::string> lines;
    std::string block;
  };
  // The last case puts the bad text in the middle column: its value is not kept, yet it must still
  // be a number.
  const std::vector<Case> cases = {
      {"10 declared, 7 present", 10, seven, short_block_7_of_10},
      {"10 declared, the file ends inside sample 8", 10, seven_and_a_half, short_block_7_of_10},
      {"2 declared, none present", 2, {}, short_block_0_of_2},
      {"a text in a sample", 3, {"0 0 8", "1 0 calm", "2 0 10"}, revise_block},
      {"an integer field that is not a number", 3, {"0 0 8", "1 x 9", "2 0 10"}, revise_block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    // IPRINT is 1, yet neither a mean line nor a table may follow the error block.
    EXPECT_EQ(run(reading_file(c.IWTYP, 1, c.lines)), test::reading_line(c.IWTYP) + c.block);
    EXPECT_EQ(status, -1);
    // NT goes back to 0 even where seven good samples had been read before the failure.
    EXPECT_EQ(series().NT, 0) << "a series that failed is never left for interpolation";
    EXPECT_EQ(rotor.UMEAN, SENTINEL);
  }
}

TEST_F(ReadWindInputTest, ReadingModeTakesAtMost130000Samples) {
  std::string samples;
  // The longest line, such as "129998 0 15" with its line end, takes 12 characters, so 16 for each
  // line avoids growing the string.
  samples.reserve(130000 * 16);
  for (int i = 0; i < 130000; ++i)
    samples += std::to_string(i) + " 0 " + std::to_string(5 + i % 11) + "\n";
  {
    SCOPED_TRACE("130000 accepted");
    const std::string echo = run("Long series\n130000 0\n" + samples);
    // The reader sums in single precision, but here the result is exact: the winds are whole
    // numbers from 5 to 15 and add up to 1299991, well below 2^24. The double sum therefore gives
    // the same mean.
    double sum = 0.0;
    for (int i = 0; i < 130000; ++i) sum += 5 + i % 11;
    EXPECT_EQ(echo, test::reading_line(130000) + test::mean_line(sum / 130000.0));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(series().NT, 130000);
    EXPECT_EQ(series().TIME[129999], 129999.0f);
  }
  {
    SCOPED_TRACE("130001 refused before any sample is read");
    restart();
    // The samples that follow are one short of the declared 130001, but the count alone decides:
    // the limit block and status -20, not the message for a short series with -1.
    EXPECT_EQ(run("Long series\n130001 1\n" + samples), test::limit_block(130001));
    EXPECT_EQ(status, -20);
    EXPECT_EQ(series().NT, 0);
    std::string next;
    std::int32_t line = 0;
    ASSERT_TRUE(channel_read_line(UNIT_WIND_FILE, next, line));
    EXPECT_EQ(line, 3) << "the first sample line is left unread";
  }
}

// Each refusal of generating mode: the echoes written before it, its block, status -1, and
// no record field stored.
TEST_F(ReadWindInputTest, GeneratingModeRefusalsComeInTheirOrder) {
  // The change is applied to a file of valid defaults, and expected is then called with the
  // changed values, so that the echoes it builds agree with the file that was read.
  struct Case {
    const char* what;
    std::function<void(GeneratedWindFile&)> change;
    std::function<std::string(const GeneratedWindFile&)> expected;
  };
  // For refusals that come before the spectrum's echo, where the result file holds the error block
  // alone. The offending number is taken from the changed file through the member pointer, so a
  // case states it once. Label and pointer are captured by value because the returned lambda
  // outlives this call.
  auto before_echo = [](const char* label, float GeneratedWindFile::*field) {
    return
        [label, field](const GeneratedWindFile& g) { return test::illegal_real(label, g.*field); };
  };
  // The values from UMEAN to ISEED are checked before the spectrum's echo is written, ICOH and
  // NRINT after it, so the later cases expect that echo ahead of their block. Cases with two bad
  // values fix the order of the checks. The values 9.9e-7 for TSLEN and 1.1e-6 for FMIN lie just
  // on the refused side of the bound 1.0E-6.
  const std::vector<Case> cases = {
      {"UMEAN < 0", [](GeneratedWindFile& g) { g.UMEAN = -1.0f; },
       before_echo("Illegal input for UMEAN ..... :", &GeneratedWindFile::UMEAN)},
      {"UMEAN < 0 is reported before a bad seed",
       [](GeneratedWindFile& g) {
         g.UMEAN = -2.5f;
         g.ISEED = -1;
       },
       before_echo("Illegal input for UMEAN ..... :", &GeneratedWindFile::UMEAN)},
      {"TURB < 0", [](GeneratedWindFile& g) { g.TURB = -0.1f; },
       before_echo("Illegal input for TURB ...... :", &GeneratedWindFile::TURB)},
      {"TSLEN = 0", [](GeneratedWindFile& g) { g.TSLEN = 0.0f; },
       before_echo("Illegal input for TSLEN ..... :", &GeneratedWindFile::TSLEN)},
      {"TSLEN just below 1.0E-6", [](GeneratedWindFile& g) { g.TSLEN = 9.9e-7f; },
       before_echo("Illegal input for TSLEN ..... :", &GeneratedWindFile::TSLEN)},
      {"TSLEN < 0", [](GeneratedWindFile& g) { g.TSLEN = -600.0f; },
       before_echo("Illegal input for TSLEN ..... :", &GeneratedWindFile::TSLEN)},
      {"FMIN = 0.5", [](GeneratedWindFile& g) { g.FMIN = 0.5f; },
       before_echo("Illegal input for FMIN ...... :", &GeneratedWindFile::FMIN)},
      {"FMIN just above 1.0E-6", [](GeneratedWindFile& g) { g.FMIN = 1.1e-6f; },
       before_echo("Illegal input for FMIN ...... :", &GeneratedWindFile::FMIN)},
      {"FMIN < 0", [](GeneratedWindFile& g) { g.FMIN = -0.01f; },
       before_echo("Illegal input for FMIN ...... :", &GeneratedWindFile::FMIN)},
      {"FMAX < 1.0E-6", [](GeneratedWindFile& g) { g.FMAX = 0.0f; },
       before_echo("Illegal input for FMAX ...... :", &GeneratedWindFile::FMAX)},
      {"ISEED < 0", [](GeneratedWindFile& g) { g.ISEED = -1; },
       [](const GeneratedWindFile& g) {
         return test::illegal_integer("Illegal input for ISEED ..... :", g.ISEED);
       }},
      {"ICOH = 2", [](GeneratedWindFile& g) { g.ICOH = 2; },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) + test::illegal_integer("Illegal input for ICOH ...... :", 2);
       }},
      {"ICOH = 2 is reported before NRINT = 0",
       [](GeneratedWindFile& g) {
         g.ICOH = 2;
         g.NRINT = 0;
       },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) + test::illegal_integer("Illegal input for ICOH ...... :", 2);
       }},
      {"NRINT = 0 with ICOH = 0",
       [](GeneratedWindFile& g) {
         // NRINT is checked even when ICOH is 0 and no coherence is asked for.
         g.ICOH = 0;
         g.NRINT = 0;
       },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) + test::illegal_integer("Illegal input for NRINT ..... :", 0);
       }},
      {"NRINT < 0 with ICOH = 1",
       [](GeneratedWindFile& g) {
         g.ICOH = 1;
         g.NRINT = -3;
       },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) + test::illegal_integer("Illegal input for NRINT ..... :", -3);
       }},
      {"NRINT one above its bound of 10000",
       [](GeneratedWindFile& g) {
         g.ICOH = 1;
         g.NRINT = 10001;
       },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) +
                test::illegal_integer("Illegal input for NRINT ..... :", 10001);
       }},
      {"NRINT of two thousand million, also with ICOH = 0",
       [](GeneratedWindFile& g) {
         // This still fits a 32-bit integer, but twice as much would not, so the bound has to be
         // applied before NRINT enters any product.
         g.ICOH = 0;
         g.NRINT = 2000000000;
       },
       [](const GeneratedWindFile& g) {
         return test::kaimal_echo(g) +
                test::illegal_integer("Illegal input for NRINT ..... :", 2000000000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    GeneratedWindFile g;
    c.change(g);
    EXPECT_EQ(run(test_support::generated_wind_file(g)), c.expected(g));
    EXPECT_EQ(status, -1);
    EXPECT_EQ(series().NT, 0);
    EXPECT_EQ(rotor.UMEAN, SENTINEL);
    expect_generation_fields_untouched();
  }
}

// A generated series longer than the capacity: the limit block, -20, and neither the
// generating line nor anything after it. A sample count beyond the 32-bit range prints as
// the I8 field gives the largest count: asterisks.
TEST_F(ReadWindInputTest, TooManyGeneratedSamplesTakeTheLimitPath) {
  // The number of samples is 2 TSLEN FMAX + 1. The first case gives 2 * 3600 * 20 + 1 = 144001,
  // and the second has FMAX chosen so that the count is 130001, one above the capacity.
  struct Case {
    const char* what;
    float TSLEN, FMAX;
    std::string count_field;
  };
  // In the last three cases the count is far beyond a 32-bit integer, so it must be recognised as
  // too large before any conversion. For a TSLEN of 3.0e38 the reciprocal is about 3.3e-39, below
  // the smallest normal float of about 1.2e-38.
  const std::vector<Case> cases = {
      {"TSLEN 3600, FMAX 20: 144001 samples", 3600.0f, 20.0f, I(144001, 8)},
      {"one sample over the capacity", 3600.0f, 130000.0f / 7200.0f, I(130001, 8)},
      {"a count beyond the 32-bit range", 1.0e30f, 1.0e30f, "********"},
      {"a step so small it is subnormal", 3.0e38f, 1.0f, "********"},
      {"a quotient that overflows to infinity", 3.0e38f, 3.0e38f, "********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    GeneratedWindFile g;
    g.TSLEN = c.TSLEN;
    g.FMAX = c.FMAX;
    g.IPRINT = 1;
    const std::string limit =
        "\n\n  ERROR:\n  Number of timesteps in time series for wind ..: " + c.count_field +
        "\n  Maximum allowed number .......................: " + I(130000, 8) + "\n";
    // The spectrum and coherence values passed their checks, so both echoes stand before the limit
    // block. IPRINT is 1, so a series table would show here if one were written.
    EXPECT_EQ(run(test_support::generated_wind_file(g)),
              test::kaimal_echo(g) + test::coherence_echo(g) + limit);
    EXPECT_EQ(status, -20);
    EXPECT_EQ(series().NT, 0) << "a count beyond the capacity is never left for interpolation";
    // The record fields were stored before the count was formed.
    EXPECT_EQ(rotor.TSLEN, c.TSLEN);
    // Unlike the refusals with status -1 for a bad value, this path leaves the generating mode in
    // the control record.
    EXPECT_EQ(control.IWTYP, -1);
  }
}

// The reader refuses a mean wind speed only below zero and does not refuse a negative LAMBDA, so
// both files pass its own checks and reach KAIMAL. KAIMAL explains its refusal on the console; the
// reader adds one line to the result file and returns -1, not the -2 that KAIMAL sets.
TEST_F(ReadWindInputTest,
       AMeanWindSpeedOfZeroOrANegativeLengthScaleFailsInTheSpectrumAfterTheGeneratingLine) {
  struct Case {
    float UMEAN;
    float LAMBDA;
    // A piece of the second console line, which is what tells the two refusals apart.
    const char* reason;
  };
  for (const Case& c : {Case{0.0f, 42.0f, "mean wind speed"}, Case{10.0f, -42.0f, "LAMBDA"}}) {
    SCOPED_TRACE(c.reason);
    restart();
    GeneratedWindFile g;
    g.UMEAN = c.UMEAN;
    g.LAMBDA = c.LAMBDA;
    g.IPRINT = 1;
    ::testing::internal::CaptureStdout();
    const std::string echo = run(test_support::generated_wind_file(g));
    const std::string console = ::testing::internal::GetCapturedStdout();
    // The defaults TSLEN = 600 and FMAX = 0.5 give 2 * 600 * 0.5 + 1 = 601 samples.
    EXPECT_EQ(echo, test::kaimal_echo(g) + test::coherence_echo(g) + test::generating_line(601) +
                        " ERROR in READ_WIND_INPUT during call to KAIMAL.\n");
    EXPECT_EQ(status, -1);
    EXPECT_NE(console.find("Not possible to generate Kaimal spectrum"), std::string::npos)
        << console;
    EXPECT_NE(console.find(c.reason), std::string::npos) << console;
    EXPECT_EQ(series().NT, 0);
  }
}

// The first request is for the spectrum and the second for the coherence factors. ICOH must be 1
// here, or the second array would not be needed and its refusal not reached.
TEST_F(ReadWindInputTest, ARefusedWorkArrayGivesTheAllocationLine) {
  for (int k : {1, 2}) {
    SCOPED_TRACE(k == 1 ? "spectrum refused" : "coherence factors refused");
    restart();
    GeneratedWindFile g;
    g.ICOH = 1;
    g.IPRINT = 1;
    testing::heap_fail_request(k);
    const std::string echo = run(test_support::generated_wind_file(g));
    // Set back to 0 straight after the run, so that the forced failure does not carry over into
    // later allocations.
    testing::heap_fail_request(0);
    EXPECT_EQ(echo, test::kaimal_echo(g) + test::coherence_echo(g) + test::generating_line(601) +
                        " ERROR in READ_WIND_INPUT during allocation of array.\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(series().NT, 0);
  }
}

// The lines before the samples have no recovery: the process ends with a report that names
// the file and the line.
TEST_F(ReadWindInputTest, UnreadableOrMissingLinesBeforeTheSamplesEndTheProcess) {
  GeneratedWindFile g;
  std::string generating = test_support::generated_wind_file(g);
  const std::string cut_after_spectrum = generating.substr(0, generating.find("ICOH NRINT") + 11);
  std::string bad_seed = generating;
  bad_seed.replace(bad_seed.find(" 7\n"), 3, " x\n");
  std::string bad_seed_and_umean = bad_seed;
  bad_seed_and_umean.replace(bad_seed_and_umean.find("\n10 "), 4, "\n-1 ");
  struct Case {
    const char* what;
    std::string file;
    // A pattern and not plain text, which is why the dot of the file name is escaped.
    const char* report;
  };
  const std::vector<Case> cases = {
      {"the file holds only its comment line", "Wind\n",
       "series type line.*\"wind\\.inp\": end of file after line 1"},
      {"a letter for IWTYP", "Wind\nA 1\n0 0 8\n",
       "series type line.*\"wind\\.inp\", line 2, item 1"},
      {"a real for IPRINT", "Wind\n3 1.0\n0 0 8\n",
       "series type line.*\"wind\\.inp\", line 2, item 2"},
      {"the file ends before the coherence line", cut_after_spectrum,
       "coherence line.*\"wind\\.inp\": end of file after line 5"},
      {"an unreadable seed", bad_seed, "spectrum line.*\"wind\\.inp\", line 4, item 7"},
      // All seven values are read before any is checked.
      {"an unreadable seed after a negative UMEAN", bad_seed_and_umean,
       "spectrum line.*\"wind\\.inp\", line 4, item 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file("wind.inp", c.file);
    // The reader ends the process on these files, so it runs in a child that opens both channels
    // itself. What it changes in memory is lost to the test; only the exit status, the error
    // output and the files on disk can be checked.
    const test_support::ChildOutcome child = test_support::run_in_child([&] {
      channel_open(UNIT_WIND_FILE, "wind.inp", OpenMode::must_exist);
      channel_open(UNIT_RESULT_FILE, "result.out", OpenMode::replace);
      READ_WIND_INPUT(series().NT, series().TIME, series().UWIND, control, rotor, UNIT_WIND_FILE,
                      UNIT_RESULT_FILE, status);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_status, FATAL_EXIT_STATUS);
    EXPECT_TRUE(test_support::contains_pattern(child.err, c.report)) << child.err;
    if (c.file == cut_after_spectrum) {
      // The echo has to be on disk although the process ended inside the reader, with no return to
      // a caller that could close the file.
      EXPECT_EQ(test::read_file("result.out"), test::kaimal_echo(g))
          << "the echo written before survives";
    }
  }
}

// The sweep rewrites a wind file by the key table (tools/keldranor/keys.def), and the stand-in
// reads its targets by it: the library must find each value of a generated series where the
// table puts it. Every value differs from the others on its line, so two swapped entries show.
TEST_F(ReadWindInputTest, ReadsEachGeneratedValueWhereTheKeyTablePutsIt) {
  struct Entry {
    std::string name;
    int line;
  };
  // The key file is a list of macro calls. The three other kinds expand to nothing, and each
  // WIND_KEY entry becomes its name as text and its line number, in the table's order.
  const std::vector<Entry> table = {
#define CASE_KEY(...)
#define SWEEP_KEY(...)
#define TURBINE_KEY(...)
#define WIND_KEY(name, line, kind, unit, field) {#name, line},
#include "keldranor/keys.def"
#undef CASE_KEY
#undef SWEEP_KEY
#undef TURBINE_KEY
#undef WIND_KEY
  };
  // The reals are exact in binary, so a stored float equals the number parsed as double without a
  // tolerance. The values are also legal together and give 2 * 64 * 0.25 + 1 = 33 samples, so the
  // run succeeds.
  const std::map<std::string, std::string> written = {
      {"IWTYP", "-1"},  {"IPRINT", "0"}, {"UMEAN", "11.5"}, {"TURB", "0.125"},
      {"LAMBDA", "42"}, {"TSLEN", "64"}, {"FMIN", "0"},     {"FMAX", "0.25"},
      {"ISEED", "3"},   {"ICOH", "1"},   {"NRINT", "6"}};
  // Indexed by line number counted from 1, hence seven strings for six lines; only 2, 4 and 6 are
  // filled.
  std::string line[7];
  for (const Entry& e : table) {
    // Both assertions must come before the value is placed: this one keeps the index within the
    // array, and the next keeps at() from throwing on an unknown name.
    ASSERT_TRUE(e.line == 2 || e.line == 4 || e.line == 6) << e.name;
    ASSERT_EQ(written.count(e.name), 1u) << e.name << ": a value of the table the test lacks";
    // Entries of one line are joined in the table's order, so that order sets each value's
    // position. If the table had UMEAN and TURB swapped, 0.125 would be stored as UMEAN and the
    // comparison below would fail.
    line[e.line] += written.at(e.name) + " ";
  }
  run("Generated wind\n" + line[2] + "\nlabels\n" + line[4] + "\nlabels\n" + line[6] + "\n");
  ASSERT_EQ(status, 0);
  const std::map<std::string, double> stored = {
      {"IWTYP", control.IWTYP}, {"UMEAN", rotor.UMEAN}, {"TURB", rotor.TURB},
      {"LAMBDA", rotor.LAMBDA}, {"TSLEN", rotor.TSLEN}, {"FMIN", rotor.FMIN},
      {"FMAX", rotor.FMAX},     {"ICOH", control.ICOH}, {"NRINT", control.NRINT}};
  for (const auto& [name, value] : stored) {
    EXPECT_EQ(value, std::stod(written.at(name))) << name;
  }
  // IPRINT and ISEED are kept in the reader alone; the others fix their places.
  EXPECT_EQ(stored.size() + 2, table.size());
}

} // namespace
} // namespace keldranor
