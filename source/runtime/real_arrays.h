// The Real array family: construction, views, element access, the Modelica array
// functions, element-wise arithmetic, reductions and matrix algebra.
//
// Every result lives in the work memory (work_memory.h): dims in Sizebuffer first,
// elements in Realbuffer second, released with the marks. Operations that produce an
// array come in a plain form, which allocates its result, and an Into form, which takes
// the result first and returns it; both test in the same order. Views share the
// elements of their argument: RealPromote, RealVector, RealMatrix, RealPower with
// exponent 1 and the wraps over caller storage. A failed test ends in the model error
// report with its condition text and message.
//
// Dimension lists are ndims followed by that many sizes, index lists as many 1-based
// indices as the array has dimensions:
//   RealArray m = RealArrayNew(2, 3, 4);   RealSet(1.5, m, 2, 1);   RealGet(m, 2, 1)
// A list whose length differs from its ndims fails with "count==ndims" /
// "Wrong number of sizes or indices for array".
#pragma once

#include <cstdint>

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"

// --- Construction, views and copies ----------------------------------------------------

RealArray RealArrayNewDims(int ndims, const int* dims);
template <class... Sizes>
RealArray RealArrayNew(int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return RealArrayNewDims(ndims, dims);
}
RealArray RealArrayNewLike(RealArray a);
RealArray RealArrayNewMatrix(int n, int m);
RealArray RealArrayNewVector(int n);
// A record with a copy of the sizes and no elements: the caller sets data.
RealArray RealArrayDimsOnly(int ndims, const int* dims);
// An array over the caller's doubles; only the dims are allocated.
template <class... Sizes>
RealArray RealArrayWrap(double* data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return ArrayWrap(data, ndims, dims);
}
RealArray RealCopy(RealArray a);
// Copies RealNrElements(a) elements of a to the storage.
void RealCopyToStorage(double* storage, RealArray a);
// {x1, ..., xn}.
RealArray RealVectorOfValues(int n, const double* values);
template <class... Values>
RealArray RealVectorOf(int n, Values... values) {
  const double list[] = {static_cast<double>(values)..., 0.0};
  CheckListLength(n, static_cast<int>(sizeof...(values)));
  return RealVectorOfValues(n, list);
}
// {a1, ..., an}: dims {n, dims of a1}; each ai must match a1 ("RealMatchingSizes(first,next)"
// / "Arrays in array must be of equal sizes"). With n = 0 the empty vector.
RealArray RealArrayOfArrayList(int n, const RealArray* arrays);
template <class... Arrays>
RealArray RealArrayOfArrays(int n, Arrays... arrays) {
  const RealArray list[] = {arrays..., RealArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return RealArrayOfArrayList(n, list);
}
// An array of n dimensions of size 1 holding x.
RealArray RealPromoteScalar(double x, int n);
// A view with a's dims followed by 1s up to n dims ("n>=a.ndims").
RealArray RealPromote(RealArray a, int n);
// fill(x, d1, ..., dn).
RealArray RealFillDims(double x, int ndims, const int* dims);
template <class... Sizes>
RealArray RealFill(double x, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return RealFillDims(x, ndims, dims);
}
// fill(a, d1, ..., dn): dims d1..dn followed by a's dims, d1*...*dn copies of a.
RealArray RealFillArrayDims(RealArray a, int ndims, const int* dims);
template <class... Sizes>
RealArray RealFillArray(RealArray a, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return RealFillArrayDims(a, ndims, dims);
}
RealArray RealIdentity(int n);
RealArray RealDiagonal(RealArray v);
// n points from x1 to x2, the last exactly x2 ("n>=2" / "Linspace number of point>=2").
RealArray RealLinspace(double x1, double x2, int n);
// start:step:stop with a tolerance of a few rounding units ("stride!=0" /
// "range requires non-zero stride" for a step of 0 or NaN).
RealArray RealRange(double start, double stop, double step);

// --- Element access and shape ----------------------------------------------------------

double RealGetAt(RealArray a, int n, const int* index);
template <class... Indices>
double RealGet(RealArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  return RealGetAt(a, static_cast<int>(sizeof...(indices)), list);
}
void RealSetAt(double value, RealArray a, int n, const int* index);
template <class... Indices>
void RealSet(double value, RealArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  RealSetAt(value, a, static_cast<int>(sizeof...(indices)), list);
}
int RealSize(RealArray a, int i);
// size(a) as an Integer vector (elements in Integerbuffer).
IntegerArray RealSizeVector(RealArray a);
// The only element ("RealNrElements(a)==1" / "scalar requires exactly one element").
double RealScalar(RealArray a);
// A view of one dimension.
RealArray RealVector(RealArray a);
// A view {dims[0], dims[1]} or {dims[0], 1} ("RealNrElements(a)==RealNrElements(res)").
RealArray RealMatrix(RealArray a);
// a := b elementwise ("RealMatchingSizes(a,b)" / "Array dimensions did not match").
void RealAssign(RealArray a, RealArray b);
RealArray RealAssignScalar(RealArray a, double x);
// "Dims: " and ndims, each dim, then "  [k, 1] = %G" per element, as information lines.
void RealPrint(RealArray a);

// --- Concatenation and rearrangement ----------------------------------------------------

// cat(k, a1, ..., an).
RealArray RealCatList(int k, int n, const RealArray* arrays);
template <class... Arrays>
RealArray RealCat(int k, int n, Arrays... arrays) {
  const RealArray list[] = {arrays..., RealArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return RealCatList(k, n, list);
}
RealArray RealTranspose(RealArray a);
RealArray RealSymmetric(RealArray a);
RealArray RealOuterProduct(RealArray a, RealArray b);

// --- Element-wise arithmetic --------------------------------------------------------------

RealArray RealAdd(RealArray a, RealArray b);
RealArray RealAddInto(RealArray res, RealArray a, RealArray b);
RealArray RealSubtract(RealArray a, RealArray b);
RealArray RealSubtractInto(RealArray res, RealArray a, RealArray b);
RealArray RealScale(double s, RealArray a);
RealArray RealScaleInto(RealArray res, double s, RealArray a);
// a * (1/t); t zero or NaN fails with "t!=0" / "Division by zero in function RealScaleDiv".
RealArray RealScaleDiv(RealArray a, double t);
RealArray RealNegate(RealArray a);
RealArray RealNegateInto(RealArray res, RealArray a);

// --- Reductions (in storage order) -------------------------------------------------------

double RealSum(RealArray a);
double RealAbsSum(RealArray a);
double RealProduct(RealArray a);
// max and min as the comparisons fall (a NaN element replaces the running value and is
// replaced by the next); -inf and +inf for an empty array.
double RealMax(RealArray a);
double RealMin(RealArray a);
// Sum of |(a_i - b_i) / (|a_i| + 1)| ("max_elem==RealNrElements(b)" / "Diff").
double RealDiff(RealArray a, RealArray b);

// --- Matrix and vector algebra -----------------------------------------------------------

RealArray RealMatrixMultiply(RealArray a, RealArray b);
RealArray RealMatrixMultiplyInto(RealArray res, RealArray a, RealArray b);
RealArray RealMatrixTimesVector(RealArray m, RealArray v);
RealArray RealMatrixTimesVectorInto(RealArray res, RealArray m, RealArray v);
RealArray RealVectorTimesMatrix(RealArray v, RealArray m);
RealArray RealVectorTimesMatrixInto(RealArray res, RealArray v, RealArray m);
double RealScalarProduct(RealArray a, RealArray b);
RealArray RealCross(RealArray x, RealArray y);
RealArray RealSkew(RealArray x);
// a^n by repeated squaring; n = 1 returns a itself (a view), n = 0 the identity.
RealArray RealPower(RealArray a, int n);
// The inverse of a square matrix (real_inverse.cpp): "A.ndims==2" / "Can only invert
// matrices", "A.dims[0]==A.dims[1]" / "Can only invert square matrices", and "IError==0" /
// "Inverse failed" when the solve of any row fails (a 1 x 1 matrix then yields {{0}}).
RealArray RealInverse(RealArray A);

// --- Conversions between families ----------------------------------------------------------

// New Real elements over the integer array's dims.
RealArray RealFromInteger(IntegerArray a);
// floor of every element, sharing the dims; a value outside the int range (or NaN) fails
// with "(x>=-2147483648.0)&&(x<2147483648.0)" / "Integer conversion out of range".
IntegerArray IntegerFromReal(RealArray a);
// A new Integer array of the given shape whose elements are the doubles truncated toward
// zero (the same range test).
IntegerArray IntegerArrayFromRealDataDims(const double* data, int ndims, const int* dims);
template <class... Sizes>
IntegerArray IntegerArrayFromRealData(const double* data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return IntegerArrayFromRealDataDims(data, ndims, dims);
}
