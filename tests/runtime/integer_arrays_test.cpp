// The Integer and Boolean array family: the operations it shares with the Real family
// under Integer texts, the exact integer range, defined overflow, the Boolean operations
// and printing.
#include "runtime/integer_arrays.h"

#include <climits>
#include <string>
#include <vector>

#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Runs integer and Boolean array operations on small hand-made operands and compares the extents
// and the flat elements of the results with literals worked out by hand. The matrix and vector
// helpers build operands from value lists in row order, and dimsOf and elementsOf copy results
// into std::vector so that gtest can compare and print them. Calls expected to fail go through
// errorOf, and their report must equal the one assertionReport builds from a condition and a
// message. The fixture adds no state of its own, and each test builds its own operands.
class IntegerArraysTest : public RuntimeTest {
 protected:
  // A scalar has ndims 0 and so gives an empty vector.
  static std::vector<int> dimsOf(IntegerArray a) {
    return std::vector<int>(a.dims, a.dims + a.ndims);
  }
  static std::vector<int> elementsOf(IntegerArray a) {
    return std::vector<int>(a.data, a.data + IntegerNrElements(a));
  }
  // The values are taken row by row and their number is not checked, so the list must hold at
  // least n * m of them.
  static IntegerArray matrix(int n, int m, std::vector<int> values) {
    IntegerArray a = IntegerArrayNewMatrix(n, m);
    for (int k = 0; k < n * m; ++k) a.data[k] = values[k];
    return a;
  }
  static IntegerArray vector(std::vector<int> values) {
    return IntegerVectorOfValues(static_cast<int>(values.size()), values.data());
  }
};

TEST_F(IntegerArraysTest, CatJoinsEachSourceWithItsOwnExtent) {
  // Joining along dimension 2 interleaves the sources: result row 1 takes 1, 2 from the first and
  // 5 from the second, row 2 takes 3, 4 and 6. The column extents add up, 2 + 1 = 3.
  IntegerArray joined = IntegerCat(2, 2, matrix(2, 2, {1, 2, 3, 4}), matrix(2, 1, {5, 6}));
  EXPECT_EQ(dimsOf(joined), (std::vector<int>{2, 3}));
  EXPECT_EQ(elementsOf(joined), (std::vector<int>{1, 2, 5, 3, 4, 6}));
  // Along dimension 1 the elements of the sources simply follow each other in the row-major data.
  IntegerArray rows = IntegerCat(1, 2, matrix(1, 2, {1, 2}), matrix(1, 2, {3, 4}));
  EXPECT_EQ(dimsOf(rows), (std::vector<int>{2, 2}));
  EXPECT_EQ(elementsOf(rows), (std::vector<int>{1, 2, 3, 4}));
  // Along dimension 2 the row extents have to agree; here they are 2 and 1.
  EXPECT_EQ(errorOf([&] {
              IntegerCat(2, 2, matrix(2, 2, {1, 2, 3, 4}), matrix(1, 3, {1, 2, 3}));
            }),
            assertionReport("first.dims[j]==a.dims[j]", "Sizes must match for cat"));
}

TEST_F(IntegerArraysTest, RangeCountsExactlyWithoutTolerance) {
  struct Case {
    int first, last, stride;
    std::vector<int> expected;
  };
  // The count is the whole part of (last - first) / stride, plus one: 1:3:10 gives 9 / 3 + 1 = 4,
  // and 0:-2:-5 gives 2 + 1 = 3, ending at -4. A stride pointing away from last gives an empty
  // vector, not an error. The last case ends at INT_MAX, where computing one more element would
  // overflow.
  const Case cases[] = {
      {1, 10, 3, {1, 4, 7, 10}},
      {10, 1, 3, {}},
      {5, 5, -1, {5}},
      {0, -5, -2, {0, -2, -4}},
      {-3, 3, 2, {-3, -1, 1, 3}},
      {1, 9, 4, {1, 5, 9}},
      {INT_MAX - 1, INT_MAX, 1, {INT_MAX - 1, INT_MAX}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ":" + std::to_string(c.stride) + ":" +
                 std::to_string(c.last));
    IntegerArray r = IntegerRange(c.first, c.last, c.stride);
    EXPECT_EQ(dimsOf(r), (std::vector<int>{static_cast<int>(c.expected.size())}));
    EXPECT_EQ(elementsOf(r), c.expected);
  }
  EXPECT_EQ(errorOf([] { IntegerRange(1, 2, 0); }),
            assertionReport("stride!=0", "range requires non-zero stride"));
  // A count beyond the buffer fails there, not in an overflowing int.
  EXPECT_EQ(errorOf([] { IntegerRange(INT_MIN, INT_MAX, 1); }),
            assertionReport(workBufferTexts[workIntegerBuffer].condition,
                            workBufferTexts[workIntegerBuffer].message));
}

TEST_F(IntegerArraysTest, BooleanOperationsReadNonzeroAsTrue) {
  EXPECT_EQ(elementsOf(BooleanNot(vector({0, 2, -1}))), (std::vector<int>{1, 0, 0}));
  // The pair 1 and 2 must give 1; a bitwise and of the two would give 0.
  EXPECT_EQ(elementsOf(BooleanAnd(vector({1, 0, 3}), vector({2, 2, 0}))),
            (std::vector<int>{1, 0, 0}));
  // A true result is stored as 1, so the operand 5 does not come through as 5.
  EXPECT_EQ(elementsOf(BooleanOr(vector({0, 0, 5}), vector({0, 1, 0}))),
            (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(errorOf([&] {
              BooleanAnd(vector({1, 0}), vector({1}));
            }),
            assertionReport("IntegerMatchingSizes(a,b)",
                            "and of arrays require arguments of matching size"));
  // Both operands hold two elements, but one is a vector and the other a 1 by 2 matrix: matching
  // compares the shape, not the element count.
  EXPECT_EQ(errorOf([&] {
              BooleanOr(vector({1, 0}), matrix(1, 2, {1, 1}));
            }),
            assertionReport("IntegerMatchingSizes(a,b)",
                            "or of arrays require arguments of matching size"));
}

TEST_F(IntegerArraysTest, ViewsFillsAndAccess) {
  // The first argument is the number of dimensions, the extents follow.
  IntegerArray cube = IntegerArrayNew(3, 2, 3, 1);
  for (int k = 0; k < 6; ++k) cube.data[k] = k;
  IntegerArray m = IntegerMatrix(cube);
  EXPECT_EQ(dimsOf(m), (std::vector<int>{2, 3}));
  // The matrix is a view on the cube's elements, not a copy, so writing through either one changes
  // both.
  EXPECT_EQ(m.data, cube.data);
  // Indices count from 1: row 2, column 3 lies at (2 - 1) * 3 + (3 - 1) = 5, and the loop above
  // stored each position's own number there.
  EXPECT_EQ(IntegerGet(m, 2, 3), 5);
  // One leading dimension of extent 2 is put before the vector's own, which repeats the vector as
  // two rows.
  IntegerArray filled = IntegerFillArray(vector({1, 2, 3}), 1, 2);
  EXPECT_EQ(dimsOf(filled), (std::vector<int>{2, 3}));
  EXPECT_EQ(elementsOf(filled), (std::vector<int>{1, 2, 3, 1, 2, 3}));
  // An array without dimensions still holds one element.
  IntegerArray scalar = IntegerArrayNew(0);
  IntegerSet(7, scalar);
  EXPECT_EQ(IntegerGet(scalar), 7);
  EXPECT_EQ(IntegerScalar(IntegerPromoteScalar(4, 3)), 4);
  EXPECT_EQ(elementsOf(IntegerSizeVector(cube)), (std::vector<int>{2, 3, 1}));
  // The upper triangle is mirrored downwards: the 3 at (2,1) is replaced by the 2 from (1,2).
  EXPECT_EQ(elementsOf(IntegerSymmetric(matrix(2, 2, {1, 2, 3, 4}))),
            (std::vector<int>{1, 2, 2, 4}));
  EXPECT_EQ(elementsOf(IntegerTranspose(matrix(2, 3, {1, 2, 3, 4, 5, 6}))),
            (std::vector<int>{1, 4, 2, 5, 3, 6}));
}

// The shared operations fail with the Integer family's condition texts.
TEST_F(IntegerArraysTest, FailuresNameTheIntegerFamily) {
  // The call is a plain function pointer, so the lambdas cannot capture and each one builds its
  // arrays itself, inside errorOf.
  struct Case {
    void (*call)();
    const char* condition;
    const char* message;
  };
  // The matrix case has a third extent of 2, hence 12 elements against the 6 of a 2 by 3 result.
  // The last case asks for row 3 of an array with 2 rows.
  const Case cases[] = {
      {[] { IntegerMatrix(IntegerArrayNew(3, 2, 3, 2)); },
       "IntegerNrElements(a)==IntegerNrElements(res)", "matrix requires size(x,i)=1 for i>2"},
      {[] { IntegerScalar(IntegerArrayNew(1, 2)); }, "IntegerNrElements(a)==1",
       "scalar requires exactly one element"},
      {[] { IntegerAssign(IntegerArrayNew(1, 2), IntegerArrayNew(1, 3)); },
       "IntegerMatchingSizes(a,b)", "Array dimensions did not match"},
      {[] { IntegerArrayOfArrays(2, IntegerArrayNew(1, 2), IntegerArrayNew(1, 3)); },
       "IntegerMatchingSizes(first,next)", "Arrays in array must be of equal sizes"},
      {[] { IntegerAdd(IntegerArrayNew(1, 2), IntegerArrayNew(1, 3)); },
       "IntegerMatchingSizes(a,b)", "Add of arrays require arguments of matching size"},
      {[] { IntegerScaleInto(IntegerArrayNew(1, 3), IntegerArrayNew(1, 2), 2); },
       "IntegerMatchingSizes(res,a)", "Array times scalar require result of matching size"},
      {[] { IntegerPower(IntegerIdentity(2), -1); }, "n>=0",
       "Matrices can only be raised to positive integer"},
      {[] { IntegerGet(IntegerArrayNew(2, 2, 3), 3, 1); }, "(j>=1)&&(j<=dim)",
       "Index out of bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(errorOf(c.call), assertionReport(c.condition, c.message));
  }
}

TEST_F(IntegerArraysTest, ArithmeticReductionsAndAlgebra) {
  // Both vectors are read again further down, as in the scalar product 10 + 40 + 90 = 140, so the
  // operations must leave their operands unchanged.
  IntegerArray a = vector({1, 2, 3}), b = vector({10, 20, 30});
  EXPECT_EQ(elementsOf(IntegerAdd(a, b)), (std::vector<int>{11, 22, 33}));
  EXPECT_EQ(elementsOf(IntegerSubtract(a, b)), (std::vector<int>{-9, -18, -27}));
  EXPECT_EQ(elementsOf(IntegerScale(a, -2)), (std::vector<int>{-2, -4, -6}));
  EXPECT_EQ(elementsOf(IntegerNegate(a)), (std::vector<int>{-1, -2, -3}));
  EXPECT_EQ(IntegerMax(vector({3, 7, 7, 2})), 7);
  EXPECT_EQ(IntegerMin(vector({3, 7, 7, 2})), 2);
  // Reductions of an empty array give the neutral element: 0 for the sum, 1 for the product.
  EXPECT_EQ(IntegerSum(IntegerArrayNew(1, 0)), 0);
  EXPECT_EQ(IntegerProduct(IntegerArrayNew(1, 0)), 1);
  EXPECT_EQ(IntegerAbsSum(vector({-4, 5})), 9);
  EXPECT_EQ(IntegerScalarProduct(a, b), 140);
  EXPECT_EQ(elementsOf(IntegerCross(vector({1, 0, 0}), vector({0, 1, 0}))),
            (std::vector<int>{0, 0, 1}));
  // The skew matrix times x equals the cross product of a and x, so its first row is 0, -a3, a2.
  EXPECT_EQ(elementsOf(IntegerSkew(a)), (std::vector<int>{0, -3, 2, 3, 0, -1, -2, 1, 0}));
  IntegerArray m = matrix(2, 2, {1, 1, 1, 0});  // Fibonacci matrix: m^n = {F(n+1), F(n); ...}
  EXPECT_EQ(elementsOf(IntegerPower(m, 0)), (std::vector<int>{1, 0, 0, 1}));
  // Power 1 hands back the argument's own data, so a write to that result would also change m.
  EXPECT_EQ(IntegerPower(m, 1).data, m.data);
  // With F(6) = 8, F(5) = 5 and F(4) = 3, the fifth power is {8, 5, 5, 3}.
  EXPECT_EQ(elementsOf(IntegerPower(m, 5)), (std::vector<int>{8, 5, 5, 3}));
  EXPECT_EQ(elementsOf(IntegerPower(m, 10)), (std::vector<int>{89, 55, 55, 34}));
  EXPECT_EQ(elementsOf(IntegerMatrixTimesVector(matrix(2, 3, {1, 2, 3, 4, 5, 6}), a)),
            (std::vector<int>{14, 32}));
  EXPECT_EQ(elementsOf(IntegerVectorTimesMatrix(vector({1, 1}), matrix(2, 3, {1, 2, 3, 4, 5, 6}))),
            (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(elementsOf(IntegerOuterProduct(vector({1, 2}), vector({3, 4}))),
            (std::vector<int>{3, 4, 6, 8}));
}

// Overflow is not reported, but the result is the exact one modulo 2^32 (and the
// sanitizer build sees no signed overflow).
TEST_F(IntegerArraysTest, OverflowWrapsModulo2To32) {
  IntegerArray big = vector({INT_MAX, 1});
  EXPECT_EQ(IntegerSum(big), INT_MIN);
  // 65536 * 65536 is 2^32, which wraps to 0, and the factor 3 keeps it there.
  EXPECT_EQ(IntegerProduct(vector({65536, 65536, 3})), 0);
  // 2 * (2^31 - 1) is 2^32 - 2, which reads as -2 in a signed int.
  EXPECT_EQ(IntegerProduct(vector({INT_MAX, 2})), -2);
  EXPECT_EQ(elementsOf(IntegerNegate(vector({INT_MIN}))), (std::vector<int>{INT_MIN}));
  // The magnitude of INT_MIN is 2^31 and wraps back to INT_MIN, so a sum of absolute values can
  // come out negative.
  EXPECT_EQ(IntegerAbsSum(vector({INT_MIN})), INT_MIN);
  EXPECT_EQ(elementsOf(IntegerAdd(big, big)), (std::vector<int>{-2, 2}));
  EXPECT_EQ(IntegerScalarProduct(vector({1 << 16}), vector({1 << 16})), 0);
  // The distance from first to last is 2^32 - 1 and does not fit an int. Divided by the stride's
  // 2^31 it gives 1, so there are two elements: INT_MAX and INT_MAX + INT_MIN = -1.
  EXPECT_EQ(elementsOf(IntegerRange(INT_MAX, INT_MIN, INT_MIN)), (std::vector<int>{INT_MAX, -1}));
}

TEST_F(IntegerArraysTest, PrintListsDimsThenZeroBasedElements) {
  IntegerPrint(vector({4, 5}));
  // The first number in the brackets is the zero-based position, unlike the indices of IntegerGet,
  // which start at 1.
  EXPECT_EQ(runtime_test::captured, "Dims:  1\n  2\n  [0, 1] = 4\n  [1, 1] = 5\n");
}

}  // namespace
