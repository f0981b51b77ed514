// Index-order reversal and sub-array views, written once over the element type.
#include "runtime/array_reversal.h"

#include <cassert>
#include <cstdint>

namespace {

#ifndef NDEBUG
// dst has the reversed dims of src.
template <class Element>
bool reversedShapes(ArrayOf<Element> dst, ArrayOf<Element> src) {
  if (dst.ndims != src.ndims) return false;
  for (int k = 0; k < src.ndims; ++k)
    if (dst.dims[k] != src.dims[src.ndims - 1 - k]) return false;
  return true;
}
#endif

// The walk in 64-bit offsets: the int arguments of the public step bound only its entry.
template <class Element>
void reverseStep(ArrayOf<Element> dst, int64_t dstIndex, ArrayOf<Element> src, int64_t srcIndex,
                 int64_t stride, int depth) {
  const int64_t c = dst.dims[depth];
  if (depth < src.ndims - 1) {
    for (int64_t i = 0; i < c; ++i)
      reverseStep(dst, dstIndex * c + i, src, srcIndex + i * stride, stride * c, depth + 1);
    return;
  }
  for (int64_t m = 0; m < c; ++m) dst.data[dstIndex * c + m] = src.data[srcIndex + m * stride];
}

}  // namespace

template <class Element>
void ReverseDimsStepArray(ArrayOf<Element> dst, int dstIndex, ArrayOf<Element> src, int srcIndex,
                          int stride, int depth) {
  reverseStep<Element>(dst, dstIndex, src, srcIndex, stride, depth);
}

template <class Element>
ArrayOf<Element> ReverseDimsArray(ArrayOf<Element> a) {
  if (a.ndims <= 1) return a;
  ArrayOf<Element> res = ArrayDimsOnly<Element>(a.ndims, nullptr);
  for (int k = 0; k < a.ndims; ++k) res.dims[k] = a.dims[a.ndims - 1 - k];
  res.data = AllocElements<Element>(ShapeElementCount(res.ndims, res.dims));
  const int64_t r1 = res.dims[0];
  for (int64_t i = 0; i < r1; ++i) reverseStep<Element>(res, i, a, i, r1, 1);
  return res;
}

template <class Element>
void ReverseDimsCopyArray(ArrayOf<Element> dst, ArrayOf<Element> src) {
  assert(reversedShapes(dst, src));
  if (src.ndims <= 1) {
    // An array of 0 dims has its one element; a vector its dims[0].
    const int64_t n = src.ndims == 0 ? 1 : dst.dims[0];
    for (int64_t k = 0; k < n; ++k) dst.data[k] = src.data[k];
    return;
  }
  const int64_t r1 = dst.dims[0];
  for (int64_t i = 0; i < r1; ++i) reverseStep<Element>(dst, i, src, i, r1, 1);
}

template <class Element>
ArrayOf<Element> SubArrayView(int k, int position, ArrayOf<Element> a) {
  assert(k >= 0 && k <= a.ndims);
  assert(position >= 0 && position < ShapeElementCount(k, a.dims));
  const int64_t block = ShapeElementCount(a.ndims - k, a.dims + k);
  return ArrayOf<Element>{a.ndims - k, a.dims + k, a.data + position * block};
}

#define TARVRUN_REVERSAL_OPERATIONS(E)                                               \
  template ArrayOf<E> ReverseDimsArray<E>(ArrayOf<E>);                               \
  template void ReverseDimsCopyArray<E>(ArrayOf<E>, ArrayOf<E>);                     \
  template void ReverseDimsStepArray<E>(ArrayOf<E>, int, ArrayOf<E>, int, int, int); \
  template ArrayOf<E> SubArrayView<E>(int, int, ArrayOf<E>);

TARVRUN_REVERSAL_OPERATIONS(double)
TARVRUN_REVERSAL_OPERATIONS(int)
// The element type of String arrays, named so that the macro can qualify it.
using TextPointer = const char*;
TARVRUN_REVERSAL_OPERATIONS(TextPointer)
