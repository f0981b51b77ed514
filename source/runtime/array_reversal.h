// Index-order reversal and sub-array views of the three array families.
//
// The reversal copies an array into the array with the reversed list of dims: element
// [i1, ..., in] of the result is element [in, ..., i1] of the source, so the result's
// row-major storage is the source's column-major storage (for a matrix: the transpose).
// The matrix-file writers use it to store arrays column by column.
//
// A sub-array view is the part of an array at k fixed leading indices: an array header
// over the same dims and elements, valid as long as the array is.
#pragma once

#include "runtime/array_shape.h"

// a itself when a.ndims <= 1; otherwise a new array (dims in Sizebuffer first, elements
// in the family's buffer second) with the reversed dims.
template <class Element>
ArrayOf<Element> ReverseDimsArray(ArrayOf<Element> a);
// Fills dst, which the caller has shaped with the reversed dims of src, with src's
// elements in reversed index order. Generated callers pass matching shapes; only debug
// builds check them.
template <class Element>
void ReverseDimsCopyArray(ArrayOf<Element> dst, ArrayOf<Element> src);
// One level of the reversal walk over dst's index space in row-major order: at depth d
// (c = dst.dims[d]) below the last dimension, for i = 0..c-1 the step with
// (dstIndex*c + i, srcIndex + i*stride, stride*c, d + 1); at the last dimension element
// dstIndex*c + m of dst := element srcIndex + m*stride of src. The call
// (dst, 0, src, 0, 1, 0) performs the whole reversal.
template <class Element>
void ReverseDimsStepArray(ArrayOf<Element> dst, int dstIndex, ArrayOf<Element> src, int srcIndex,
                          int stride, int depth);

// The view {a.ndims - k, a.dims + k, a.data + position * B} with B the product of the
// dims after the first k: position is the 0-based row-major position of the fixed
// indices among the first k dims. Nothing is allocated; callers pass 0 <= k <= a.ndims
// and a position inside the first k dims (checked in debug builds only).
template <class Element>
ArrayOf<Element> SubArrayView(int k, int position, ArrayOf<Element> a);

// The family operations.
inline RealArray RealReverseDims(RealArray a) { return ReverseDimsArray(a); }
inline IntegerArray IntegerReverseDims(IntegerArray a) { return ReverseDimsArray(a); }
inline StringArray StringReverseDims(StringArray a) { return ReverseDimsArray(a); }
inline void RealReverseDimsCopy(RealArray dst, RealArray src) { ReverseDimsCopyArray(dst, src); }
inline void IntegerReverseDimsCopy(IntegerArray dst, IntegerArray src) {
  ReverseDimsCopyArray(dst, src);
}
inline void StringReverseDimsCopy(StringArray dst, StringArray src) {
  ReverseDimsCopyArray(dst, src);
}
inline void RealReverseDimsStep(RealArray dst, int dstIndex, RealArray src, int srcIndex,
                                int stride, int depth) {
  ReverseDimsStepArray(dst, dstIndex, src, srcIndex, stride, depth);
}
inline void IntegerReverseDimsStep(IntegerArray dst, int dstIndex, IntegerArray src, int srcIndex,
                                   int stride, int depth) {
  ReverseDimsStepArray(dst, dstIndex, src, srcIndex, stride, depth);
}
inline void StringReverseDimsStep(StringArray dst, int dstIndex, StringArray src, int srcIndex,
                                  int stride, int depth) {
  ReverseDimsStepArray(dst, dstIndex, src, srcIndex, stride, depth);
}
inline RealArray RealSubArray(int k, int position, RealArray a) {
  return SubArrayView(k, position, a);
}
inline IntegerArray IntegerSubArray(int k, int position, IntegerArray a) {
  return SubArrayView(k, position, a);
}
inline StringArray StringSubArray(int k, int position, StringArray a) {
  return SubArrayView(k, position, a);
}
