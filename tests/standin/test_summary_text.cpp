// The texts the stand-in writes for scripts: JSON strings that stay UTF-8 whatever bytes a
// path holds, and the library's error lines picked out of its result file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_messages.hpp"
#include "summary_json.hpp"

namespace {

using keldranor::standin::error_lines;
using keldranor::standin::json_string;

struct JsonCase {
  const char* name;
  std::string text;
  std::string json;
};

TEST(SummaryText, JsonStringsKeepUtf8AndEscapeEveryOtherByte) {
  // Expected forms from the UTF-8 definition (RFC 3629): a byte outside a valid sequence is
  // written as the character of its Latin-1 reading, U+0080 to U+00FF.
  const JsonCase cases[] = {
      {"latin1_name", "caf\xe9", "\"caf\\u00e9\""},
      {"utf8_name", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"four_byte_sequence", "\xf0\x9f\x8c\x8a", "\"\xf0\x9f\x8c\x8a\""},
      {"cut_sequence_at_end", "a\xc3", "\"a\\u00c3\""},
      {"overlong_slash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"beyond_u10ffff", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"quote_backslash_control", "a\"b\\c\n", "\"a\\\"b\\\\c\\u000a\""},
  };
  for (const JsonCase& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.name;
}

struct ErrorLinesCase {
  const char* name;
  std::string result_file;
  std::vector<std::string> lines;
};

TEST(SummaryText, ErrorBlocksOfTheResultFileAreQuotedWhole) {
  const ErrorLinesCase cases[] = {
      {"series_too_long",
       "  Kaimal spectrum specification :\n  UMEAN ......:   11.40\n\n\n  ERROR:\n"
       "  Number of timesteps in time series for wind ..:   240001   \n"
       "  Maximum allowed number .......................:   130000\n",
       {"  ERROR:", "  Number of timesteps in time series for wind ..:   240001",
        "  Maximum allowed number .......................:   130000"}},
      {"norwegian_refusal",
       "\n\n  Error input : NCT =   60\n  Denne kan ikke vaere storre enn   50\n\n  Thrust\n",
       {"  Error input : NCT =   60", "  Denne kan ikke vaere storre enn   50"}},
      {"echo_without_error", "  Radius [L] ....:    63.0\n  Rotorspesifikasjon :\n", {}},
  };
  for (const ErrorLinesCase& c : cases) EXPECT_EQ(error_lines(c.result_file), c.lines) << c.name;
}

} // namespace
