// The work memory of the Modelica array run time: four static element buffers and the
// simple-string area, allocated by advancing a position and released by marks.
//
// Nothing is freed one by one. A compiled function opens a scope on entry and closes it
// on exit:
//   WorkMemoryMark entry = MarkWorkMemory();   char* texts = GetStringMark();
//   ... MarkWorkMemory(); <statement with temporaries>; ReleaseToLastMark(); ...
//   RestoreWorkMemory(entry);                  SetStringMark(texts);
// The model-call reset (resetModelCall) empties everything with ResetWorkMemory, so no
// array or text made during a model evaluation outlives it.
//
// Positions are element indices into their buffer; a position never passes the buffer's
// end. Every allocation keeps the next free position strictly below the capacity, so at
// most capacity - 1 elements of a buffer are in use at once. A failed allocation leaves
// the position unchanged and ends in the model error report with the buffer's condition
// text and message.
#pragma once

#include <cstdint>

// Capacities in elements (bytes for the string area).
constexpr long realBufferCapacity = 100000;      // doubles: elements of Real arrays
constexpr long integerBufferCapacity = 50000;    // ints: elements of Integer and Boolean arrays
constexpr long sizeBufferCapacity = 50000;       // ints: the dims vectors of all arrays
constexpr long stringBufferCapacity = 10000;     // text pointers: elements of String arrays
constexpr long simpleStringCapacity = 100000;    // bytes: zero-terminated run-time texts

// The next free element of each array buffer (an index into it).
struct WorkMemoryPlace {
  long Realbuffer;
  long Integerbuffer;
  long Sizebuffer;
  long Stringbuffer;
};

// The current positions and the positions saved by the most recent MarkWorkMemory.
struct WorkMemoryMark {
  WorkMemoryPlace place;
  WorkMemoryPlace lastMark;
};

// The one mark of the array run time (process-wide: generated code and every compiled
// function share the buffers). startMark holds the start of every buffer in both halves.
extern WorkMemoryMark currentMark;
extern const WorkMemoryMark startMark;

// currentMark := startMark and the string area emptied.
void ResetWorkMemory();   // declared also in runtime/runtime_services.h
// The reset at the end of every model call: ResetWorkMemory, and the function-call
// trace emptied.
void resetModelCall();
// Returns currentMark as it was, then lastMark := place.
WorkMemoryMark MarkWorkMemory();
// The same mark, returning only the positions of place.
WorkMemoryPlace MarkWorkMemoryPlace();
// place := lastMark: frees everything allocated since the last mark.
void ReleaseToLastMark();
// currentMark := mark (both halves; restores the enclosing scope's lastMark too).
void RestoreWorkMemory(WorkMemoryMark mark);

// n uninitialised elements of a buffer. A negative count, or one that would reach the
// buffer's end, fails with the buffer's condition text and message. Counts are 64-bit so
// that an overflowing product of dims fails the same way.
double* RealAlloc(int64_t n);
int* IntegerAlloc(int64_t n);
int* SizeAlloc(int64_t n);
const char** StringAlloc(int64_t n);

// --- Simple-string area -------------------------------------------------------------------

// The next free byte of the string area (a saved string mark).
char* GetStringMark();
// stringmark := mark; a null mark, or one outside the string area, changes nothing.
void SetStringMark(char* mark);
// len + 1 bytes at stringmark; fails with "stringmark+len+1<Endsimplestring" /
// "Room to allocate string" when they do not fit below the area's end (or len < 0).
char* SimpleStringAlloc(int64_t len);
// The same test without failing: null and nothing changed when the bytes do not fit.
char* SimpleStringAllocOrNull(int64_t len);
// Keeps the result text s and releases the rest of the area above the saved mark m:
// s outside [m, stringmark) is returned unchanged with stringmark := m; otherwise s is
// moved down to m and stringmark placed just behind its terminating zero.
char* KeepResultString(char* s, char* m);
// Its argument, or "" for a null pointer.
const char* NullToEmptyString(const char* text);

// The buffers, in the order of their table of texts.
enum WorkBuffer {
  workRealBuffer = 0,
  workIntegerBuffer = 1,
  workSizeBuffer = 2,
  workStringBuffer = 3,
  workSimpleStrings = 4,
};
// Condition text and message of an exhausted buffer (the model error report's texts).
struct WorkBufferTexts {
  const char* condition;
  const char* message;
};
extern const WorkBufferTexts workBufferTexts[5];
