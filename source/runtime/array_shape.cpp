// Shape and index rules shared by the three array families.
#include "runtime/array_shape.h"

#include <cstdint>

#include "runtime/work_memory.h"
#include "common/model_error.h"

// Computes element counts and row-major offsets from lists of dims, compares shapes, and builds
// arrays in the work memory. A new array takes its dims first, then the elements counted from
// them; ArrayDimsOnly stops between the two so that a caller can fill in the dims itself. A count
// of -1 marks a negative dim, even beside a zero one, and INT64_MAX an overflow.
int64_t ShapeElementCount(int ndims, const int* dims) {
  int64_t count = 1;
  bool overflow = false, zero = false;
  for (int k = 0; k < ndims; ++k) {
    if (dims[k] < 0) return -1;
    if (dims[k] == 0) zero = true;
    // After an overflow the scan goes on without multiplying, since a later dim can still make the
    // result 0 or -1.
    if (!overflow && __builtin_mul_overflow(count, static_cast<int64_t>(dims[k]), &count))
      overflow = true;
  }
  if (zero) return 0;
  return overflow ? INT64_MAX : count;
}

int ShapesMatch(int ndimsA, const int* dimsA, int ndimsB, const int* dimsB) {
  if (ndimsA != ndimsB) return 0;
  for (int k = 0; k < ndimsA; ++k)
    if (dimsA[k] != dimsB[k]) return 0;
  return 1;
}

int64_t FlatIndex(int n, const int* dims, const int* index) {
  int64_t offset = 0;
  for (int k = 0; k < n; ++k) {
    const int j = index[k], dim = dims[k];
    modelAssert((j >= 1) && (j <= dim), "(j>=1)&&(j<=dim)", "Index out of bounds");
    // With dims {2, 3}, index {2, 1} gives 1, then 1*3 + 1 - 1 = 3; n = 0 gives 0.
    offset = offset * dim + j - 1;
  }
  return offset;
}

template <>
double* AllocElements<double>(int64_t n) {
  return RealAlloc(n);
}
template <>
int* AllocElements<int>(int64_t n) {
  return IntegerAlloc(n);
}
template <>
const char** AllocElements<const char*>(int64_t n) {
  return StringAlloc(n);
}

template <class Element>
ArrayOf<Element> ArrayDimsOnly(int ndims, const int* dims) {
  ArrayOf<Element> a{ndims, SizeAlloc(ndims < 0 ? -1 : ndims), nullptr};
  if (dims != nullptr)
    for (int k = 0; k < ndims; ++k) a.dims[k] = dims[k];
  return a;
}

template <class Element>
ArrayOf<Element> ArrayNewDims(int ndims, const int* dims) {
  ArrayOf<Element> a = ArrayDimsOnly<Element>(ndims, dims);
  // The count goes to the allocator unchecked, -1 and INT64_MAX included.
  a.data = AllocElements<Element>(ShapeElementCount(a.ndims, a.dims));
  return a;
}

// The template bodies are visible only here, so each element type needs its instantiation to link.
template ArrayOf<double> ArrayDimsOnly<double>(int, const int*);
template ArrayOf<int> ArrayDimsOnly<int>(int, const int*);
template ArrayOf<const char*> ArrayDimsOnly<const char*>(int, const int*);
template ArrayOf<double> ArrayNewDims<double>(int, const int*);
template ArrayOf<int> ArrayNewDims<int>(int, const int*);
template ArrayOf<const char*> ArrayNewDims<const char*>(int, const int*);

void CheckListLength(int declared, int given) {
  modelAssert(declared == given, "count==ndims", "Wrong number of sizes or indices for array");
}

int ArraySize(int ndims, const int* dims, int i) {
  // With ndims 0 no i meets the condition.
  modelAssert((i >= 1) && (i <= ndims), "(i>=1)&&(i<=a.ndims)",
              "Size must be between 1 and ndims of array");
  return dims[i - 1];
}
