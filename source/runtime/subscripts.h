// Subscript lists and the subscripting engine that the three array families share:
// reading a[...] (a new array in work memory) and assigning a[...] := b.
//
// A subscript list is an array of items, one per subscripted dimension, optionally
// ended by the end item; generated code writes it as a braced list:
//   RealSubscript(a, {SubscriptVector(rows), SubscriptAll()})        // a[rows, :]
//   RealAssignSubscript(b, a, {SubscriptIndex(2), SubscriptRange(1, 3)})  // a[2, 1:3] := b
// Dimensions without a subscript are taken whole. The items are copied into the table
// VA_handler, which holds at most 96 entries with the end item (95 subscripts); a longer
// list fails with "i+4<sizeof(VA_handler)/sizeof(*VA_handler)" / "Out of memory for
// va_list". The table is filled and walked inside one operation, which must not be
// re-entered while it runs.
#pragma once

#include <initializer_list>

#include "runtime/array_shape.h"

enum SubscriptKind {
  subscriptAll = 0,         // ':' the whole dimension
  subscriptRange = 1,       // start:stop
  subscriptRangeStep = 2,   // start:step:stop
  subscriptVector = 3,      // an Integer index vector
  subscriptIndex = 4,       // one scalar index
  subscriptEnd = 5,         // end of the list
};

struct SubscriptItem {
  int kind;              // SubscriptKind
  int first;             // range start, or the scalar index
  int second;            // range step (1 for start:stop)
  int third;             // range stop
  IntegerArray vector;   // index vector of kind 3 (its dims and data by pointer)
};

inline SubscriptItem SubscriptAll() { return {subscriptAll, 0, 0, 0, {}}; }
inline SubscriptItem SubscriptRange(int start, int stop) {
  return {subscriptRange, start, 1, stop, {}};
}
inline SubscriptItem SubscriptRangeStep(int start, int step, int stop) {
  return {subscriptRangeStep, start, step, stop, {}};
}
inline SubscriptItem SubscriptVector(IntegerArray v) { return {subscriptVector, 0, 0, 0, v}; }
inline SubscriptItem SubscriptIndex(int i) { return {subscriptIndex, i, 0, 0, {}}; }
inline SubscriptItem SubscriptEnd() { return {subscriptEnd, 0, 0, 0, {}}; }

// The table of the subscript list being walked.
constexpr int subscriptTableSize = 100;
extern SubscriptItem VA_handler[subscriptTableSize];

// Copies the count items (up to and including an end item) into VA_handler and ends the
// table with the end item. A kind outside 0..5 fails with "(kind>=0)&&(kind<=5)" /
// "Internal error in subscripting: unknown subscript kind"; a range step of 0 with
// "step!=0" / "Range subscripting: step must not be zero". Returns VA_handler.
SubscriptItem* ReadSubscriptList(const SubscriptItem* items, int count);

// a[...] as a new array in work memory (dims in Sizebuffer, elements in the family's
// buffer), and out[...] := b, reading b from a copy so that overlapping parts take the
// old values.
template <class Element>
ArrayOf<Element> SubscriptArray(ArrayOf<Element> a, const SubscriptItem* items, int count);
template <class Element>
void AssignSubscriptArray(ArrayOf<Element> b, ArrayOf<Element> out, const SubscriptItem* items,
                          int count);

// The family operations.
inline RealArray RealSubscript(RealArray a, std::initializer_list<SubscriptItem> list) {
  return SubscriptArray(a, list.begin(), static_cast<int>(list.size()));
}
inline void RealAssignSubscript(RealArray b, RealArray out,
                                std::initializer_list<SubscriptItem> list) {
  AssignSubscriptArray(b, out, list.begin(), static_cast<int>(list.size()));
}
inline IntegerArray IntegerSubscript(IntegerArray a, std::initializer_list<SubscriptItem> list) {
  return SubscriptArray(a, list.begin(), static_cast<int>(list.size()));
}
inline void IntegerAssignSubscript(IntegerArray b, IntegerArray out,
                                   std::initializer_list<SubscriptItem> list) {
  AssignSubscriptArray(b, out, list.begin(), static_cast<int>(list.size()));
}
inline StringArray StringSubscript(StringArray a, std::initializer_list<SubscriptItem> list) {
  return SubscriptArray(a, list.begin(), static_cast<int>(list.size()));
}
inline void StringAssignSubscript(StringArray b, StringArray out,
                                  std::initializer_list<SubscriptItem> list) {
  AssignSubscriptArray(b, out, list.begin(), static_cast<int>(list.size()));
}
