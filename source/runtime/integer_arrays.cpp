// The Integer (and Boolean) array family: the shared array operations under their Integer
// names, the exact integer range and the Boolean operations.
#include "runtime/integer_arrays.h"

#include <cstdint>

#include "common/model_error.h"
#include "runtime/array_operations.h"
#include "runtime/work_memory.h"

namespace {

// Takes only the sizes from a; its elements are not copied, so each caller must fill the result
// itself.
IntegerArray newLike(IntegerArray a) { return ArrayNewDims<int>(a.ndims, a.dims); }

// Quotient rounded toward minus infinity (C++ division truncates toward zero).
int64_t floorDivide(int64_t numerator, int64_t denominator) {
  // The denominator must not be zero; IntegerRange checks its stride before calling.
  const int64_t quotient = numerator / denominator;
  // Truncation differs from the floor only when a remainder is left and the signs differ. For -7
  // and 2 the quotient is -3 with remainder -1, so the result is -4; for -6 and 2 nothing is left
  // and -3 stands.
  return (numerator % denominator != 0 && ((numerator < 0) != (denominator < 0))) ? quotient - 1
                                                                                  : quotient;
}

}  // namespace

// --- Construction, views and copies -----------------------------------------------------------

IntegerArray IntegerArrayNewLike(IntegerArray a) { return newLike(a); }

IntegerArray IntegerArrayNewMatrix(int n, int m) {
  const int dims[] = {n, m};
  return IntegerArrayNewDims(2, dims);
}

// The address of n serves as a size list of one entry.
IntegerArray IntegerArrayNewVector(int n) { return IntegerArrayNewDims(1, &n); }

IntegerArray IntegerArrayDimsOnly(int ndims, const int* dims) {
  return ArrayDimsOnly<int>(ndims, dims);
}

IntegerArray IntegerCopy(IntegerArray a) { return ArrayCopy(a); }
IntegerArray IntegerVectorOfValues(int n, const int* values) {
  return ArrayVectorOfValues(n, values);
}
IntegerArray IntegerArrayOfArrayList(int n, const IntegerArray* arrays) {
  return ArrayOfArrayList(n, arrays);
}
IntegerArray IntegerPromoteScalar(int x, int n) { return ArrayPromoteScalar(x, n); }
IntegerArray IntegerPromote(IntegerArray a, int n) { return ArrayPromote(a, n); }
IntegerArray IntegerFillDims(int x, int ndims, const int* dims) {
  return ArrayFillDims(x, ndims, dims);
}
IntegerArray IntegerFillArrayDims(IntegerArray a, int ndims, const int* dims) {
  return ArrayFillArrayDims(a, ndims, dims);
}
IntegerArray IntegerIdentity(int n) { return ArrayIdentity<int>(n); }
IntegerArray IntegerDiagonal(IntegerArray v) { return ArrayDiagonal(v); }

// Counts the elements first, then computes each from its index. For 1, 10, 3 the count is floor(9
// / 3) + 1 = 4, giving 1, 4, 7, 10; for 10, 1, -4 it is floor(-9 / -4) + 1 = 3, giving 10, 6, 2.
IntegerArray IntegerRange(int first, int last, int stride) {
  // Must come before the count, which divides by stride.
  modelAssert(stride != 0, "stride!=0", "range requires non-zero stride");
  // Widened before subtracting, because the distance between two ints can exceed the int range.
  // The floor matters for empty ranges: 1 to 0 with stride 2 gives floor(-1 / 2) + 1 = 0, where
  // truncation would give one element.
  int64_t n = floorDivide(static_cast<int64_t>(last) - first, stride) + 1;
  // A range that runs against its stride is empty rather than an error: 5 to 1 with stride 1 gives
  // -4 + 1 = -3, hence 0.
  if (n < 0) n = 0;
  // A count beyond the int range fails in the allocation with Integerbuffer's message.
  IntegerArray res = ArrayDimsOnly<int>(1, nullptr);
  res.data = IntegerAlloc(n);
  // The record was made without a size list, so its one dimension is filled in here. Narrowing n
  // comes after the allocation, which has to accept the 64-bit count first.
  res.dims[0] = static_cast<int>(n);
  // The 64-bit index keeps i * stride from overflowing int. Each value lies between first and
  // last, so the cast back loses nothing.
  for (int64_t i = 0; i < n; ++i) res.data[i] = static_cast<int>(first + i * stride);
  return res;
}

// --- Element access and shape -------------------------------------------------------------

IntegerArray IntegerSizeVector(IntegerArray a) { return ArraySizeVector(a); }
int IntegerScalar(IntegerArray a) { return ArrayScalar(a); }
IntegerArray IntegerVector(IntegerArray a) { return ArrayVectorView(a); }
IntegerArray IntegerMatrix(IntegerArray a) { return ArrayMatrixView(a); }
// The record a is passed by value, but its data pointer is shared, so the assignment reaches the
// caller's elements.
void IntegerAssign(IntegerArray a, IntegerArray b) { ArrayAssign(a, b); }
IntegerArray IntegerAssignScalar(IntegerArray a, int x) { return ArrayAssignScalar(a, x); }
void IntegerPrint(IntegerArray a) { ArrayPrintNumbers(a); }

// --- Concatenation and rearrangement --------------------------------------------------------

IntegerArray IntegerCatList(int k, int n, const IntegerArray* arrays) {
  return ArrayCatList(k, n, arrays);
}
IntegerArray IntegerTranspose(IntegerArray a) { return ArrayTranspose(a); }
IntegerArray IntegerSymmetric(IntegerArray a) { return ArraySymmetric(a); }
IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b) { return ArrayOuterProduct(a, b); }

// --- Element-wise arithmetic ---------------------------------------------------------------

IntegerArray IntegerAddInto(IntegerArray res, IntegerArray a, IntegerArray b) {
  return ArrayAddInto(res, a, b);
}
// The result gets its sizes from a alone; b plays no part in the allocation.
IntegerArray IntegerAdd(IntegerArray a, IntegerArray b) { return ArrayAddInto(newLike(a), a, b); }
IntegerArray IntegerSubtractInto(IntegerArray res, IntegerArray a, IntegerArray b) {
  return ArraySubtractInto(res, a, b);
}
IntegerArray IntegerSubtract(IntegerArray a, IntegerArray b) {
  return ArraySubtractInto(newLike(a), a, b);
}
IntegerArray IntegerScaleInto(IntegerArray res, IntegerArray a, int s) {
  return ArrayScaleInto(res, s, a);
}
// As in IntegerScaleInto, the factor moves ahead of the array in the shared operation's argument
// order.
IntegerArray IntegerScale(IntegerArray a, int s) { return ArrayScaleInto(newLike(a), s, a); }
IntegerArray IntegerNegateInto(IntegerArray res, IntegerArray a) { return ArrayNegateInto(res, a); }
IntegerArray IntegerNegate(IntegerArray a) { return ArrayNegateInto(newLike(a), a); }

// --- Reductions -------------------------------------------------------------------------------

int IntegerSum(IntegerArray a) { return ArraySum(a); }
int IntegerAbsSum(IntegerArray a) { return ArrayAbsSum(a); }
int IntegerProduct(IntegerArray a) { return ArrayProduct(a); }
int IntegerMax(IntegerArray a) { return ArrayMax(a); }
int IntegerMin(IntegerArray a) { return ArrayMin(a); }

// --- Matrix and vector algebra ----------------------------------------------------------------

IntegerArray IntegerMatrixMultiplyInto(IntegerArray res, IntegerArray a, IntegerArray b) {
  return ArrayMatrixMultiplyInto(res, a, b);
}
IntegerArray IntegerMatrixMultiply(IntegerArray a, IntegerArray b) {
  // newLike does not fit here, since the product has the rows of a and the columns of b: 2x3 times
  // 3x4 gives 2x4.
  return ArrayMatrixMultiply(a, b);
}
IntegerArray IntegerMatrixTimesVectorInto(IntegerArray res, IntegerArray m, IntegerArray v) {
  return ArrayMatrixTimesVectorInto(res, m, v);
}
IntegerArray IntegerMatrixTimesVector(IntegerArray m, IntegerArray v) {
  return ArrayMatrixTimesVector(m, v);
}
IntegerArray IntegerVectorTimesMatrixInto(IntegerArray res, IntegerArray v, IntegerArray m) {
  return ArrayVectorTimesMatrixInto(res, v, m);
}
IntegerArray IntegerVectorTimesMatrix(IntegerArray v, IntegerArray m) {
  // The result has one element per column of m: 2 elements times a 2x3 matrix give 3.
  return ArrayVectorTimesMatrix(v, m);
}
int IntegerScalarProduct(IntegerArray a, IntegerArray b) { return ArrayScalarProduct(a, b); }
IntegerArray IntegerCross(IntegerArray x, IntegerArray y) { return ArrayCross(x, y); }
IntegerArray IntegerSkew(IntegerArray x) { return ArraySkew(x); }
IntegerArray IntegerPower(IntegerArray a, int n) { return ArrayPower(a, n); }

// --- Boolean operations -----------------------------------------------------------------------

IntegerArray BooleanAnd(IntegerArray a, IntegerArray b) {
  IntegerArray res = newLike(a);
  // The loop below takes its count from a but indexes b with the same k, so a smaller b would be
  // read past its end without this condition.
  modelAssert(IntegerMatchingSizes(a, b), "IntegerMatchingSizes(a,b)",
              "and of arrays require arguments of matching size");
  // One flat count covers arrays of any number of dimensions, as matching sizes put corresponding
  // elements at the same k.
  const int64_t n = IntegerNrElements(a);
  // Tests each operand against zero instead of combining bits: 2 and 1 are both true and give 1,
  // whereas 2 & 1 would be 0.
  for (int64_t k = 0; k < n; ++k) res.data[k] = (a.data[k] != 0 && b.data[k] != 0) ? 1 : 0;
  return res;
}

IntegerArray BooleanOr(IntegerArray a, IntegerArray b) {
  IntegerArray res = newLike(a);
  // Needed for the same reason as in BooleanAnd: b is indexed up to the element count of a.
  modelAssert(IntegerMatchingSizes(a, b), "IntegerMatchingSizes(a,b)",
              "or of arrays require arguments of matching size");
  const int64_t n = IntegerNrElements(a);
  // The result is normalised to 0 or 1, so 2 or 1 gives 1 and not the bit pattern 3.
  for (int64_t k = 0; k < n; ++k) res.data[k] = (a.data[k] != 0 || b.data[k] != 0) ? 1 : 0;
  return res;
}

IntegerArray BooleanNot(IntegerArray a) {
  IntegerArray res = newLike(a);
  const int64_t n = IntegerNrElements(a);
  // Comparing with zero maps any nonzero element to 0, so 5 becomes 0 and 0 becomes 1; applying
  // BooleanNot twice therefore turns 5 into 1, not back into 5.
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k] == 0 ? 1 : 0;
  return res;
}
