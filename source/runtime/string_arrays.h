// The String array family: the construction, wrap and element access that other parts
// of the run time need now. Elements are text pointers in Stringbuffer; no operation
// copies or frees a text, so a text must outlive every array that holds it. A table of
// text pointers is passed with StringArrayWrap, never as an Integer array.
#pragma once

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"

inline StringArray StringArrayNewDims(int ndims, const int* dims) {
  return ArrayNewDims<const char*>(ndims, dims);
}
template <class... Sizes>
StringArray StringArrayNew(int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return StringArrayNewDims(ndims, dims);
}
// An array over the caller's text pointers; only the dims are allocated.
template <class... Sizes>
StringArray StringArrayWrap(const char** data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return ArrayWrap(data, ndims, dims);
}
template <class... Indices>
const char* StringGet(StringArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  return ArrayElement(a, static_cast<int>(sizeof...(indices)), list);
}
template <class... Indices>
void StringSet(const char* value, StringArray a, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  ArrayElement(a, static_cast<int>(sizeof...(indices)), list) = value;
}
inline int StringSize(StringArray a, int i) { return ArraySize(a.ndims, a.dims, i); }
