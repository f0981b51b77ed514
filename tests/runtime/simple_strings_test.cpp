// Run-time texts: concatenation and the String conversions.
#include <cstring>
#include <string>

#include "runtime/simple_strings.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Checks the conversion and concatenation functions by their exact text, including padding, and
// their refusals by the exact assertion report. Results are written one behind the other into a
// string area of the work memory, which the base fixture resets around each test, so returned
// pointers may be used only within the test that made them. Failing calls run inside errorOf,
// which catches the model error and returns the printed report, or an empty string when the call
// completes.
class SimpleStringsTest : public RuntimeTest {};

// Expected texts follow the C formatting rules of the format strings.
TEST_F(SimpleStringsTest, ConversionsGiveTheModelicaTexts) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // The conversions run while the table is built, so their results must exist side by side without
  // overwriting each other. In RealToString the second argument selects left justification and the
  // third is the minimum width. The .1000g case stays short because g drops trailing zeros,
  // leaving just the exact decimal value of the stored double.
  const Case cases[] = {
      {RealToString(1.0 / 3.0, 1, 0), "0.333333"},
      {RealToString(2.5, 0, 8), "     2.5"},
      {RealToString(2.5, 1, 8), "2.5     "},
      {RealToString(1e20, 1, 0), "1e+20"},
      {RealToString(2.5, 0, -6), "2.5   "},   // a negative width left-justifies
      {RealToStringDigits(3.14159265, 1, 0, 3), "3.14"},
      {RealToStringPrecision(3.14159265, 7, 4), "  3.142"},
      {RealToStringFormat(3.14159, ".2f"), "3.14"},
      {RealToStringFormat(-2.0, "+08.3e"), "-2.000e+00"},
      {RealToStringFormat(0.5, "-6g"), "0.5   "},
      {RealToStringFormat(1.0 / 3.0, ".1000g"), "0.333333333333333314829616256247390992939472198486328125"},
      {IntegerToString(-42, 1, 5), "-42  "},
      {IntegerToString(-42, 0, 5), "  -42"},
      {IntegerToString(7, 0, 0), "7"},
      {IntegerToStringPrecision(7, 5, 3), "  007"},
      {BooleanToString(0, 0, 6), " false"},
      {BooleanToString(5, 1, 6), "true  "},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);
}

TEST_F(SimpleStringsTest, WidthsAndDigitCountsOf40OrMoreFail) {
  const std::string both = assertionReport("precision<40 && minwidth<40", "");
  // Integer and Boolean conversions without a precision argument check the width alone, hence the
  // shorter condition.
  const std::string width = assertionReport("minwidth<40", "");
  EXPECT_EQ(errorOf([] { RealToString(1.0, 0, 40); }), both);
  // A negative width is limited by its magnitude, so -500 fails although it is less than 40.
  EXPECT_EQ(errorOf([] { RealToString(1.0, 0, -500); }), both);
  EXPECT_EQ(errorOf([] { RealToStringDigits(1.0, 0, 0, 40); }), both);
  EXPECT_EQ(errorOf([] { RealToStringPrecision(1.0, 39, 40); }), both);
  EXPECT_EQ(errorOf([] { IntegerToStringPrecision(1, 40, 0); }), both);
  EXPECT_EQ(errorOf([] { IntegerToString(1, 1, 40); }), width);
  EXPECT_EQ(errorOf([] { BooleanToString(1, 1, 40); }), width);
  // 39 is the largest width accepted; the empty string means that the call completed.
  EXPECT_EQ(errorOf([] { RealToString(1.0, 0, 39); }), "");
}

TEST_F(SimpleStringsTest, FormatTextsOtherThanOneRealConversionAreRefused) {
  // Formats come without the leading percent sign. Those refused would not consume exactly one
  // double: d expects an int, the star in 10.*f takes an extra argument, .2 has no conversion
  // letter, and 2.3fx has text after it.
  for (const char* format : {"s", "%n", "d", "2.3fx", "f%n", "", "lf", ".2", "10.*f"}) {
    SCOPED_TRACE(format);
    std::string expected = assertionReport(
        "validRealFormat(format)",
        std::string("String(x, format=\"") + format +
            "\") requires one conversion e, E, f, F, g or G");
    EXPECT_EQ(errorOf([&] { RealToStringFormat(1.0, format); }), expected);
  }
}

TEST_F(SimpleStringsTest, FormattedTextsOf100CharactersOrMoreFail) {
  // The condition shows the limit: the character at index 99 must still be the terminator, which
  // leaves room for 99 characters.
  const std::string overflow = assertionReport("buf[99]=='\\0'", "");
  // 99 characters fit, 100 do not.
  EXPECT_EQ(std::strlen(RealToStringFormat(1.0, "99f")), 99u);
  EXPECT_EQ(errorOf([] { RealToStringFormat(1.0, "100f"); }), overflow);
  EXPECT_EQ(errorOf([] { RealToStringFormat(1.0, "-500f"); }), overflow);
  // This width does not fit an int, yet it must end in the same report.
  EXPECT_EQ(errorOf([] { RealToStringFormat(1.0, "99999999999999999999f"); }), overflow);
  // No width is given here; the value alone needs 301 digits before the decimal point.
  EXPECT_EQ(errorOf([] { RealToStringFormat(1e300, "f"); }), overflow);
  EXPECT_EQ(errorOf([] { RealToStringFormat(1.0, ".200e"); }), overflow);
}

TEST_F(SimpleStringsTest, ResultsFollowEachOtherInTheStringArea) {
  char* start = GetStringMark();
  char* empty = StringConcat("", "");
  EXPECT_STREQ(empty, "");
  // Even an empty result uses one byte, its terminator, so the next text starts behind it.
  EXPECT_EQ(GetStringMark(), start + 1);
  EXPECT_STREQ(StringConcat("ab", "cde"), "abcde");
  // A null pointer is taken as an empty text.
  EXPECT_STREQ(StringConcat(nullptr, "x"), "x");
  // The format text built by RealToStringFormat stays before its result.
  char* before = GetStringMark();
  char* text = RealToStringFormat(1.5, "g");
  EXPECT_STREQ(before, "%g");
  // The format text %g takes three bytes with its terminator, so the result starts at before + 3.
  EXPECT_EQ(text, before + 3);
}

}  // namespace
