// Wind specification files and their expected echoes for the wind reader's tests, written out
// from the layouts of the result file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/records.hpp"
#include "input/file_case.hpp"
#include "platform/channels.hpp"
#include "support/wind_file.hpp"
#include "wind/read_wind_input.hpp"

namespace keldranor::test {

// Nine significant digits are enough for a float, widened to double here, to read back as the same
// value: 0.1f becomes 0.100000001.
inline std::string real_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

inline std::string illegal_integer(const char* label, std::int32_t v) {
  return std::string("\n\n  ERROR:\n  ") + label + I(v, 8) + "\n";
}

inline std::string illegal_real(const char* label, float v) {
  return std::string("\n\n  ERROR:\n  ") + label + F(v, 12, 2) + "\n";
}

// The limit is spelled out instead of taken from a model constant, so a change of the reader's
// limit shows up as a mismatch.
inline std::string limit_block(long long n) {
  return "\n\n  ERROR:\n  Number of timesteps in time series for wind ..: " + I(n, 8) +
         "\n  Maximum allowed number .......................: " + I(130000, 8) + "\n";
}

inline std::string kaimal_echo(const test_support::GeneratedWindFile& g) {
  return "\n\n  Kaimal spectrum specification :\n"
         "  UMEAN ......:" +
         F(g.UMEAN, 10, 2) + "\n" + "  TURB .......:" + F(g.TURB, 10, 2) + "\n" +
         "  LAMBDA .....:" + F(g.LAMBDA, 10, 2) + "\n" + "  TSLEN ......:" + F(g.TSLEN, 10, 2) +
         "\n" + "  FMIN .......:" + F(g.FMIN, 10, 2) + "\n" + "  FMAX  ......:" + F(g.FMAX, 10, 2) +
         "\n";
}

// Any ICOH other than 1 selects the text without coherence.
inline std::string coherence_echo(const test_support::GeneratedWindFile& g) {
  std::string text =
      g.ICOH == 1 ? " - Spatial coherence accounted for." : " - No spatial coherence.";
  // Both texts fill the same 50 columns, so the line ends in blanks that an exact comparison
  // needs: 15 after the longer text, 26 after the shorter.
  text.resize(50, ' ');
  return "\n\n  Spatial coherence specification.\n"
         "  ICOH .......:" +
         I(g.ICOH, 8) + text + "\n" + "  NRINT ......:" + I(g.NRINT, 8) + "\n";
}

inline std::string generating_line(std::int32_t nt) {
  return "\n\n  Generating wind time series with " + I(nt, 8) +
         "  timesteps based on user defined wind spectrum.\n";
}

inline std::string reading_line(std::int32_t n) {
  return "\n\n  Reading wind time series with " + I(n, 8) + "  timesteps from file.\n";
}

inline std::string mean_line(double mean) {
  return "\n\n  Mean wind speed on file : " + F(mean, 10, 2) + "\n";
}

// The length of time sets the number of rows, so wind must hold at least as many values; empty
// vectors give the heading alone.
inline std::string series_table(const std::vector<float>& time, const std::vector<float>& wind) {
  std::string s = "\n\n          Wind time series. \n"
                  "           Time      Uwind\n"
                  "            (s)      (m/s)\n"
                  "          -----------------\n";
  for (std::size_t i = 0; i < time.size(); ++i)
    s += B(2) + F(time[i], 12, 2) + B(2) + F(wind[i], 12, 2) + "\n";
  return s;
}

// Records and series with values the reader never writes by itself, and a run of the reader.
class WindInputTest : public ScratchDirTest {
protected:
  static constexpr float SENTINEL = -7777.0f;
  static constexpr std::int32_t ISENTINEL = -7777;

  void SetUp() override {
    ScratchDirTest::SetUp();
    control = {ISENTINEL, ISENTINEL, ISENTINEL, ISENTINEL,
               ISENTINEL, ISENTINEL, ISENTINEL, ISENTINEL};
    // The record is filled as a plain run of floats, which relies on RotorData holding nothing but
    // float members.
    float* r = reinterpret_cast<float*>(&rotor);
    std::fill(r, r + sizeof(RotorData) / sizeof(float), SENTINEL);
    // Set after the fill, which would otherwise overwrite it. A test that wants another radius
    // assigns it after SetUp or restart().
    rotor.RADIUS = 63.0f;
    // Only the count is reset; TIME and UWIND keep what an earlier run left in the static series.
    series().NT = ISENTINEL;
  }

  // Runs the reader on `text`; returns the result file.
  std::string run(const std::string& text) {
    write_file("wind.inp", text);
    // EXPECT is used because ASSERT cannot return from a function with a result; a failed open is
    // therefore reported and the run still goes on.
    EXPECT_EQ(channel_open(UNIT_WIND_FILE, "wind.inp", OpenMode::must_exist), 0);
    EXPECT_EQ(channel_open(UNIT_RESULT_FILE, "result.out", OpenMode::replace), 0);
    // A value no test expects, so a reader that leaves status unset is noticed.
    status = 12345;
    READ_WIND_INPUT(series().NT, series().TIME, series().UWIND, control, rotor, UNIT_WIND_FILE,
                    UNIT_RESULT_FILE, status);
    channel_close(UNIT_RESULT_FILE);
    return read_file("result.out");
  }

  // Restarts the fixture, for tests that loop over a table of cases.
  void restart() {
    // The closing TearDown of the test itself then pairs with the last SetUp. Changes to control
    // and rotor are lost here, so each case makes its own afterwards.
    TearDown();
    SetUp();
  }

  static WindSeries& series() {
    static WindSeries s; // 1 MB: static, like the model's own
    return s;
  }

  ControlData control{};
  RotorData rotor{};
  std::int32_t status = 0;
};

} // namespace keldranor::test
