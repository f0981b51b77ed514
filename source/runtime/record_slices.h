// Record-array slicing: a.f for an array a of records and a field f, and the address of
// one record of such an array.
//
// Record layout on this platform, shared by the compiled Modelica functions' records:
// every scalar field takes one slot of recordSlotBytes bytes (a Real as a double, an
// Integer or Boolean as an int in the first half of its slot, a String as a text pointer);
// an array-valued field takes arrayFieldSlots slots holding the array value {ndims, dims,
// data} of its family. A record is w slots wide.
//
// A record array is given as ndims, dims and the address of its first slot: its last
// dimension is w, the dimensions before it are the array's own shape; record r (row-major
// over those, from 0) begins r * w * recordSlotBytes bytes after the first slot. A field
// is given by its byte offset inside a record. Results are arrays of the field's family
// in the work memory; String slices copy the text pointers, not the texts.
#pragma once

#include <cstddef>

#include "runtime/array_shape.h"

constexpr std::size_t recordSlotBytes = 8;
constexpr std::size_t arrayFieldSlots = 3;
static_assert(sizeof(RealArray) == arrayFieldSlots * recordSlotBytes &&
                  sizeof(IntegerArray) == arrayFieldSlots * recordSlotBytes &&
                  sizeof(StringArray) == arrayFieldSlots * recordSlotBytes,
              "an array-valued record field is three slots: ndims, dims, data");

// The slot at n 1-based indices: first + recordSlotBytes * FlatIndex(n, dims, indices),
// with FlatIndex's tests ("(j>=1)&&(j<=dim)" / "Index out of bounds").
void* RecordElementAddressAt(int ndims, const int* dims, void* first, const int* indices);
template <class... Indices>
void* RecordElementAddress(int ndims, const int* dims, void* first, Indices... indices) {
  const int list[] = {static_cast<int>(indices)..., 0};
  CheckListLength(ndims, static_cast<int>(sizeof...(indices)));
  return RecordElementAddressAt(ndims, dims, first, list);
}

// A scalar field of every record: an array of the record array's dims without w, in
// row-major order of the records (empty for a record array with a zero dimension).
RealArray RealRecordFieldSlice(int ndims, const int* dims, const void* first, std::size_t offset);
IntegerArray IntegerRecordFieldSlice(int ndims, const int* dims, const void* first,
                                     std::size_t offset);
StringArray StringRecordFieldSlice(int ndims, const int* dims, const void* first,
                                   std::size_t offset);

// An array-valued field of every record: dims of the record array without w followed by
// the field's dims, the field arrays of all records one after the other. The record
// array must not be empty ("RealNrElements(a)>0" / "Can only make record slices of
// non-empty arrays"); every record's field array must have record 0's shape
// ("RealMatchingSizes(elemi,elem)" and its Integer and String forms / "Can only slice
// homogenous record arrays").
RealArray RealRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                    std::size_t offset);
IntegerArray IntegerRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                          std::size_t offset);
StringArray StringRecordArrayFieldSlice(int ndims, const int* dims, const void* first,
                                        std::size_t offset);
