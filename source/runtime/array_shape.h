// The array values of the Modelica run time and the shape and index rules that the
// Real, Integer (and Boolean) and String families share.
//
// An array is a value {ndims, dims, data}, passed and returned by value. It owns
// nothing: dims and data lie in the work memory (released by marks) or in the caller's
// storage (wraps over model variables). Indices are 1-based in every interface; the
// elements are stored row-major (the last index varies fastest).
#pragma once

#include <cstdint>

template <class Element>
struct ArrayOf {
  int ndims;           // number of dimensions; 0 for a scalar held as an array
  int* dims;           // ndims sizes (Sizebuffer or caller storage)
  Element* data;       // the elements, row-major
};

using RealArray = ArrayOf<double>;
// Integer and Boolean arrays hold 32-bit ints.
using IntegerArray = ArrayOf<int>;
// A String array holds pointers to zero-terminated texts and never copies or frees them:
// a text must outlive every array that holds it (texts of the simple-string area live
// until their string mark is reset, those of the model until the model ends).
using StringArray = ArrayOf<const char*>;

// The number of elements of a shape: the product of the dims, 1 for ndims 0. Computed
// in 64 bits: a negative dim gives -1 and a product beyond 64 bits gives INT64_MAX, so
// that an allocation of the count fails with its buffer's message.
int64_t ShapeElementCount(int ndims, const int* dims);
// 1 when both shapes have the same ndims and equal dims in every position, else 0.
int ShapesMatch(int ndimsA, const int* dimsA, int ndimsB, const int* dimsB);

// Row-major offset of n 1-based indices: offset := offset * dims[k] + index[k] - 1 in
// order. Every index must satisfy 1 <= index <= dims[k], else the model error
// "(j>=1)&&(j<=dim)" / "Index out of bounds".
int64_t FlatIndex(int n, const int* dims, const int* index);

// Per-family names of the shape rules (their condition texts name them).
inline int64_t RealNrElements(RealArray a) { return ShapeElementCount(a.ndims, a.dims); }
inline int64_t IntegerNrElements(IntegerArray a) { return ShapeElementCount(a.ndims, a.dims); }
inline int64_t StringNrElements(StringArray a) { return ShapeElementCount(a.ndims, a.dims); }
inline int RealMatchingSizes(RealArray a, RealArray b) {
  return ShapesMatch(a.ndims, a.dims, b.ndims, b.dims);
}
inline int IntegerMatchingSizes(IntegerArray a, IntegerArray b) {
  return ShapesMatch(a.ndims, a.dims, b.ndims, b.dims);
}
inline int StringMatchingSizes(StringArray a, StringArray b) {
  return ShapesMatch(a.ndims, a.dims, b.ndims, b.dims);
}

// Elements of each family come from the family's buffer.
template <class Element>
Element* AllocElements(int64_t n);
template <>
double* AllocElements<double>(int64_t n);
template <>
int* AllocElements<int>(int64_t n);
template <>
const char** AllocElements<const char*>(int64_t n);

// A new array record with a copy of the ndims sizes in Sizebuffer and no elements (null
// dims: the sizes are left for the caller to set).
template <class Element>
ArrayOf<Element> ArrayDimsOnly(int ndims, const int* dims);
// A new array of the given shape: dims in Sizebuffer first, uninitialised elements second.
template <class Element>
ArrayOf<Element> ArrayNewDims(int ndims, const int* dims);

// An array over the caller's elements; only the dims are allocated.
template <class Element>
ArrayOf<Element> ArrayWrap(Element* data, int ndims, const int* dims) {
  ArrayOf<Element> a = ArrayDimsOnly<Element>(ndims, dims);
  a.data = data;
  return a;
}

// dims[i - 1]; i outside 1..ndims fails with "(i>=1)&&(i<=a.ndims)" /
// "Size must be between 1 and ndims of array".
int ArraySize(int ndims, const int* dims, int i);

// The element at n 1-based indices (as many as the array has dimensions; none for an
// array of 0 dims).
template <class Element>
Element& ArrayElement(ArrayOf<Element> a, int n, const int* index);

// A dimension or index list given as arguments: its count must equal the declared
// number ("count==ndims" / "Wrong number of sizes or indices for array").
void CheckListLength(int declared, int given);

template <class Element>
Element& ArrayElement(ArrayOf<Element> a, int n, const int* index) {
  CheckListLength(a.ndims, n);
  return a.data[FlatIndex(n, a.dims, index)];
}

