// The Integer array family, which also carries every Boolean array (0 false, 1 true):
// construction, views, element access, the Modelica array functions, element-wise
// arithmetic, reductions, matrix algebra, the integer range and the Boolean operations.
//
// The family mirrors the Real family (real_arrays.h) with 32-bit int elements in
// Integerbuffer and dims in Sizebuffer; both are instantiations of the one set of array
// operations (array_operations.h), so tests, texts and orders are those of the Real twin
// with "Integer" for "Real" in the condition texts. Arithmetic is 32-bit: overflow is not
// detected, but sums and products are computed modulo 2^32, so the result is defined.
// The conversions from and to Real arrays are declared in real_arrays.h.
#pragma once

#include <cstdint>

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"

// --- Construction, views and copies ----------------------------------------------------

inline IntegerArray IntegerArrayNewDims(int ndims, const int* dims) {
  return ArrayNewDims<int>(ndims, dims);
}
template <class... Sizes>
IntegerArray IntegerArrayNew(int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return IntegerArrayNewDims(ndims, dims);
}
IntegerArray IntegerArrayNewLike(IntegerArray a);
IntegerArray IntegerArrayNewMatrix(int n, int m);
IntegerArray IntegerArrayNewVector(int n);
// A record with a copy of the sizes and no elements: the caller sets data.
IntegerArray IntegerArrayDimsOnly(int ndims, const int* dims);
// An array over the caller's ints; only the dims are allocated.
template <class... Sizes>
IntegerArray IntegerArrayWrap(int* data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return ArrayWrap(data, ndims, dims);
}
IntegerArray IntegerCopy(IntegerArray a);
// {x1, ..., xn}.
IntegerArray IntegerVectorOfValues(int n, const int* values);
template <class... Values>
IntegerArray IntegerVectorOf(int n, Values... values) {
  const int list[] = {static_cast<int>(values)..., 0};
  CheckListLength(n, static_cast<int>(sizeof...(values)));
  return IntegerVectorOfValues(n, list);
}
// {a1, ..., an} ("IntegerMatchingSizes(first,next)" / "Arrays in array must be of equal sizes").
IntegerArray IntegerArrayOfArrayList(int n, const IntegerArray* arrays);
template <class... Arrays>
IntegerArray IntegerArrayOfArrays(int n, Arrays... arrays) {
  const IntegerArray list[] = {arrays..., IntegerArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return IntegerArrayOfArrayList(n, list);
}
IntegerArray IntegerPromoteScalar(int x, int n);
IntegerArray IntegerPromote(IntegerArray a, int n);
IntegerArray IntegerFillDims(int x, int ndims, const int* dims);
template <class... Sizes>
IntegerArray IntegerFill(int x, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return IntegerFillDims(x, ndims, dims);
}
IntegerArray IntegerFillArrayDims(IntegerArray a, int ndims, const int* dims);
template <class... Sizes>
IntegerArray IntegerFillArray(IntegerArray a, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return IntegerFillArrayDims(a, ndims, dims);
}
IntegerArray IntegerIdentity(int n);
IntegerArray IntegerDiagonal(IntegerArray v);
// first, first + stride, ... up to last: floor((last - first) / stride) + 1 elements taken
// exactly, none when negative ("stride!=0" / "range requires non-zero stride").
IntegerArray IntegerRange(int first, int last, int stride);

// --- Element access and shape ----------------------------------------------------------

template <class... Indices>
int IntegerGet(IntegerArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  return ArrayElement(a, static_cast<int>(sizeof...(indices)), list);
}
template <class... Indices>
void IntegerSet(int value, IntegerArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  ArrayElement(a, static_cast<int>(sizeof...(indices)), list) = value;
}
inline int IntegerSize(IntegerArray a, int i) { return ArraySize(a.ndims, a.dims, i); }
IntegerArray IntegerSizeVector(IntegerArray a);
// The only element ("IntegerNrElements(a)==1" / "scalar requires exactly one element").
int IntegerScalar(IntegerArray a);
// Views sharing a's elements.
IntegerArray IntegerVector(IntegerArray a);
IntegerArray IntegerMatrix(IntegerArray a);
// a := b elementwise ("IntegerMatchingSizes(a,b)" / "Array dimensions did not match").
void IntegerAssign(IntegerArray a, IntegerArray b);
IntegerArray IntegerAssignScalar(IntegerArray a, int x);
// "Dims: " and ndims, each dim, then "  [k, 1] = %G" per element, as information lines.
void IntegerPrint(IntegerArray a);

// --- Concatenation and rearrangement ----------------------------------------------------

IntegerArray IntegerCatList(int k, int n, const IntegerArray* arrays);
template <class... Arrays>
IntegerArray IntegerCat(int k, int n, Arrays... arrays) {
  const IntegerArray list[] = {arrays..., IntegerArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return IntegerCatList(k, n, list);
}
IntegerArray IntegerTranspose(IntegerArray a);
IntegerArray IntegerSymmetric(IntegerArray a);
IntegerArray IntegerOuterProduct(IntegerArray a, IntegerArray b);

// --- Element-wise arithmetic --------------------------------------------------------------

IntegerArray IntegerAdd(IntegerArray a, IntegerArray b);
IntegerArray IntegerAddInto(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerSubtract(IntegerArray a, IntegerArray b);
IntegerArray IntegerSubtractInto(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerScale(IntegerArray a, int s);
IntegerArray IntegerScaleInto(IntegerArray res, IntegerArray a, int s);
IntegerArray IntegerNegate(IntegerArray a);
IntegerArray IntegerNegateInto(IntegerArray res, IntegerArray a);

// --- Reductions (in storage order) -------------------------------------------------------

int IntegerSum(IntegerArray a);
int IntegerAbsSum(IntegerArray a);
int IntegerProduct(IntegerArray a);
// INT_MIN (INT_MAX) for an array without elements.
int IntegerMax(IntegerArray a);
int IntegerMin(IntegerArray a);

// --- Matrix and vector algebra -----------------------------------------------------------

IntegerArray IntegerMatrixMultiply(IntegerArray a, IntegerArray b);
IntegerArray IntegerMatrixMultiplyInto(IntegerArray res, IntegerArray a, IntegerArray b);
IntegerArray IntegerMatrixTimesVector(IntegerArray m, IntegerArray v);
IntegerArray IntegerMatrixTimesVectorInto(IntegerArray res, IntegerArray m, IntegerArray v);
IntegerArray IntegerVectorTimesMatrix(IntegerArray v, IntegerArray m);
IntegerArray IntegerVectorTimesMatrixInto(IntegerArray res, IntegerArray v, IntegerArray m);
int IntegerScalarProduct(IntegerArray a, IntegerArray b);
IntegerArray IntegerCross(IntegerArray x, IntegerArray y);
IntegerArray IntegerSkew(IntegerArray x);
// a^n by repeated squaring; n = 1 returns a itself (a view), n = 0 the identity.
IntegerArray IntegerPower(IntegerArray a, int n);

// --- Boolean operations (any nonzero element is true; results hold 0 and 1) -------------

// "IntegerMatchingSizes(a,b)" / "and of arrays require arguments of matching size".
IntegerArray BooleanAnd(IntegerArray a, IntegerArray b);
// "IntegerMatchingSizes(a,b)" / "or of arrays require arguments of matching size".
IntegerArray BooleanOr(IntegerArray a, IntegerArray b);
IntegerArray BooleanNot(IntegerArray a);
