// Record-array slicing, written once over the field's element type.
#include "runtime/record_slices.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "common/model_error.h"
#include "runtime/array_operations.h"

namespace {

// The value of type T stored at byte offset bytes from base (copied: slots are bytes).
template <class T>
T readAt(const void* base, int64_t bytes) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + bytes, sizeof(T));
  return value;
}

// Byte position of the field in record r of a record array w slots wide.
int64_t fieldPosition(int64_t r, int64_t w, std::size_t offset) {
  // The record number and width count records and slots while offset counts bytes, so only the
  // first product is scaled: r = 2, w = 4 and offset 8 give 2 * 4 * 8 + 8 = 72.
  return r * w * static_cast<int64_t>(recordSlotBytes) + static_cast<int64_t>(offset);
}

// Passing ndims - 1 leaves w, the last entry of dims, out of the result's shape. With dims {2, 3,
// 4} the result is 2 x 3 and its six elements are read 32 bytes apart.
template <class Element>
ArrayOf<Element> scalarFieldSlice(int ndims, const int* dims, const void* first,
                                  std::size_t offset) {
  assert(ndims >= 1);
  ArrayOf<Element> res = ArrayNewDims<Element>(ndims - 1, dims);
  const int64_t n = ShapeElementCount(res.ndims, res.dims);
  const int64_t w = dims[ndims - 1];
  for (int64_t r = 0; r < n; ++r) res.data[r] = readAt<Element>(first, fieldPosition(r, w, offset));
  return res;
}

// Record 0 sets the shape that every other record must match. Elements are copied out of each
// field array, so the result shares no storage with the records.
template <class Element>
ArrayOf<Element> arrayFieldSlice(int ndims, const int* dims, const void* first,
                                 std::size_t offset) {
  assert(ndims >= 1);
  // The same condition text in all three families.
  modelAssert(ShapeElementCount(ndims, dims) > 0, "RealNrElements(a)>0",
              "Can only make record slices of non-empty arrays");
  // The test above also guarantees that w is not zero, which the division for lenA relies on, and
  // that there is a record 0 to read.
  const int64_t w = dims[ndims - 1];
  const ArrayOf<Element> elem = readAt<ArrayOf<Element>>(first, fieldPosition(0, w, offset));
  const int64_t lenElem = ShapeElementCount(elem.ndims, elem.dims);

  // The sizes are filled in by the two loops below and data is set once the length is known.
  // Record dims {3, w} with a field of {2, 5} give {3, 2, 5}.
  ArrayOf<Element> res = ArrayDimsOnly<Element>(ndims - 1 + elem.ndims, nullptr);
  for (int k = 0; k < ndims - 1; ++k) res.dims[k] = dims[k];
  for (int k = 0; k < elem.ndims; ++k) res.dims[ndims - 1 + k] = elem.dims[k];
  const int64_t lenTemp = ShapeElementCount(res.ndims, res.dims);
  const int64_t lenA = ShapeElementCount(ndims, dims) / w;
  modelAssert(lenTemp == lenA * lenElem, "lenTemp==lenA*lenElem", "Consistency");

  res.data = AllocElements<Element>(lenTemp);
  for (int64_t r = 0; r < lenA; ++r) {
    const ArrayOf<Element> elemi = readAt<ArrayOf<Element>>(first, fieldPosition(r, w, offset));
    // This must come before the copy: the loop below reads lenElem elements from this record's
    // array, which is only valid if its shape equals that of record 0.
    modelAssert(ShapesMatch(elemi.ndims, elemi.dims, elem.ndims, elem.dims),
                familyTexts<Element>().matchingRecordElem,
                "Can only slice homogenous record arrays");
    // With lenElem = 10, record 2 fills elements 20 to 29.
    for (int64_t k = 0; k < lenElem; ++k) res.data[lenElem * r + k] = elemi.data[k];
  }
  return res;
}

}  // namespace

// The indices cover all ndims dimensions, so the last one selects a slot inside the record. With
// dims {3, 4}, indices {2, 1} give flat index 4 and an address 32 bytes on, the start of the
// second record.
void* RecordElementAddressAt(int ndims, const int* dims, void* first, const int* indices) {
  return static_cast<char*>(first) +
         static_cast<int64_t>(recordSlotBytes) * FlatIndex(ndims, dims, indices);
}

RealArray RealRecordFieldSlice(int ndims, const int* dims, const void* first, std::size_t offset) {
  return scalarFieldSlice<double>(ndims, dims, first, offset);
}
IntegerArray IntegerRecordFieldSlice(int ndims, const int* dims, const void* first,
                                     std::size_t offset) {
  return scalarFieldSlice<int>(ndims, dims, first, offset);
}
StringArray StringRecordFieldSlice(int ndims, const int* dims, const void* first,
                                   std::size_t offset) {
  return scalarFieldSlice<const char*>(ndims, dims, first, offset);
}

RealArray RealRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                    std::size_t offset) {
  return arrayFieldSlice<double>(ndims, dims, first, offset);
}
IntegerArray IntegerRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                          std::size_t offset) {
  return arrayFieldSlice<int>(ndims, dims, first, offset);
}
StringArray StringRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                        std::size_t offset) {
  return arrayFieldSlice<const char*>(ndims, dims, first, offset);
}
