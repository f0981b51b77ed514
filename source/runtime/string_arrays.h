// The String array family: arrays of pointers to zero-terminated texts, with the
// construction, access, shape, concatenation, fill, transpose, symmetric and subscripting
// operations of the Real family (real_arrays.h) and no arithmetic.
//
// Elements are text pointers in Stringbuffer, dims in Sizebuffer. No operation copies,
// compares or frees a text, so a text must outlive every array that holds it. A table
// of text pointers is passed with StringArrayWrap, never as an Integer array. Size
// vectors are Integer arrays. Tests and texts are those of the Real twin with "String"
// for "Real" in the condition texts.
#pragma once

#include "runtime/array_shape.h"
#include "runtime/subscripts.h"

// --- Construction, views and copies ----------------------------------------------------

inline StringArray StringArrayNewDims(int ndims, const int* dims) {
  return ArrayNewDims<const char*>(ndims, dims);
}
template <class... Sizes>
StringArray StringArrayNew(int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return StringArrayNewDims(ndims, dims);
}
StringArray StringArrayNewLike(StringArray a);
StringArray StringArrayNewMatrix(int n, int m);
StringArray StringArrayNewVector(int n);
// A record with a copy of the sizes and no slots: the caller sets data.
StringArray StringArrayDimsOnly(int ndims, const int* dims);
// An array over the caller's text pointers; only the dims are allocated.
template <class... Sizes>
StringArray StringArrayWrap(const char** data, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return ArrayWrap(data, ndims, dims);
}
// Fresh dims and slots holding the same pointers.
StringArray StringCopy(StringArray a);
StringArray StringVectorOfValues(int n, const char* const* values);
template <class... Values>
StringArray StringVectorOf(int n, Values... values) {
  const char* const list[] = {static_cast<const char*>(values)..., nullptr};
  CheckListLength(n, static_cast<int>(sizeof...(values)));
  return StringVectorOfValues(n, list);
}
// {a1, ..., an} ("StringMatchingSizes(first,next)" / "Arrays in array must be of equal sizes").
StringArray StringArrayOfArrayList(int n, const StringArray* arrays);
template <class... Arrays>
StringArray StringArrayOfArrays(int n, Arrays... arrays) {
  const StringArray list[] = {arrays..., StringArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return StringArrayOfArrayList(n, list);
}
StringArray StringPromoteScalar(const char* s, int n);
StringArray StringPromote(StringArray a, int n);
StringArray StringFillDims(const char* s, int ndims, const int* dims);
template <class... Sizes>
StringArray StringFill(const char* s, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return StringFillDims(s, ndims, dims);
}
StringArray StringFillArrayDims(StringArray a, int ndims, const int* dims);
template <class... Sizes>
StringArray StringFillArray(StringArray a, int ndims, Sizes... sizes) {
  const int dims[] = {static_cast<int>(sizes)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(sizes)));
  return StringFillArrayDims(a, ndims, dims);
}

// --- Element access and shape ----------------------------------------------------------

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
IntegerArray StringSizeVector(StringArray a);
// The only element ("StringNrElements(a)==1" / "scalar requires exactly one element").
const char* StringScalar(StringArray a);
// Views sharing a's slots.
StringArray StringVector(StringArray a);
StringArray StringMatrix(StringArray a);
// a := b pointer by pointer ("StringMatchingSizes(a,b)" / "Array dimensions did not match").
void StringAssign(StringArray a, StringArray b);
// Every slot of a := s (the same pointer); returns a.
StringArray StringAssignScalar(StringArray a, const char* s);
// "Dims: " and ndims, each dim, then every text as a line of its own.
void StringPrint(StringArray a);

// --- Concatenation and rearrangement ----------------------------------------------------

StringArray StringCatList(int k, int n, const StringArray* arrays);
template <class... Arrays>
StringArray StringCat(int k, int n, Arrays... arrays) {
  const StringArray list[] = {arrays..., StringArray{}};
  CheckListLength(n, static_cast<int>(sizeof...(arrays)));
  return StringCatList(k, n, list);
}
StringArray StringTranspose(StringArray a);
StringArray StringSymmetric(StringArray a);
