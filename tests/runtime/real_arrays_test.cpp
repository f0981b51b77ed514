// The Real array family: constructors, views, the Modelica array functions, arithmetic,
// reductions, matrix algebra and the conversions to and from Integer arrays.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/integer_arrays.h"
#include "runtime/real_arrays.h"
#include "runtime/string_arrays.h"
#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

// Small arrays built by the helpers are compared as plain std::vector values, so a failed
// expectation prints all dims or elements at once. Calls meant to fail run inside errorOf, and
// their text must equal assertionReport(condition, message). The condition string is therefore
// part of the expectation: renaming a variable inside a runtime check breaks these tests.
class RealArraysTest : public RuntimeTest {
 protected:
  // Copies the sizes out through the pointer and count; with ndims 0 the range is empty.
  static std::vector<int> dimsOf(RealArray a) { return std::vector<int>(a.dims, a.dims + a.ndims); }
  static std::vector<double> elementsOf(RealArray a) {
    return std::vector<double>(a.data, a.data + RealNrElements(a));
  }
  // A row-major matrix from its rows.
  static RealArray matrix(int n, int m, std::vector<double> values) {
    RealArray a = RealArrayNewMatrix(n, m);
    // The index into values is unchecked, so the caller must pass at least n * m of them. Counted
    // from 0, element [i, j] lands at i * m + j: the 6 of a 2 x 3 matrix {1, ..., 6} is at 1 * 3 +
    // 2 = 5.
    for (int k = 0; k < n * m; ++k) a.data[k] = values[k];
    return a;
  }
  // An empty list gives a vector of size 0, which the reductions below use for their neutral
  // results.
  static RealArray vector(std::vector<double> values) {
    RealArray a = RealArrayNewVector(static_cast<int>(values.size()));
    for (size_t k = 0; k < values.size(); ++k) a.data[k] = values[k];
    return a;
  }
};

TEST_F(RealArraysTest, ConstructorsTakeDimsFirstAndElementsSecond) {
  // The first argument is the number of dimensions and the sizes follow, so this is a 3 x 4 matrix
  // and not a 2 x 3 x 4 array.
  RealArray a = RealArrayNew(2, 3, 4);
  EXPECT_EQ(dimsOf(a), (std::vector<int>{3, 4}));
  // These are absolute fill levels of the work buffers, so this array must be the first allocation
  // of the test: 2 sizes and 3 * 4 = 12 elements.
  EXPECT_EQ(currentMark.place.Sizebuffer, 2);
  EXPECT_EQ(currentMark.place.Realbuffer, 12);
  // The value comes first and the indices count from 1: (3, 4) is (3 - 1) * 4 + (4 - 1) = 11 in
  // storage.
  RealSet(2.5, a, 3, 4);
  EXPECT_EQ(a.data[11], 2.5);
  EXPECT_EQ(RealGet(a, 3, 4), 2.5);
  EXPECT_EQ(RealSize(a, 2), 4);

  // With no dimensions there is still one element, read and written without indices.
  RealArray scalar = RealArrayNew(0);
  RealSet(7.0, scalar);
  EXPECT_EQ(RealGet(scalar), 7.0);
  EXPECT_EQ(RealScalar(scalar), 7.0);

  double storage[6] = {1, 2, 3, 4, 5, 6};
  // Wrapping keeps the caller's pointer, so storage must outlive the array. Index (2, 1) is
  // storage[3] = 4, while RealCopy below must get elements of its own.
  RealArray wrapped = RealArrayWrap(storage, 2, 2, 3);
  EXPECT_EQ(wrapped.data, storage);
  EXPECT_EQ(RealGet(wrapped, 2, 1), 4.0);
  RealArray copy = RealCopy(wrapped);
  EXPECT_NE(copy.data, storage);
  EXPECT_EQ(elementsOf(copy), elementsOf(wrapped));

  IntegerArray size = RealSizeVector(wrapped);
  EXPECT_EQ(std::vector<int>(size.data, size.data + 2), (std::vector<int>{2, 3}));
  EXPECT_EQ(elementsOf(RealVectorOf(3, 1, 2.5, -1)), (std::vector<double>{1, 2.5, -1}));
  // Stacking adds a leading dimension: two vectors of 2 become the rows of a 2 x 2 matrix.
  RealArray ofArrays = RealArrayOfArrays(2, vector({1, 2}), vector({3, 4}));
  EXPECT_EQ(dimsOf(ofArrays), (std::vector<int>{2, 2}));
  EXPECT_EQ(elementsOf(ofArrays), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(RealArraysTest, AccessAndShapeFailures) {
  RealArray a = RealArrayNew(2, 3, 4);
  struct Case {
    // Lambdas without captures convert to plain function pointers, so the shared array has to
    // reach them as an argument.
    void (*call)(RealArray);
    const char* condition;
    const char* message;
  };
  // Each call breaks one rule for the 3 x 4 array. RealAssign gets a 4 x 3 array with the same 12
  // elements, which shows that sizes are compared dimension by dimension. RealMatrix gets 2 x 2 x
  // 2: the 2 x 2 result would hold 4 of the 8 elements. RealArrayNew(1, 3, 4) announces one size
  // and passes two.
  const Case cases[] = {
      {[](RealArray x) { RealGet(x, 4, 1); }, "(j>=1)&&(j<=dim)", "Index out of bounds"},
      {[](RealArray x) { RealSet(1.0, x, 1, 0); }, "(j>=1)&&(j<=dim)", "Index out of bounds"},
      {[](RealArray x) { RealGet(x, 1); }, "count==ndims",
       "Wrong number of sizes or indices for array"},
      {[](RealArray x) { RealSize(x, 3); }, "(i>=1)&&(i<=a.ndims)",
       "Size must be between 1 and ndims of array"},
      {[](RealArray x) { RealScalar(x); }, "RealNrElements(a)==1",
       "scalar requires exactly one element"},
      {[](RealArray x) { RealAssign(x, RealArrayNew(2, 4, 3)); }, "RealMatchingSizes(a,b)",
       "Array dimensions did not match"},
      {[](RealArray x) { RealArrayOfArrays(2, x, RealArrayNew(2, 4, 3)); },
       "RealMatchingSizes(first,next)", "Arrays in array must be of equal sizes"},
      {[](RealArray x) { RealPromote(x, 1); }, "n>=a.ndims",
       "Promote cannot decrease number of dimensions"},
      {[](RealArray x) { RealMatrix(RealArrayNew(3, 2, 2, 2)); (void)x; },
       "RealNrElements(a)==RealNrElements(res)", "matrix requires size(x,i)=1 for i>2"},
      {[](RealArray x) { RealDiagonal(x); }, "a.ndims==1", "diagonal requires vector input"},
      {[](RealArray) { RealArrayNew(1, 3, 4); }, "count==ndims",
       "Wrong number of sizes or indices for array"},
  };
  // The same array serves every case, so its sizes must survive the failures before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(errorOf([&] { c.call(a); }), assertionReport(c.condition, c.message));
  }
  // A negative or overflowing shape fails as the element buffer's exhaustion.
  const std::string reals = assertionReport(workBufferTexts[workRealBuffer].condition,
                                            workBufferTexts[workRealBuffer].message);
  EXPECT_EQ(errorOf([] { RealArrayNew(2, -2, 3); }), reals);
  // The product is 2^90, which would wrap to 0 in 32 or 64 bits and look like an empty array; the
  // overflow has to be noticed before the buffer is asked for room.
  EXPECT_EQ(errorOf([] { RealArrayNew(3, 1 << 30, 1 << 30, 1 << 30); }), reals);
}

TEST_F(RealArraysTest, ViewsShareTheirArgumentsElements) {
  RealArray a = matrix(2, 2, {1, 2, 3, 4});
  // Promotion appends trailing sizes of 1, which changes neither the element count nor the order,
  // so the elements can be shared.
  RealArray promoted = RealPromote(a, 4);
  EXPECT_EQ(dimsOf(promoted), (std::vector<int>{2, 2, 1, 1}));
  EXPECT_EQ(promoted.data, a.data);
  RealArray v = RealVector(a);
  EXPECT_EQ(dimsOf(v), (std::vector<int>{4}));
  EXPECT_EQ(v.data, a.data);
  RealArray m = RealMatrix(RealArrayNew(3, 2, 2, 1));
  EXPECT_EQ(dimsOf(m), (std::vector<int>{2, 2}));
  // A vector becomes a column, 3 x 1, not a row.
  EXPECT_EQ(dimsOf(RealMatrix(vector({1, 2, 3}))), (std::vector<int>{3, 1}));
  // The first power is the argument itself and not a copy: writing through it changes a. Code that
  // needs an independent result must copy.
  RealArray power1 = RealPower(a, 1);
  power1.data[0] = 9.0;
  EXPECT_EQ(a.data[0], 9.0);
  RealArray p = RealPromoteScalar(5.0, 2);
  EXPECT_EQ(dimsOf(p), (std::vector<int>{1, 1}));
  EXPECT_EQ(p.data[0], 5.0);
}

TEST_F(RealArraysTest, RangesAndLinspace) {
  // The end point must be counted despite rounding. Adding 0.1 ten times to 1 gives slightly more
  // than 2 in double arithmetic, so a loop that accumulates the stride would stop at 10 elements.
  EXPECT_EQ(RealNrElements(RealRange(1, 2, 0.1)), 11);
  // A stride pointing away from the end gives an empty range, not an error.
  EXPECT_EQ(RealNrElements(RealRange(1, 3, -1)), 0);
  EXPECT_EQ(elementsOf(RealRange(3, 1, -1)), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(elementsOf(RealRange(0, 1, 0.25)), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  // The end is a bound, not necessarily a member: after 2.5 the next value, 3.5, lies beyond 3.
  EXPECT_EQ(elementsOf(RealRange(1.5, 3, 1)), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(elementsOf(RealLinspace(0, 1, 3)), (std::vector<double>{0, 0.5, 1}));
  // The last point is x2 exactly, whatever the step's rounding.
  EXPECT_EQ(RealLinspace(0.1, 0.7, 7).data[6], 0.7);

  const std::string stride = assertionReport("stride!=0", "range requires non-zero stride");
  EXPECT_EQ(errorOf([] { RealRange(1, 2, 0); }), stride);
  // NaN compares unequal to 0, so a literal stride != 0 would let it pass; it must still end in
  // the same report as zero.
  EXPECT_EQ(errorOf([] { RealRange(1, 2, std::nan("")); }), stride);
  EXPECT_EQ(errorOf([] { RealLinspace(0, 1, 1); }),
            assertionReport("n>=2", "Linspace number of point>=2"));
  // About 1e300 elements do not fit an int, so the count must be judged before any conversion; it
  // is reported as exhaustion of the element buffer.
  EXPECT_EQ(errorOf([] { RealRange(0, 1e300, 1); }),
            assertionReport(workBufferTexts[workRealBuffer].condition,
                            workBufferTexts[workRealBuffer].message));
}

TEST_F(RealArraysTest, FillIdentityDiagonalAndRearrangement) {
  EXPECT_EQ(elementsOf(RealFill(2.0, 2, 2, 2)), (std::vector<double>{2, 2, 2, 2}));
  // The new sizes go in front of the argument's own: one extra dimension of 2 before 3 gives 2 x
  // 3, the vector repeated as rows.
  RealArray filled = RealFillArray(vector({1, 2, 3}), 1, 2);
  EXPECT_EQ(dimsOf(filled), (std::vector<int>{2, 3}));
  EXPECT_EQ(elementsOf(filled), (std::vector<double>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(elementsOf(RealIdentity(2)), (std::vector<double>{1, 0, 0, 1}));
  EXPECT_EQ(elementsOf(RealDiagonal(vector({1, 2}))), (std::vector<double>{1, 0, 0, 2}));
  // The upper triangle wins: the 3 at (2, 1) is replaced by the 2 from (1, 2).
  EXPECT_EQ(elementsOf(RealSymmetric(matrix(2, 2, {1, 2, 3, 4}))),
            (std::vector<double>{1, 2, 2, 4}));
  RealArray t = RealTranspose(matrix(2, 3, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(dimsOf(t), (std::vector<int>{3, 2}));
  EXPECT_EQ(elementsOf(t), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  // Three dimensions: the trailing index stays with its element.
  double cube[8] = {0, 1, 2, 3, 4, 5, 6, 7};   // [i][j][l] = 4i + 2j + l
  // Only the first two indices swap. Position 2 of the result is [0][1][0], taken from
  // cube[1][0][0] = 4, and its neighbour 5 follows it.
  EXPECT_EQ(elementsOf(RealTranspose(RealArrayWrap(cube, 3, 2, 2, 2))),
            (std::vector<double>{0, 1, 4, 5, 2, 3, 6, 7}));
  EXPECT_EQ(elementsOf(RealOuterProduct(vector({1, 2}), vector({3, 4, 5}))),
            (std::vector<double>{3, 4, 5, 6, 8, 10}));
}

TEST_F(RealArraysTest, CatJoinsAlongItsDimension) {
  RealArray a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
  // The arguments are the dimension to join along, the number of arrays and then the arrays. Along
  // dimension 1 the elements simply follow one another.
  RealArray rows = RealCat(1, 2, a, matrix(1, 3, {7, 8, 9}));
  EXPECT_EQ(dimsOf(rows), (std::vector<int>{3, 3}));
  EXPECT_EQ(elementsOf(rows), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Along dimension 2 the storage interleaves: each result row takes 3 elements from a and then 1
  // from the column.
  RealArray columns = RealCat(2, 2, a, matrix(2, 1, {0, -1}));
  EXPECT_EQ(dimsOf(columns), (std::vector<int>{2, 4}));
  EXPECT_EQ(elementsOf(columns), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, -1}));

  // Sizes other than the joined one must agree; here the second is 2 against 3.
  EXPECT_EQ(errorOf([&] { RealCat(1, 2, a, matrix(1, 2, {7, 8})); }),
            assertionReport("first.dims[j]==a.dims[j]", "Sizes must match for cat"));
  // A vector of 3 is not taken as a 1 x 3 row, although its length would fit.
  EXPECT_EQ(errorOf([&] { RealCat(1, 2, a, vector({7, 8, 9})); }),
            assertionReport("a.ndims==first.ndims", "Number of dimensions must match for cat"));
  // The dimension is checked even when there is only one array to join.
  EXPECT_EQ(errorOf([&] { RealCat(3, 1, a); }),
            assertionReport("(k>=1)&&(k<=first.ndims)", "Dimension out of range for cat"));
}

TEST_F(RealArraysTest, ElementwiseArithmeticAndItsTests) {
  RealArray a = vector({1, 2, 3}), b = vector({10, 20, 30});
  EXPECT_EQ(elementsOf(RealAdd(a, b)), (std::vector<double>{11, 22, 33}));
  EXPECT_EQ(elementsOf(RealSubtract(a, b)), (std::vector<double>{-9, -18, -27}));
  EXPECT_EQ(elementsOf(RealScale(2, a)), (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(elementsOf(RealScaleDiv(a, 4)), (std::vector<double>{0.25, 0.5, 0.75}));
  EXPECT_EQ(elementsOf(RealNegate(a)), (std::vector<double>{-1, -2, -3}));
  RealArray res = RealArrayNewVector(3);
  // The Into forms write to the given result and return that same array, so calls can be nested
  // without a further allocation.
  EXPECT_EQ(RealAddInto(res, a, b).data, res.data);
  EXPECT_EQ(RealAssignScalar(res, 4.0).data[2], 4.0);

  RealArray two = vector({1, 2});
  struct Case {
    void (*call)(RealArray, RealArray);
    const char* condition;
    const char* message;
  };
  // In the Into cases both operands are the same x, so they match each other and only the result
  // of size 2 can fail. A NaN divisor is refused with the same report as 0.
  const Case cases[] = {
      {[](RealArray x, RealArray y) { RealAdd(x, y); }, "RealMatchingSizes(a,b)",
       "Add of arrays require arguments of matching size"},
      {[](RealArray x, RealArray y) { RealAddInto(y, x, x); }, "RealMatchingSizes(res,a)",
       "Add of arrays require result of matching size"},
      {[](RealArray x, RealArray y) { RealSubtract(x, y); }, "RealMatchingSizes(a,b)",
       "Subtract of arrays require arguments of matching size"},
      {[](RealArray x, RealArray y) { RealSubtractInto(y, x, x); }, "RealMatchingSizes(res,a)",
       "Subtract of arrays require result of matching size"},
      {[](RealArray x, RealArray y) { RealScaleInto(y, 2, x); }, "RealMatchingSizes(res,a)",
       "Array times scalar require result of matching size"},
      {[](RealArray x, RealArray y) { RealNegateInto(y, x); }, "RealMatchingSizes(res,a)",
       "Negating a matrix require result of matching size"},
      {[](RealArray x, RealArray) { RealScaleDiv(x, 0); }, "t!=0",
       "Division by zero in function RealScaleDiv"},
      {[](RealArray x, RealArray) { RealScaleDiv(x, std::nan("")); }, "t!=0",
       "Division by zero in function RealScaleDiv"},
      {[](RealArray x, RealArray y) { RealDiff(x, y); }, "max_elem==RealNrElements(b)", "Diff"},
  };
  for (const Case& c : cases) {
    // Several cases share one condition, so the message is what identifies a failing case.
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorOf([&] { c.call(a, two); }), assertionReport(c.condition, c.message));
  }
}

TEST_F(RealArraysTest, ReductionsVisitElementsInStorageOrder) {
  const double nan = std::nan("");
  EXPECT_EQ(RealSum(vector({1, 2, 3.5})), 6.5);
  EXPECT_EQ(RealAbsSum(vector({1, -2, 3})), 6.0);
  EXPECT_EQ(RealProduct(vector({2, -3})), -6.0);
  EXPECT_EQ(RealSum(vector({})), 0.0);
  EXPECT_EQ(RealProduct(vector({})), 1.0);
  // Comparisons with NaN are false, so a NaN after the first element is passed over, whereas the
  // leading NaN in the next line stays as the result. The outcome thus depends on the order of the
  // elements.
  EXPECT_EQ(RealMax(vector({1, nan, 2})), 2.0);
  EXPECT_TRUE(std::isnan(RealMin(vector({nan, 1}))));
  EXPECT_EQ(RealMin(vector({3, -1, 2})), -1.0);
  // Empty input gives the neutral value of the reduction: minus infinity for the maximum, plus
  // infinity for the minimum.
  EXPECT_EQ(RealMax(vector({})), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(RealMin(vector({})), std::numeric_limits<double>::infinity());
  EXPECT_EQ(RealDiff(vector({0, 2}), vector({1, 2})), 1.0);
}

TEST_F(RealArraysTest, MatrixProductsCrossSkewAndPowers) {
  RealArray a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
  RealArray b = matrix(3, 2, {7, 8, 9, 10, 11, 12});
  RealArray ab = RealMatrixMultiply(a, b);
  EXPECT_EQ(dimsOf(ab), (std::vector<int>{2, 2}));
  // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58. Sizes 2 x 3 and 3 x 2 make swapped operands
  // visible, as they would give a 3 x 3 result.
  EXPECT_EQ(elementsOf(ab), (std::vector<double>{58, 64, 139, 154}));
  EXPECT_EQ(elementsOf(RealMatrixTimesVector(a, vector({1, 0, -1}))),
            (std::vector<double>{-2, -2}));
  EXPECT_EQ(elementsOf(RealVectorTimesMatrix(vector({1, -1}), a)),
            (std::vector<double>{-3, -3, -3}));
  EXPECT_EQ(RealScalarProduct(vector({1, 2, 3}), vector({4, 5, 6})), 32.0);
  EXPECT_EQ(elementsOf(RealCross(vector({1, 0, 0}), vector({0, 1, 0}))),
            (std::vector<double>{0, 0, 1}));
  // The skew matrix S of x satisfies S * y = cross(x, y); the signs follow from that.
  EXPECT_EQ(elementsOf(RealSkew(vector({1, 2, 3}))),
            (std::vector<double>{0, -3, 2, 3, 0, -1, -2, 1, 0}));

  // Fibonacci matrix: {{1, 1}, {1, 0}}^n = {{F(n+1), F(n)}, {F(n), F(n-1)}}.
  RealArray fib = matrix(2, 2, {1, 1, 1, 0});
  EXPECT_EQ(elementsOf(RealPower(fib, 0)), (std::vector<double>{1, 0, 0, 1}));
  // F(8) = 21, F(7) = 13, F(6) = 8. The exponents 7 = 4 + 2 + 1 and 10 = 8 + 2 have set and clear
  // binary digits, which matters if the power is formed by repeated squaring.
  EXPECT_EQ(elementsOf(RealPower(fib, 7)), (std::vector<double>{21, 13, 13, 8}));
  EXPECT_EQ(elementsOf(RealPower(fib, 10)), (std::vector<double>{89, 55, 55, 34}));

  struct Case {
    void (*call)();
    const char* condition;
    const char* message;
  };
  // The elements are never filled in, since each case must fail on its shape alone.
  // RealArrayNew(1, 2) is a vector of 2, not a 1 x 2 matrix.
  const Case cases[] = {
      {[] { RealMatrixMultiply(RealArrayNew(1, 2), RealArrayNew(2, 2, 2)); }, "a.ndims==2",
       "Matrix multiply requires that first operand is a matrix"},
      {[] { RealMatrixMultiply(RealArrayNew(2, 2, 3), RealArrayNew(2, 2, 2)); },
       "a.dims[1]==b.dims[0]", "Matrix multiply requires that inner dimensions of operands match"},
      {[] {
         // The operands are both 2 x 2 and fit each other; only the 3 rows of the result are
         // wrong.
         RealMatrixMultiplyInto(RealArrayNew(2, 3, 2), RealArrayNew(2, 2, 2),
                                RealArrayNew(2, 2, 2));
       },
       "res.dims[0]==a.dims[0]",
       "Matrix multiply requires that first dimension of result and first argument match"},
      {[] { RealMatrixTimesVector(RealArrayNew(2, 2, 3), RealArrayNew(1, 2)); },
       "a.dims[1]==b.dims[0]", "Matrix times vector: requires size(M,2)==size(v,1)"},
      {[] { RealVectorTimesMatrix(RealArrayNew(1, 3), RealArrayNew(2, 2, 3)); },
       "a.dims[0]==b.dims[0]", "Vector times matrix: requires size(v,1)=size(M,1)"},
      {[] { RealScalarProduct(RealArrayNew(1, 3), RealArrayNew(1, 2)); }, "a.dims[0]==b.dims[0]",
       "Scalar product requires vectors of matching size"},
      {[] { RealCross(RealArrayNew(1, 3), RealArrayNew(1, 2)); }, "y.dims[0]==3",
       "cross requires 3-vector input for second argument"},
      {[] { RealSkew(RealArrayNew(2, 3, 1)); }, "x.ndims==1", "skew requires vector input"},
      {[] { RealPower(RealArrayNew(2, 2, 2), -1); }, "n>=0",
       "Matrices can only be raised to positive integer"},
      {[] { RealPower(RealArrayNew(2, 2, 3), 2); }, "a.dims[0]==a.dims[1]",
       "Matrix raised to a positive integer requires a square matrix as first operand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorOf([&] { c.call(); }), assertionReport(c.condition, c.message));
  }
}

TEST_F(RealArraysTest, ConversionsBetweenFamilies) {
  RealArray a = vector({-1.5, 2.7, 3.0});
  IntegerArray floored = IntegerFromReal(a);
  // The pointers are compared, not the sizes: the converted array shares the size vector of its
  // source.
  EXPECT_EQ(floored.dims, a.dims);
  // This conversion rounds down, -1.5 to -2, while IntegerArrayFromRealData below cuts towards
  // zero, -1.5 to -1. The two are not interchangeable for negative values.
  EXPECT_EQ(std::vector<int>(floored.data, floored.data + 3), (std::vector<int>{-2, 2, 3}));
  const double data[] = {-1.5, 2.7};
  IntegerArray truncated = IntegerArrayFromRealData(data, 1, 2);
  EXPECT_EQ(std::vector<int>(truncated.data, truncated.data + 2), (std::vector<int>{-1, 2}));
  RealArray back = RealFromInteger(truncated);
  EXPECT_EQ(back.dims, truncated.dims);
  EXPECT_EQ(elementsOf(back), (std::vector<double>{-1, 2}));
  // 3e9 exceeds the largest 32-bit integer, 2147483647, and must fail instead of wrapping.
  EXPECT_EQ(errorOf([] { IntegerFromReal(RealVectorOf(1, 3e9)); }),
            assertionReport("(x>=-2147483648.0)&&(x<2147483648.0)",
                            "Integer conversion out of range"));

  int ints[4] = {1, 2, 3, 4};
  IntegerArray wrappedInts = IntegerArrayWrap(ints, 2, 2, 2);
  EXPECT_EQ(IntegerGet(wrappedInts, 2, 1), 3);
  // Index (1, 2) is ints[1], and the write has to show in the caller's own array.
  IntegerSet(9, wrappedInts, 1, 2);
  EXPECT_EQ(ints[1], 9);
  const char* names[] = {"water", "steam"};
  StringArray wrappedNames = StringArrayWrap(names, 1, 2);
  // On const char* this compares addresses, so the wrapped array must hand back the caller's
  // pointer and not a copy of the text.
  EXPECT_EQ(StringGet(wrappedNames, 2), names[1]);
  EXPECT_EQ(StringSize(wrappedNames, 1), 2);
}

TEST_F(RealArraysTest, PrintListsDimsAndElements) {
  RealPrint(matrix(2, 1, {1.5, -2}));
  // The number of dimensions comes first, then one size per line. The printed indices count from
  // 0, unlike those of RealGet and RealSet.
  EXPECT_EQ(runtime_test::captured, "Dims:  2\n  2\n  1\n  [0, 1] = 1.5\n  [1, 1] = -2\n");
}

}  // namespace
