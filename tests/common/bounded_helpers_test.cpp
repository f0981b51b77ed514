// The bounded copy into a fixed field and the double-to-int conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/bounded_copy.h"
#include "common/int_conversion.h"

TEST(BoundedCopy, CopiesWhatFitsTerminatesAndReportsACut) {
  struct Case {
    const char* from;
    std::size_t size;
    const char* expected;
    bool whole;
  };
  const Case cases[] = {
      {"abc", 8, "abc", true},     {"abcd", 5, "abcd", true},  // exactly fits with terminator
      {"abcde", 5, "abcd", false}, {"abc", 1, "", false},      // room for the terminator only
      {"", 1, "", true},           {nullptr, 4, "", true},     // null is the empty text
  };
  // Each row has its own `size`, so the cut depends on the declared size and not on the eight
  // bytes of the array; no row may declare more than eight.
  for (const Case& c : cases) {
    char field[8];
    // The fill leaves no zero byte in the array, so a terminator found later must have been
    // written by the call.
    std::memset(field, 'x', sizeof field);
    EXPECT_EQ(copyBounded(field, c.size, c.from), c.whole) << (c.from ? c.from : "null");
    EXPECT_STREQ(field, c.expected);
    // Nothing beyond the field is touched.
    for (std::size_t k = c.size; k < sizeof field; ++k) EXPECT_EQ(field[k], 'x');
  }
}

TEST(BoundedCopy, SizeZeroWritesNothing) {
  char field = 'x';
  EXPECT_FALSE(copyBounded(&field, 0, "a"));
  EXPECT_EQ(field, 'x');
}

TEST(DoubleToInt, TruncatesTowardZeroAndRefusesWhatNoIntHolds) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    bool ok;
    int expected;
  };
  // The fraction is dropped before the range is judged: 2147483647.999 gives 2147483647, while
  // 2147483648.0 is refused. The lowest int is written as -2147483647 - 1 because 2147483648 does
  // not fit an int literal.
  const Case cases[] = {
      {2.9, true, 2},
      {-2.9, true, -2},
      {-0.5, true, 0},
      {2147483647.0, true, 2147483647},
      {2147483647.999, true, 2147483647},
      {2147483648.0, false, 0},
      {-2147483648.0, true, -2147483647 - 1},
      {-2147483648.999, true, -2147483647 - 1},
      {-2147483649.0, false, 0},
      {1e300, false, 0},
      {inf, false, 0},
      {-inf, false, 0},
      {std::nan(""), false, 0},
  };
  for (const Case& c : cases) {
    // A refused value must leave the target alone, so 12345 has to survive wherever `ok` is false.
    int result = 12345;
    EXPECT_EQ(doubleToInt(c.value, &result), c.ok) << c.value;
    EXPECT_EQ(result, c.ok ? c.expected : 12345) << c.value;
  }
}
