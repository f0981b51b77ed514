// The finite-safe norms: the published edge cases and agreement with a plain sum.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solvers/safe_norms.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

TEST(SafeEnorm, EdgeCases) {
  const double v34[] = {3, 4}, v1nan[] = {1, nan}, v1inf[] = {1, inf}, vnan[] = {nan};
  EXPECT_EQ(safeEnorm(2, v34), 5.0);
  // With two elements, a NaN or infinity yields the largest finite double, while a lone element
  // yields its absolute value, so NaN stays NaN and -inf becomes inf.
  EXPECT_EQ(safeEnorm(2, v1nan), 1.7976931348623157e308);
  EXPECT_EQ(safeEnorm(2, v1inf), 1.7976931348623157e308);
  EXPECT_TRUE(std::isnan(safeEnorm(1, vnan)));
  const double vinf[] = {-inf};
  EXPECT_EQ(safeEnorm(1, vinf), inf);
  EXPECT_EQ(safeEnorm(0, v34), 0.0);
}

TEST(SafeNrm2, StrideAndItsEdgeCases) {
  // Stride 2 picks 3, 4 and 12, so sqrt(9 + 16 + 144) = 13; reading a 100 would show at once.
  const double v[] = {3, 100, 4, 100, 12};
  int n = 3, inc = 2;
  EXPECT_EQ(safeNrm2(&n, v, &inc), 13.0);
  for (int bad : {0, -1}) EXPECT_EQ(safeNrm2ByValue(3, v, bad), 0.0);
  EXPECT_EQ(safeNrm2ByValue(-2, v, 1), 0.0);
}

TEST(SafeEnorm, NoOverflowOrUnderflowOfTheSquares) {
  // Squared directly, 3e300 overflows to infinity and 3e-300 underflows to zero.
  const double big[] = {3e300, 4e300}, small[] = {3e-300, 4e-300, 0.0};
  EXPECT_DOUBLE_EQ(safeEnorm(2, big), 5e300);
  EXPECT_DOUBLE_EQ(safeEnorm(3, small), 5e-300);
}

}  // namespace
