// The Real array family: the shared operations under their Real names, and the members
// that only this family has (linspace, the tolerant range, division by a scalar, the
// difference measure and the conversions to and from Integer arrays).
#include "runtime/real_arrays.h"

#include <cmath>
#include <cstdint>

#include "common/int_conversion.h"
#include "common/model_error.h"
#include "runtime/array_operations.h"
#include "runtime/work_memory.h"

namespace {

// Gives Real arrays their operations by forwarding the shared ones to the Array templates and
// running its own loops for spacing, difference and conversion. The allocating forms of add,
// subtract, scale and negate create a result in the shape of their array operand through newLike
// and pass it to their Into form, which works on a result the caller supplies. Conversions to
// Integer round first and then go through checkedInt, so that an unrepresentable element fails the
// model instead of being stored.
int64_t count(RealArray a) { return RealNrElements(a); }

// A new array of a's shape (copy of the dims, fresh elements).
RealArray newLike(RealArray a) { return ArrayNewDims<double>(a.ndims, a.dims); }

// The Integer value of a double already rounded; NaN and values outside the int range
// are refused instead of being converted to an undefined value.
int checkedInt(double x) {
  int value = 0;
  // Callers round before the check, so 2147483647.9 arrives as 2147483647.0 and passes, while
  // 2147483648.0 is refused.
  modelAssert(doubleToInt(x, &value), "(x>=-2147483648.0)&&(x<2147483648.0)",
              "Integer conversion out of range");
  return value;
}

// NaN compares unequal to 0.0, so a test for zero alone would let it through as a stride or
// divisor.
bool isZeroOrNaN(double x) { return x == 0.0 || std::isnan(x); }

}  // namespace

// --- Construction, views and copies -----------------------------------------------------------

RealArray RealArrayNewDims(int ndims, const int* dims) { return ArrayNewDims<double>(ndims, dims); }

RealArray RealArrayNewLike(RealArray a) { return newLike(a); }

RealArray RealArrayNewMatrix(int n, int m) {
  const int dims[] = {n, m};
  return RealArrayNewDims(2, dims);
}

// The parameter's own address serves as a dims list of length one.
RealArray RealArrayNewVector(int n) { return RealArrayNewDims(1, &n); }

// Leaves the elements to the caller: data has to be set before the first element access, as
// RealRange does with RealAlloc.
RealArray RealArrayDimsOnly(int ndims, const int* dims) {
  return ArrayDimsOnly<double>(ndims, dims);
}

RealArray RealCopy(RealArray a) { return ArrayCopy(a); }

void RealCopyToStorage(double* storage, RealArray a) {
  // Neither shape nor length is written, so storage must have room for all elements of a.
  const int64_t n = count(a);
  for (int64_t k = 0; k < n; ++k) storage[k] = a.data[k];
}

RealArray RealVectorOfValues(int n, const double* values) {
  return ArrayVectorOfValues(n, values);
}

RealArray RealArrayOfArrayList(int n, const RealArray* arrays) {
  return ArrayOfArrayList(n, arrays);
}

RealArray RealPromoteScalar(double x, int n) { return ArrayPromoteScalar(x, n); }

RealArray RealPromote(RealArray a, int n) { return ArrayPromote(a, n); }

RealArray RealFillDims(double x, int ndims, const int* dims) {
  return ArrayFillDims(x, ndims, dims);
}

RealArray RealFillArrayDims(RealArray a, int ndims, const int* dims) {
  return ArrayFillArrayDims(a, ndims, dims);
}

RealArray RealIdentity(int n) { return ArrayIdentity<double>(n); }

RealArray RealDiagonal(RealArray v) { return ArrayDiagonal(v); }

RealArray RealLinspace(double x1, double x2, int n) {
  RealArray res = RealArrayNewVector(n);
  modelAssert(n >= 2, "n>=2", "Linspace number of point>=2");
  // n points enclose n - 1 steps: 0 to 1 with n = 5 gives 0.25 and the points 0, 0.25, 0.5, 0.75
  // and 1. The check above keeps the divisor from being zero.
  const double step = (x2 - x1) / (n - 1);
  for (int i = 0; i < n - 1; ++i) res.data[i] = x1 + i * step;
  // Stored directly, so that rounding in step cannot move the end point away from x2.
  res.data[n - 1] = x2;
  return res;
}

RealArray RealRange(double start, double stop, double step) {
  modelAssert(!isZeroOrNaN(step), "stride!=0", "range requires non-zero stride");
  // A descending range is mirrored so that one formula counts both directions: 5 to 1 by -2
  // becomes d = 4, s = 2 and yields the three elements 5, 3, 1.
  double d = stop - start, s = step;
  if (step < 0) {
    d = -d;
    s = -step;
  }
  // A step or a distance that is not a whole number admits a few rounding units.
  double t = 0.0;
  if (std::floor(s) != s) t = std::fabs(d);
  if (std::floor(d) != d) t += std::fabs(start) + std::fabs(stop);
  // For 0 to 0.3 by 0.1 the plain quotient is 2.9999999999999996, which would lose the last point.
  // Here t = 0.3 + 0.3 = 0.6 lifts d just enough for the quotient to reach 3, giving four
  // elements. With whole numbers t stays 0 and the count is exact.
  const double counted = std::floor((d + t * 1.11022302462516e-16) / s) + 1.0;
  // In 64 bits: a count too large for the buffer fails there, a NaN one is empty.
  int64_t n = 0;
  // 9.0e18 lies below the largest int64_t (about 9.22e18), so the cast in the other branch fits. A
  // stop before the start, such as 1 to 0 by 1, counts floor(-1) + 1 = 0 and leaves the range
  // empty.
  if (counted >= 9.0e18)
    n = INT64_MAX;
  else if (counted > 0.0)
    n = static_cast<int64_t>(counted);
  // The shape is made without elements because dims hold ints, while RealAlloc can be given the
  // full 64-bit count.
  RealArray res = ArrayDimsOnly<double>(1, nullptr);
  res.data = RealAlloc(n);
  res.dims[0] = static_cast<int>(n);
  // Each element is computed from start with the signed step, so rounding errors do not add up.
  // The last one may still pass stop by a rounding unit: 3 * 0.1 is 0.30000000000000004.
  for (int64_t i = 0; i < n; ++i) res.data[i] = start + i * step;
  return res;
}

// --- Element access and shape -------------------------------------------------------------

double RealGetAt(RealArray a, int n, const int* index) { return ArrayElement(a, n, index); }

// The array record is passed by value, but ArrayElement yields a reference into its elements, so
// the caller's array changes.
void RealSetAt(double value, RealArray a, int n, const int* index) {
  ArrayElement(a, n, index) = value;
}

int RealSize(RealArray a, int i) { return ArraySize(a.ndims, a.dims, i); }

IntegerArray RealSizeVector(RealArray a) { return ArraySizeVector(a); }

double RealScalar(RealArray a) { return ArrayScalar(a); }

RealArray RealVector(RealArray a) { return ArrayVectorView(a); }

RealArray RealMatrix(RealArray a) { return ArrayMatrixView(a); }

void RealAssign(RealArray a, RealArray b) { ArrayAssign(a, b); }

RealArray RealAssignScalar(RealArray a, double x) { return ArrayAssignScalar(a, x); }

void RealPrint(RealArray a) { ArrayPrintNumbers(a); }

// --- Concatenation and rearrangement --------------------------------------------------------

RealArray RealCatList(int k, int n, const RealArray* arrays) { return ArrayCatList(k, n, arrays); }

RealArray RealTranspose(RealArray a) { return ArrayTranspose(a); }

RealArray RealSymmetric(RealArray a) { return ArraySymmetric(a); }

RealArray RealOuterProduct(RealArray a, RealArray b) { return ArrayOuterProduct(a, b); }

// --- Element-wise arithmetic ---------------------------------------------------------------

RealArray RealAddInto(RealArray res, RealArray a, RealArray b) { return ArrayAddInto(res, a, b); }

// The result takes its shape from a alone; b first meets it in ArrayAddInto.
RealArray RealAdd(RealArray a, RealArray b) { return RealAddInto(newLike(a), a, b); }

RealArray RealSubtractInto(RealArray res, RealArray a, RealArray b) {
  return ArraySubtractInto(res, a, b);
}

RealArray RealSubtract(RealArray a, RealArray b) { return RealSubtractInto(newLike(a), a, b); }

RealArray RealScaleInto(RealArray res, double s, RealArray a) { return ArrayScaleInto(res, s, a); }

RealArray RealScale(double s, RealArray a) { return RealScaleInto(newLike(a), s, a); }

RealArray RealScaleDiv(RealArray a, double t) {
  modelAssert(!isZeroOrNaN(t), "t!=0", "Division by zero in function RealScaleDiv");
  // The reciprocal is formed once and multiplied in, so an element can differ in its last bits
  // from a direct division: 49 * (1.0 / 49) gives 0.9999999999999999.
  return RealScale(1.0 / t, a);
}

RealArray RealNegateInto(RealArray res, RealArray a) { return ArrayNegateInto(res, a); }

RealArray RealNegate(RealArray a) { return RealNegateInto(newLike(a), a); }

// --- Reductions -------------------------------------------------------------------------------

double RealSum(RealArray a) { return ArraySum(a); }

double RealAbsSum(RealArray a) { return ArrayAbsSum(a); }

double RealProduct(RealArray a) { return ArrayProduct(a); }

double RealMax(RealArray a) { return ArrayMax(a); }

double RealMin(RealArray a) { return ArrayMin(a); }

// Sums the differences weighted by 1 / (|a| + 1), which is nearly relative for large elements and
// nearly absolute for small ones: 99 against 98 adds 0.01, 0 against 1 adds 1. The weight comes
// from a, so swapping the arguments can change the result. The divisor is at least 1 for any
// number, so zero elements need no special case.
double RealDiff(RealArray a, RealArray b) {
  const int64_t maxElem = count(a);
  // Compares element counts, not shapes: a 2 by 3 matrix can be measured against a vector of 6.
  modelAssert(maxElem == RealNrElements(b), "max_elem==RealNrElements(b)", "Diff");
  double sum = 0.0;
  for (int64_t k = 0; k < maxElem; ++k)
    sum += std::fabs((a.data[k] - b.data[k]) / (std::fabs(a.data[k]) + 1.0));
  return sum;
}

// --- Matrix and vector algebra ----------------------------------------------------------------

RealArray RealMatrixMultiplyInto(RealArray res, RealArray a, RealArray b) {
  return ArrayMatrixMultiplyInto(res, a, b);
}

RealArray RealMatrixMultiply(RealArray a, RealArray b) { return ArrayMatrixMultiply(a, b); }

RealArray RealMatrixTimesVectorInto(RealArray res, RealArray m, RealArray v) {
  return ArrayMatrixTimesVectorInto(res, m, v);
}

RealArray RealMatrixTimesVector(RealArray m, RealArray v) { return ArrayMatrixTimesVector(m, v); }

RealArray RealVectorTimesMatrixInto(RealArray res, RealArray v, RealArray m) {
  return ArrayVectorTimesMatrixInto(res, v, m);
}

RealArray RealVectorTimesMatrix(RealArray v, RealArray m) { return ArrayVectorTimesMatrix(v, m); }

double RealScalarProduct(RealArray a, RealArray b) { return ArrayScalarProduct(a, b); }

RealArray RealCross(RealArray x, RealArray y) { return ArrayCross(x, y); }

RealArray RealSkew(RealArray x) { return ArraySkew(x); }

RealArray RealPower(RealArray a, int n) { return ArrayPower(a, n); }

// --- Conversions between families -------------------------------------------------------------

RealArray RealFromInteger(IntegerArray a) {
  const int64_t n = IntegerNrElements(a);
  // Takes over the dims pointer of a instead of copying the dims, so both arrays share one shape
  // record, which must outlive the result and must not be altered through either.
  RealArray res{a.ndims, a.dims, RealAlloc(n)};
  for (int64_t k = 0; k < n; ++k) res.data[k] = a.data[k];
  return res;
}

IntegerArray IntegerFromReal(RealArray a) {
  const int64_t n = count(a);
  IntegerArray res{a.ndims, a.dims, IntegerAlloc(n)};
  // Rounds towards minus infinity, so -2.5 becomes -3; IntegerArrayFromRealDataDims truncates
  // instead.
  for (int64_t k = 0; k < n; ++k) res.data[k] = checkedInt(std::floor(a.data[k]));
  return res;
}

IntegerArray IntegerArrayFromRealDataDims(const double* data, int ndims, const int* dims) {
  IntegerArray res = ArrayNewDims<int>(ndims, dims);
  // The count follows from the dims alone, so data must hold at least that many values.
  const int64_t n = IntegerNrElements(res);
  // Truncation drops the fraction towards zero: -2.5 becomes -2, where IntegerFromReal gives -3.
  for (int64_t k = 0; k < n; ++k) res.data[k] = checkedInt(std::trunc(data[k]));
  return res;
}
