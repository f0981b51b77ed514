// The Integer (and Boolean) array family: the construction, wrap and element access
// that other parts of the run time need now. Elements are 32-bit ints in Integerbuffer,
// dims in Sizebuffer; the lists follow the Real family (real_arrays.h).
#pragma once

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"

inline IntegerArray IntegerArrayNewDims(int ndims, const int* dims) {
  return ArrayNewDims<int>(ndims, dims);
}
template <class... Sizes>
IntegerArray IntegerArrayNew(int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return IntegerArrayNewDims(ndims, dims);
}
// An array over the caller's ints; only the dims are allocated.
template <class... Sizes>
IntegerArray IntegerArrayWrap(int* data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return ArrayWrap(data, ndims, dims);
}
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
