// The integer and exponent texts against the C library's formatted printing of the same
// values, byte for byte: edge values, a sweep of bit patterns and of decimal values, the
// widths and precisions the matrix files use, and texts that do not fit.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/number_text.h"

namespace {

std::string printed(const char* format, int width, int precision, double v) {
  char text[128];
  int n = std::snprintf(text, sizeof text, format, width, precision, v);
  return std::string(text, static_cast<size_t>(n));
}

std::string exponent(double v, int width, int precision) {
  char text[128];
  std::memset(text, 'x', sizeof text);
  int n = exponentText(text, static_cast<int>(sizeof text), v, width, precision);
  return n < 0 ? std::string("(refused)") : std::string(text, static_cast<size_t>(n));
}

double fromBits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::vector<double> edgeValues() {
  const double inf = std::numeric_limits<double>::infinity();
  const double denormalMin = std::numeric_limits<double>::denorm_min();
  std::vector<double> v = {
      0.0, -0.0, 1.0, -1.0, 0.1, -0.1, 1e-300, -1e-300, 1e308, -1e308, 1e-308, 2.2250738585072014e-308,
      denormalMin, -denormalMin, 4.9406564584124654e-322, 1.5e-320, std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), inf, -inf,
      std::nan(""), -std::nan(""), 9.999999999999999e22, 1e23, 1e22, 9.5, 0.5, 1.5, 2.5, 0.125, 0.375,
      // integers held as doubles, some of them wider than the digits printed
      100000.0, 100001.0, 1e7, 12345678.0, 4503599627370496.0, 9007199254740993.0, 12345678901234565.0,
      1e16, 123456789012345678.0, -987654321.0,
      // values that need 17 significant digits to tell them apart
      0.30000000000000004, 2.0000000000000004, 1.0000000000000002, 0.9999999999999999,
      5e-324, 1.7976931348623155e308, 3.4028234663852886e38, 1.1754943508222875e-38,
      293.15, 101325.0, 6.123233995736766e-17, 1.5707963267948966, 0.0001, 9.9999999999999995e-5};
  // Powers of ten and their neighbours.
  for (int e = -320; e <= 308; e += 7) {
    double p = std::pow(10.0, e);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(std::nextafter(p, inf));
  }
  return v;
}

}  // namespace

TEST(ExponentText, SameBytesAsPrintfForEdgeValuesWidthsAndPrecisions) {
  const int widths[] = {0, 14, 23, 30};
  const int precisions[] = {0, 1, 6, 7, 15, 16, 17, largestExponentPrecision};
  for (double v : edgeValues())
    for (int width : widths)
      for (int precision : precisions)
        ASSERT_EQ(exponent(v, width, precision), printed("%*.*E", width, precision, v))
            << "value " << printed("%.17g", 0, 0, v) << " width " << width << " precision "
            << precision;
}

TEST(ExponentText, SameBytesAsPrintfOverASweepOfBitPatternsAndDecimals) {
  // A fixed linear congruential sequence: every run checks the same values.
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  for (int k = 0; k < 20000; ++k) {
    const double pattern = fromBits(next());
    // decimal values as typed in a model: few digits and a scale
    const double decimal = static_cast<double>(static_cast<int64_t>(next() % 2000001) - 1000000) *
                           std::pow(10.0, static_cast<int>(next() % 40) - 25);
    for (double v : {pattern, decimal}) {
      ASSERT_EQ(exponent(v, 23, 15), printed("%*.*E", 23, 15, v)) << printed("%.17g", 0, 0, v);
      ASSERT_EQ(exponent(v, 14, 7), printed("%*.*E", 14, 7, v)) << printed("%.17g", 0, 0, v);
      const float single = static_cast<float>(v);
      ASSERT_EQ(exponent(single, 14, 7), printed("%*.*E", 14, 7, single));
    }
  }
}

TEST(ExponentText, RefusesWhatDoesNotFitAndWritesNothing) {
  char text[32];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(exponentText(text, 22, 1.0, 23, 15), -1);  // the width does not fit
  EXPECT_EQ(exponentText(text, 20, -1.0, 0, 15), -1);  // "-1.000000000000000E+00" is 22 long
  EXPECT_EQ(exponentText(text, 32, 1.0, 0, -1), -1);
  EXPECT_EQ(exponentText(text, 32, 1.0, 0, largestExponentPrecision + 1), -1);
  for (char c : text) EXPECT_EQ(c, 'x');
  EXPECT_EQ(exponentText(text, 22, -1.0, 0, 15), 22);  // exactly fits
  EXPECT_EQ(std::string(text, 22), "-1.000000000000000E+00");
}

TEST(IntegerText, SameBytesAsPrintfForEdgeValuesAndWidths) {
  const long values[] = {0, 1, -1, 7, -7, 9, 10, -10, 99, 100, 12345, -100000, 1234567, 10000000,
                         INT_MAX, INT_MIN, 999999999999L, LONG_MAX, LONG_MIN, LONG_MIN + 1};
  for (long v : values) {
    for (int width = 0; width <= 25; ++width) {
      char expected[64];
      int n = std::snprintf(expected, sizeof expected, "%*ld", width, v);
      char text[64];
      int m = integerText(text, static_cast<int>(sizeof text), v, width);
      ASSERT_EQ(std::string(text, static_cast<size_t>(m)), std::string(expected, static_cast<size_t>(n)))
          << v << " width " << width;
    }
  }
}

TEST(IntegerText, RefusesWhatDoesNotFitAndWritesNothing) {
  struct Case {
    long value;
    int width;
    int size;
    int length;  // -1: refused
  };
  const Case cases[] = {
      {12345, 0, 5, 5}, {12345, 0, 4, -1}, {-5, 0, 2, 2}, {-5, 0, 1, -1},
      {5, 7, 7, 7},     {5, 7, 6, -1},     {5, 20, 20, 20}, {5, 20, 19, -1},
  };
  for (const Case& c : cases) {
    char text[32];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(integerText(text, c.size, c.value, c.width), c.length) << c.value << " " << c.width;
    // Nothing beyond the room given.
    for (int k = c.size; k < static_cast<int>(sizeof text); ++k) EXPECT_EQ(text[k], 'x');
    if (c.length < 0) {
      for (char ch : text) EXPECT_EQ(ch, 'x');
    }
  }
}
