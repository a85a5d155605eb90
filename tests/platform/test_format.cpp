// Fixed-format fields and layouts, free-format lines.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/channels.hpp"
#include "platform/format.hpp"
#include "platform/platform_test_support.hpp"

namespace {

using namespace keldranor;
using namespace keldranor::ff;
using keldranor::test_support::read_file;

// The string starts as question marks, so a place that put_F leaves unwritten shows up in the
// caller's comparison. The width must not be negative, since the cast to size_t would turn it into
// a huge length.
std::string field_F(int w, int d, float v) {
  std::string s(static_cast<std::size_t>(w), '?');
  EXPECT_EQ(put_F(s.data(), w, d, v), w);
  return s;
}

std::string field_I(int w, std::int32_t v) {
  std::string s(static_cast<std::size_t>(w), '?');
  EXPECT_EQ(put_I(s.data(), w, v), w);
  return s;
}

// The fixed-point text of an exact integer count of 10^-d units, sign included.
std::string fixed_from_units(long long units, int d, bool negative) {
  // The count comes without its sign, because a negative value that rounds to zero still needs its
  // minus and an integer zero cannot carry one.
  std::string digits = std::to_string(units);
  const auto decimals = static_cast<std::size_t>(d);
  // Padding guarantees one digit before the point. With 5 units and d = 2, "5" becomes "005" and
  // the result is "0.05"; with d = 0, 7 units give "7." with nothing after the point.
  if (digits.size() <= decimals) digits = std::string(decimals + 1 - digits.size(), '0') + digits;
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - decimals);
  text += '.';
  text += digits.substr(digits.size() - decimals);
  return text;
}

// The text must not be longer than w: the subtraction is unsigned and would wrap round to a huge
// count of blanks.
std::string right_aligned(const std::string& s, int w) {
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

struct RealCase {
  int w;
  int d;
  float v;
  const char* expected;
};

TEST(FixedFormatReal, FieldsFollowTheFixedPointRules) {
  // A field that is too narrow is tried in a shorter form before it turns into asterisks. "-0.50"
  // needs five places, so F4.2 shows "-.50" and F3.2 shows "***". "Infinity" needs eight, so width
  // 7 falls back to "Inf"; with a minus sign it needs nine, so width 8 shows "-Inf".
  const std::vector<RealCase> cases = {
      {6, 2, 63.0f, " 63.00"},
      {10, 2, 11.4f, "     11.40"},
      {5, 1, -1.0f, " -1.0"},
      {8, 1, 3.0e6f, "********"}, // "3000000.0" needs nine places
      {9, 1, 3.0e6f, "3000000.0"},
      {6, 2, 1000.0f, "******"}, // a radius of 1000 in F6.2
      {4, 1, 1.0e10f, "****"},
      {6, 2, -100.0f, "******"},
      // The zero before the point stays when it fits, and goes only when that makes it fit.
      {4, 2, 0.5f, "0.50"},
      {3, 2, 0.5f, ".50"},
      {2, 2, 0.5f, "**"},
      {5, 2, -0.5f, "-0.50"},
      {4, 2, -0.5f, "-.50"},
      {3, 2, -0.5f, "***"},
      {4, 2, 0.999f, "1.00"}, // rounds up to one: no zero to drop
      {3, 2, 0.999f, "***"},
      // A negative value keeps its sign when it rounds to zero; a zero of either sign has none.
      {6, 2, -0.001f, " -0.00"},
      {6, 2, 0.001f, "  0.00"},
      {6, 2, -0.0f, "  0.00"},
      {6, 2, 0.0f, "  0.00"},
      {5, 2, -0.004f, "-0.00"},
      {4, 2, -0.004f, "-.00"},
      {3, 2, -0.004f, "***"},
      {3, 0, -0.0f, " 0."},
      // The binary value decides: 0.005f and 0.015f lie just below their decimals, 0.025f above.
      {5, 2, -0.005f, "-0.00"},
      {5, 2, 0.015f, " 0.01"},
      {5, 2, 0.025f, " 0.03"},
      // No decimals: the point is shown and the only digit is never dropped.
      {3, 0, 7.0f, " 7."},
      {2, 0, 0.3f, "0."},
      {1, 0, 0.3f, "*"},
      {3, 0, -0.3f, "-0."},
      {3, 0, -7.0f, "-7."},
      // Values that are not numbers, right-aligned, asterisks when too narrow.
      {10, 2, std::numeric_limits<float>::quiet_NaN(), "       NaN"},
      {3, 2, std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {2, 2, std::numeric_limits<float>::quiet_NaN(), "**"},
      {12, 2, std::numeric_limits<float>::infinity(), "    Infinity"},
      {8, 2, std::numeric_limits<float>::infinity(), "Infinity"},
      {7, 2, std::numeric_limits<float>::infinity(), "    Inf"},
      {3, 2, std::numeric_limits<float>::infinity(), "Inf"},
      {2, 2, std::numeric_limits<float>::infinity(), "**"},
      {12, 2, -std::numeric_limits<float>::infinity(), "   -Infinity"},
      {9, 2, -std::numeric_limits<float>::infinity(), "-Infinity"},
      {8, 2, -std::numeric_limits<float>::infinity(), "    -Inf"},
      {4, 2, -std::numeric_limits<float>::infinity(), "-Inf"},
      {3, 2, -std::numeric_limits<float>::infinity(), "***"},
      // Extremes of single precision.
      {45, 1, std::numeric_limits<float>::max(), "    340282346638528859811704183484516925440.0"},
      {10, 8, std::numeric_limits<float>::denorm_min(), "0.00000000"},
      {11, 8, -std::numeric_limits<float>::denorm_min(), "-0.00000000"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "F" << c.w << "." << c.d << " of " << c.v);
    EXPECT_EQ(field_F(c.w, c.d, c.v), c.expected);
  }
}

TEST(FixedFormatReal, HalfwayValuesRoundToTheEvenNeighbour) {
  // Exact ties at d decimals are the odd multiples of 2^-(d+1): v * 10^d = n + 1/2 exactly.
  for (int d = 0; d <= 4; ++d) {
    // Only odd k gives a tie: v * 10^d equals k * 5^d / 2, and an odd product halved ends in .5.
    // For d = 2, k = 1 gives 0.125, scaled 12.5, which goes down to "0.12"; k = 3 gives 0.375,
    // scaled 37.5, which goes up to "0.38".
    for (int k = 1; k <= 41; k += 2) {
      for (const double sign : {1.0, -1.0}) {
        const double v = sign * std::ldexp(static_cast<double>(k), -(d + 1));
        const double scaled = v * std::pow(10.0, d); // exact: a small multiple of 1/2
        // floor goes towards minus infinity, so the difference is 0.5 for negative ties too: -12.5
        // - (-13) = 0.5.
        ASSERT_EQ(scaled - std::floor(scaled), 0.5) << "not a tie";
        const double nearest_even = std::nearbyint(scaled); // default rounding: ties to even
        // The sign is taken from v and not from the rounded count. For d = 0 and v = -0.5 the
        // count is zero, yet the field must read "-0.".
        const std::string expected =
            fixed_from_units(std::llabs(static_cast<long long>(nearest_even)), d, v < 0);
        const int w = 12;
        SCOPED_TRACE(::testing::Message() << "F12." << d << " of " << v);
        // The cast to float loses nothing, as k has at most six significant bits; otherwise the
        // field would be given a value that is no longer a tie.
        EXPECT_EQ(field_F(w, d, static_cast<float>(v)), right_aligned(expected, w));
      }
    }
  }
}

TEST(FixedFormatReal, RandomValuesRoundCorrectly) {
  // The product of a float (24 bits) and 10^d for d <= 6 (at most 20 bits) is exact in the
  // 64-bit significand of long double, so rounding it to an integer is an exact reference.
  static_assert(std::numeric_limits<long double>::digits >= 64);
  std::mt19937 gen(20090915);
  std::uniform_real_distribution<double> exponent(-8.0, 7.0);
  std::uniform_int_distribution<int> decimals(0, 6);
  std::uniform_int_distribution<int> sign(0, 1);
  for (int i = 0; i < 20000; ++i) {
    // Drawing the exponent rather than the value gives each decade from 1e-8 to 1e7 the same
    // share. The small ones often round to zero at d decimals and so test the sign of a zero
    // result.
    const float v = static_cast<float>((sign(gen) ? -1.0 : 1.0) * std::pow(10.0, exponent(gen)));
    const int d = decimals(gen);
    long double scale = 1.0L;
    for (int k = 0; k < d; ++k) scale *= 10.0L;
    // At most about 10^7 * 10^6 = 10^13 units arise, well within long long. nearbyintl rounds ties
    // to even in the default rounding mode, the rule the field is held to.
    const long double units = std::nearbyintl(std::fabs(static_cast<long double>(v)) * scale);
    const std::string expected = fixed_from_units(static_cast<long long>(units), d, v < 0);
    // The longest text, a minus, eight digits, the point and six decimals, takes 16 places.
    // Neither the dropped zero nor asterisks can come into play, so this test is about rounding
    // alone.
    const int w = 24;
    ASSERT_EQ(field_F(w, d, v), right_aligned(expected, w)) << "F24." << d << " of " << v;
  }
}

TEST(FixedFormatReal, EveryMagnitudeAndUpToTwelveDecimalsMatchesTheCLibraryConversion) {
  // The C library's %.*f of the float widened to double is an exact decimal conversion
  // rounded ties-to-even, independent of our field writer. Sweep random bit patterns over the
  // whole finite range, so both the integer path and the general path are exercised.
  std::mt19937 gen(63);
  // Uniform bit patterns give every binary exponent the same chance, so tiny and huge values come
  // up as often as ordinary ones.
  std::uniform_int_distribution<std::uint32_t> pattern(0u, 0xFFFFFFFFu);
  std::uniform_int_distribution<int> decimals(0, 12);
  int checked = 0;
  while (checked < 200000) {
    const float v = std::bit_cast<float>(pattern(gen));
    // Infinities and NaNs are drawn again without being counted, so the loop checks its full
    // number of finite values.
    if (!std::isfinite(v)) continue;
    ++checked;
    const int d = decimals(gen);
    // The longest text has a minus, 39 digits, the point and 12 decimals, 53 characters in all. It
    // fits this buffer and also the field of 60 below, so no field overflows.
    char ref[128];
    std::snprintf(ref, sizeof ref, "%.*f", d, static_cast<double>(v));
    std::string expected = ref;
    // With no decimals printf leaves out the point, which an F field shows.
    if (d == 0) expected += '.';
    if (v == 0.0f && expected[0] == '-') expected.erase(0, 1); // a zero prints unsigned
    const int w = 60;
    ASSERT_EQ(field_F(w, d, v), right_aligned(expected, w)) << "F60." << d << " of " << v;
  }
}

TEST(FixedFormatReal, FieldsAtTheEdgeOfFittingMatchTheCLibraryConversion) {
  // The field writer takes its text straight into the field when it fits as it is, and the
  // general path otherwise: around the text's own width both meet. The reference is the C
  // library's text with the field rules applied (the zero before the point dropped only when
  // that makes it fit, asterisks when nothing does), over random bit patterns of the whole
  // range and of the magnitudes a trace shows, with 0 to 9 decimals.
  std::mt19937 gen(1958);
  std::uniform_int_distribution<std::uint32_t> pattern(0u, 0xFFFFFFFFu);
  std::uniform_real_distribution<double> exponent(-7.0, 9.0);
  std::uniform_int_distribution<int> decimals(0, 9);
  std::uniform_int_distribution<int> widen(-2, 2);
  for (int i = 0; i < 200000; ++i) {
    const float v =
        i % 2 == 0 ? std::bit_cast<float>(pattern(gen))
                   : static_cast<float>((i % 4 == 1 ? -1.0 : 1.0) * std::pow(10.0, exponent(gen)));
    if (!std::isfinite(v)) continue;
    const int d = decimals(gen);
    char ref[128];
    std::snprintf(ref, sizeof ref, "%.*f", d, static_cast<double>(v));
    std::string text = ref;
    if (d == 0) text += '.';
    if (v == 0.0f && text[0] == '-') text.erase(0, 1);
    const int w = std::max(1, static_cast<int>(text.size()) + widen(gen));
    std::string expected;
    if (static_cast<int>(text.size()) <= w) {
      expected = right_aligned(text, w);
    } else {
      const std::size_t zero = text[0] == '-' ? 1 : 0;
      if (static_cast<int>(text.size()) == w + 1 && d > 0 && text.compare(zero, 2, "0.") == 0)
        expected = text.erase(zero, 1);
      else
        expected = std::string(static_cast<std::size_t>(w), '*');
    }
    ASSERT_EQ(field_F(w, d, v), expected) << "F" << w << "." << d << " of " << v;
  }
}

// The C library's text of v with d decimals, with the field rules applied in w columns: the
// point always shown, a zero printed unsigned, the zero before the point dropped only when
// that makes it fit, asterisks when nothing does.
std::string reference_field(int w, int d, float v) {
  char ref[128];
  std::snprintf(ref, sizeof ref, "%.*f", d, static_cast<double>(v));
  std::string text = ref;
  if (d == 0) text += '.';
  if (v == 0.0f && text[0] == '-') text.erase(0, 1);
  if (static_cast<int>(text.size()) <= w) return right_aligned(text, w);
  const std::size_t zero = text[0] == '-' ? 1 : 0;
  if (static_cast<int>(text.size()) == w + 1 && d > 0 && text.compare(zero, 2, "0.") == 0)
    return text.erase(zero, 1);
  return std::string(static_cast<std::size_t>(w), '*');
}

TEST(FixedFormatReal, EveryDecimalCountAtTheTraceWidthsMatchesTheCLibraryConversion) {
  // Each decimal count up to nine has its own integer path; the trace's F18.5 and the widths
  // around the ones whose blanks are filled in fixed blocks (16 to 32) take every one of them
  // over random bit patterns and the magnitudes a trace shows, both signs.
  std::mt19937 gen(2401);
  std::uniform_int_distribution<std::uint32_t> pattern(0u, 0xFFFFFFFFu);
  std::uniform_real_distribution<double> exponent(-7.0, 13.0);
  for (const int w : {15, 16, 18, 32, 33}) {
    for (int d = 0; d <= 9; ++d) {
      for (int i = 0; i < 6000; ++i) {
        const float v =
            i % 2 == 0
                ? std::bit_cast<float>(pattern(gen))
                : static_cast<float>((i % 4 == 1 ? -1.0 : 1.0) * std::pow(10.0, exponent(gen)));
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(field_F(w, d, v), reference_field(w, d, v))
            << "F" << w << "." << d << " of " << v;
      }
    }
  }
}

TEST(FixedFormatReal, ManyDecimalsShowTheExactBinaryValue) {
  // 2^-149 has exactly 149 decimals; more decimals are zeros.
  const float tiny = std::numeric_limits<float>::denorm_min();
  // "0." and 180 decimals take 182 places, so the text starts at offset 18, after 18 blanks. The
  // offsets below are built from these numbers.
  const std::string s = field_F(200, 180, tiny);
  ASSERT_EQ(s.size(), 200u);
  const std::string expected_head = "0." + std::string(44, '0') + "1401298464324817";
  EXPECT_EQ(s.substr(200 - 182, expected_head.size()), expected_head);
  // Offset 2 skips "0." and 148 more reaches the 149th decimal. It is a 5, as the last decimal of
  // every negative power of two is; the remaining 180 - 149 = 31 decimals must be zeros.
  EXPECT_EQ(s.substr(200 - 182 + 2 + 148, 1), "5") << "last significant decimal of 2^-149";
  EXPECT_EQ(s.substr(200 - 182 + 2 + 149), std::string(31, '0'));
  EXPECT_EQ(s.substr(0, 200 - 182), std::string(18, ' '));
}

TEST(FixedFormatReal, FieldWritersTouchExactlyTheirWidth) {
  char buffer[16];
  // The marks on both sides of the field reveal a write outside it. The writers add no terminating
  // null either, as that would replace the first mark after the field.
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(put_F(buffer + 2, 8, 3, 1.5f), 8);
  EXPECT_EQ(std::string(buffer, 12), "##   1.500##");
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(put_I(buffer + 2, 5, -42), 5);
  EXPECT_EQ(std::string(buffer, 9), "##  -42##");
  std::memset(buffer, '#', sizeof buffer);
  // A width of zero or less writes nothing and returns 0, so a caller that advances by the
  // returned count stays where it is.
  EXPECT_EQ(put_F(buffer, 0, 2, 1.0f), 0);
  EXPECT_EQ(put_I(buffer, -3, 1), 0);
  EXPECT_EQ(buffer[0], '#');
}

TEST(FixedFormatInteger, FieldsAreRightAlignedOrAsterisks) {
  struct Case {
    int w;
    std::int32_t v;
    const char* expected;
  };
  // The smallest 32-bit integer has no positive counterpart in its type, so a writer that simply
  // negated it would overflow. It needs eleven places with its sign, hence digits at width 11 and
  // asterisks at width 10.
  const std::vector<Case> cases = {
      {8, 2, "       2"},
      {6, 0, "     0"},
      {1, 0, "0"},
      {4, 51, "  51"},
      {3, -12, "-12"},
      {2, -12, "**"},
      {4, 12345, "****"},
      {8, 130000, "  130000"},
      {11, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
      {10, std::numeric_limits<std::int32_t>::min(), "**********"},
      {10, std::numeric_limits<std::int32_t>::max(), "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "I" << c.w << " of " << c.v);
    EXPECT_EQ(field_I(c.w, c.v), c.expected);
  }
}

TEST(FixedFormatLayout, EveryItemKindAndLineBreak) {
  struct Case {
    const char* what;
    std::string got;
    std::string expected;
  };
  // A slash ends the current line and the end of the layout ends the last one, so n slashes give n
  // + 1 lines: the empty layout gives one and a single slash two. An A field pads a short text on
  // the left but cuts a long one on the right, whereas a number too wide for its field becomes
  // asterisks.
  const std::vector<Case> cases = {
      {"empty layout gives one empty line", format_layout({}), "\n"},
      {"single slash gives two empty lines", format_layout({SL}), "\n\n"},
      {"text and blanks", format_layout({B(2), T("Rotorspesifikasjon :")}),
       "  Rotorspesifikasjon :\n"},
      {"zero blanks", format_layout({T("a"), B(0), T("b")}), "ab\n"},
      {"two leading slashes give two empty lines before the text",
       format_layout({SL, SL, B(2), T(" *** FEIL ***"), SL, B(2), T(" Her er den :"), I(8, 2)}),
       "\n\n   *** FEIL ***\n   Her er den :       2\n"},
      {"trailing slash gives an empty line after",
       format_layout(
           {SL, SL, B(2), T("Error input : NCT = "), I(4, 51), SL, B(2), T("max "), I(8, 50), SL}),
       "\n\n  Error input : NCT =   51\n  max       50\n\n"},
      {"table row", format_layout({B(3), F(6, 2, 3.0f), B(5), F(6, 2, 0.85f)}),
       "     3.00       0.85\n"},
      {"shorter text right-justified", format_layout({A(6, "abc")}), "   abc\n"},
      {"longer text keeps its leftmost characters", format_layout({A(5, "Notchfilter paa.")}),
       "Notch\n"},
      {"text of the field's length", format_layout({I(6, 1), B(2), A(20, "Filtrering. TMEAN.  ")}),
       "     1  Filtrering. TMEAN.  \n"},
      {"empty text in a field", format_layout({T("<"), A(3, ""), T(">")}), "<   >\n"},
      {"negative widths give nothing",
       format_layout({T("<"), B(-2), I(-1, 5), F(-4, 1, 1.0f), A(-3, "x"), T(">")}), "<>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST(FixedFormatLayout, TraceLayoutOfSevenRealsAndAnIntegerIsOneHundredFiftyColumns) {
  const std::string line = format_layout(
      {B(2), F(18, 5, 12.5f), B(2), F(18, 5, -1.0e6f), B(2), F(18, 5, 0.0f), B(2), F(18, 5, 1.0f),
       B(2), F(18, 5, 2.0f), B(2), F(18, 5, 3.0f), B(2), F(18, 5, 4.0f), B(2), I(8, 0)});
  // Seven groups of 2 + 18 columns and one of 2 + 8 make 150, and the line end makes 151. The
  // integer field therefore starts at offset 7 * 20 + 2 = 142, which the last check uses.
  ASSERT_EQ(line.size(), 151u);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(0, 20), "            12.50000");
  EXPECT_EQ(line.substr(20, 20), "      -1000000.00000");
  EXPECT_EQ(line.substr(142), "       0\n");
}

// The line builder lays down blanks and texts once; each line then takes only its values.
// Every line it gives must read exactly as the general layout renders the same items.
constinit FixedLine ENTRY_LIKE =
    FixedLine().then({fl::B(2), fl::F(18, 5)}, 7).then({fl::B(2), fl::I(8)});
// Each of the 64 groups takes 2 + 18 characters, 1280 in all, and the compiler does the counting.
static_assert(FixedLine().then({fl::B(2), fl::F(18, 5)}, 64).length() == 1280,
              "the channel-98 layout fits the builder");

TEST(FixedLineBuilder, EveryLineReadsAsTheGeneralLayoutRendersIt) {
  // In F18.5 this value needs 13 digits, the point and five decimals, 19 places for 18.
  const float big = 3.0e12f; // too wide for F18.5: asterisks, then a short value after it
  const float rows[][7] = {
      {12.5f, -1.0e6f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f},
      {big, -big, std::numeric_limits<float>::quiet_NaN(), -0.000004f, 7.0f, -0.0f,
       std::numeric_limits<float>::infinity()},
      {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
  };
  const std::int32_t repeats[] = {0, -1234567, 99999999};
  // One builder serves all the rows, so whatever a field keeps from the row before would show
  // here. The middle row leaves asterisks and long spellings that the short values of the last row
  // must cover completely.
  for (int r = 0; r < 3; ++r) {
    const float* v = rows[r];
    // Values go to the fields by order alone, so the seven reals must come before the integer.
    for (int k = 0; k < 7; ++k) ENTRY_LIKE.put(v[k]);
    ENTRY_LIKE.put(repeats[r]);
    const std::string line(ENTRY_LIKE.finish());
    const std::string expected = format_layout(
        {B(2), F(18, 5, v[0]), B(2), F(18, 5, v[1]), B(2), F(18, 5, v[2]), B(2), F(18, 5, v[3]),
         B(2), F(18, 5, v[4]), B(2), F(18, 5, v[5]), B(2), F(18, 5, v[6]), B(2), I(8, repeats[r])});
    // finish() gives the line without its end, while format_layout includes one.
    EXPECT_EQ(line + "\n", expected) << "line " << r;
  }
}

TEST(FixedLineBuilder, TextsStayAndFieldsTakeTheirValuesInOrder) {
  FixedLine line = FixedLine().then({fl::T(" t ="), fl::F(6, 2), fl::B(1), fl::T("n ="), fl::I(3)});
  EXPECT_EQ(line.length(), 4 + 6 + 1 + 3 + 3);
  EXPECT_EQ(line.fields(), 2);
  line.put(1.5f);
  line.put(std::int32_t{42});
  EXPECT_EQ(line.finish(), " t =  1.50 n = 42");
  // A value of the other kind gives asterisks; values beyond the last field are ignored;
  // a line finished early keeps what the remaining fields showed.
  line.put(std::int32_t{7});
  line.put(2.0f);
  line.put(3.0f);
  EXPECT_EQ(line.finish(), " t =****** n =***");
  line.put(-0.25f);
  EXPECT_EQ(line.finish(), " t = -0.25 n =***");
  // Finished with its end, the line is the same text and '\n'; the next line starts again at
  // the first field and has no end of its own.
  line.put(12.0f);
  EXPECT_EQ(line.finish_with_end(), " t = 12.00 n =***\n");
  line.put(std::int32_t{5});
  EXPECT_EQ(line.finish(), " t =****** n =***");
}

TEST(FixedLineBuilder, ItemsBeyondItsCapacityAreDroppedAndSaidSo) {
  const FixedLine fields = FixedLine().then({fl::B(1), fl::F(3, 1)}, FixedLine::MAX_FIELDS + 1);
  EXPECT_FALSE(fields.fits());
  EXPECT_EQ(fields.fields(), FixedLine::MAX_FIELDS);
  const FixedLine chars = FixedLine().then({fl::B(FixedLine::MAX_LENGTH), fl::T("x")});
  EXPECT_FALSE(chars.fits());
  EXPECT_EQ(chars.length(), FixedLine::MAX_LENGTH);
  FixedLine full = chars; // a line of the greatest length still has room for its end
  const std::string_view ended = full.finish_with_end();
  EXPECT_EQ(ended.size(), static_cast<std::size_t>(FixedLine::MAX_LENGTH) + 1);
  EXPECT_EQ(ended.back(), '\n');
  EXPECT_TRUE(ENTRY_LIKE.fits());
  EXPECT_EQ(ENTRY_LIKE.length(), 150);
}

class LayoutOnAChannel : public keldranor::test_support::ScratchDirTest {};

TEST_F(LayoutOnAChannel, WriteLayoutPutsTheRenderedLinesOnTheUnit) {
  ASSERT_EQ(channel_open(86, "result.out", OpenMode::replace), 0);
  // Each call ends its own last line, so the table row of the next call starts on a fresh one. The
  // leading slash accounts for the empty first line.
  write_layout(86, {SL, B(2), T("Thrustkoeffisienter :"), SL, B(2), T("    U          Ct")});
  write_layout(86, {B(3), F(6, 2, 4.0f), B(5), F(6, 2, 0.0f)});
  channel_close(86);
  EXPECT_EQ(read_file("result.out"),
            "\n  Thrustkoeffisienter :\n      U          Ct\n     4.00       0.00\n");
}

TEST_F(LayoutOnAChannel, FreeFormatLinePutsOneBlankOnlyWhereNeitherSideHasOne) {
  const std::string iostat = std::to_string(2);
  // Unit 70 is not opened, so the lines are read back from fort.70. The first two calls have a
  // blank on one side of the join already and get no other; "value" and "7" have none and get one.
  free_line(70, {" ERROR in file opening. IOSTAT = ", iostat});
  free_line(70, {" ERROR in READ_WIND_INPUT", " during allocation of array."});
  free_line(70, {"value", "7"});
  free_line(70, {"value ", "7"});
  // The empty item does not count as a neighbour either: "a" and "b" end up one blank apart, not
  // two.
  free_line(70, {"a", "", "b"}); // an empty item adds nothing
  free_line(70, {"- OK -"});
  free_line(70, {});
  EXPECT_EQ(read_file("fort.70"), " ERROR in file opening. IOSTAT = 2\n"
                                  " ERROR in READ_WIND_INPUT during allocation of array.\n"
                                  "value 7\n"
                                  "value 7\n"
                                  "a b\n"
                                  "- OK -\n"
                                  "\n");
}

TEST_F(LayoutOnAChannel, ConsoleFreeLineGoesToStandardOutput) {
  // The child makes standard output available as a string. It returns from the lambda normally,
  // hence status 0, and the blanks that end the file name must come through untouched.
  const auto child = keldranor::test_support::run_in_child([] {
    console_free_line({" Open wind specification file : ", "wind.inp      "});
  });
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exit_status, 0) << child.out;
  EXPECT_EQ(child.out, " Open wind specification file : wind.inp      \n");
  EXPECT_EQ(child.err, "");
}

TEST(FreeFormatReal, ShortestTextThatReadsBackToTheSameValue) {
  std::mt19937 gen(42);
  std::uniform_int_distribution<std::uint32_t> bits;
  int checked = 0;
  while (checked < 20000) {
    const std::uint32_t b = bits(gen);
    float v;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    ++checked;
    const std::string s = free_format_real(v);
    float back = 0.0f;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << s;
    // from_chars stops without an error at the first character it cannot use, so the end pointer
    // is what shows that the whole text was read.
    ASSERT_EQ(r.ptr, s.data() + s.size()) << s;
    // Comparing the bytes tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << s;
    // Not longer than the scientific form with the fewest digits that reads back.
    for (int digits = 1; digits <= 9; ++digits) {
      char sci[64];
      std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(v));
      float back_sci = 0.0f;
      std::from_chars(sci, sci + std::strlen(sci), back_sci);
      if (back_sci == v) {
        ASSERT_LE(s.size(), std::strlen(sci)) << s << " is longer than " << sci;
        break;
      }
    }
  }
}

TEST(FreeFormatReal, ValuesThatAreNotNumbersUseTheFixedFormatSpellings) {
  EXPECT_EQ(free_format_real(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(free_format_real(std::numeric_limits<float>::infinity()), "Infinity");
  EXPECT_EQ(free_format_real(-std::numeric_limits<float>::infinity()), "-Infinity");
  // 0.1f is really about 0.10000000149, but "0.1" already reads back to the same float, so no
  // further digits appear.
  EXPECT_EQ(free_format_real(0.1f), "0.1");
  EXPECT_EQ(free_format_real(-2.5f), "-2.5");
}

} // namespace
