// The array work memory: buffers, marks, bump allocators and the simple-string area.
#include "runtime/work_memory.h"

#include <cstdint>
#include <cstring>

#include "runtime/runtime_services.h"
#include "common/model_error.h"

const WorkBufferTexts workBufferTexts[5] = {
    {"currentMark.place.Realbuffer<EndRealbuffer",
     "Out of memory for reals\nIt could due to too large matrices, infinite recursion, or "
     "uninitialized variables.\nYou can increase the size of 'Realbuffer' in "
     "tarvik/source/matrixop."},
    {"currentMark.place.Integerbuffer<EndIntegerbuffer",
     "Out of memory for integers\nIt could due to too large matrices, infinite recursion, or "
     "uninitialized variables.\nYou can increase the size of 'Integerbuffer' in "
     "tarvik/source/matrixop."},
    {"currentMark.place.Sizebuffer<EndSizebuffer",
     "Out of memory for array dimensions\nIt could due to too many matrices, infinite "
     "recursion, or uninitialized variables.\nYou can increase the size of 'Sizebuffer' in "
     "tarvik/source/matrixop."},
    {"currentMark.place.Stringbuffer<EndStringbuffer",
     "Out of memory for strings\nIt could due to too large matrices, infinite recursion, or "
     "uninitialized variables.\nYou can increase the size of 'Stringbuffer' in "
     "tarvik/source/matrixop."},
    {"stringmark+len+1<Endsimplestring", "Room to allocate string"},
};

// The buffers and the current mark are process-wide: generated equations and every
// compiled function allocate from the same memory and release it by marks.
WorkMemoryMark currentMark = {};
const WorkMemoryMark startMark = {};

namespace {

double Realbuffer[realBufferCapacity];
int Integerbuffer[integerBufferCapacity];
int Sizebuffer[sizeBufferCapacity];
const char* Stringbuffer[stringBufferCapacity];
char simpleStringArea[simpleStringCapacity];

// Index of the next free byte of the string area.
long stringmark = 0;

// True when n more elements fit below the capacity with room to spare (the end itself
// is never reached). A negative n never fits.
bool fits(long place, int64_t n, long capacity) {
  return n >= 0 && n < static_cast<int64_t>(capacity) - place;
}

// Advances place by n or fails with the buffer's texts; returns the old place.
long advance(long& place, int64_t n, long capacity, WorkBuffer buffer) {
  if (!fits(place, n, capacity))
    modelAssert(0, workBufferTexts[buffer].condition, workBufferTexts[buffer].message);
  const long old = place;
  place += static_cast<long>(n);
  return old;
}

bool insideStringArea(const char* p) {
  const auto address = reinterpret_cast<uintptr_t>(p);
  const auto start = reinterpret_cast<uintptr_t>(simpleStringArea);
  return address >= start && address < start + simpleStringCapacity;
}

}  // namespace

void ResetWorkMemory() {
  currentMark = startMark;
  stringmark = 0;
}

void resetModelCall() {
  ResetWorkMemory();
  FunctionCallTrace = nullptr;
}

WorkMemoryMark MarkWorkMemory() {
  const WorkMemoryMark old = currentMark;
  currentMark.lastMark = currentMark.place;
  return old;
}

WorkMemoryPlace MarkWorkMemoryPlace() { return MarkWorkMemory().place; }

void ReleaseToLastMark() { currentMark.place = currentMark.lastMark; }

void RestoreWorkMemory(WorkMemoryMark mark) { currentMark = mark; }

double* RealAlloc(int64_t n) {
  return Realbuffer +
         advance(currentMark.place.Realbuffer, n, realBufferCapacity, workRealBuffer);
}

int* IntegerAlloc(int64_t n) {
  return Integerbuffer + advance(currentMark.place.Integerbuffer, n, integerBufferCapacity,
                                 workIntegerBuffer);
}

int* SizeAlloc(int64_t n) {
  return Sizebuffer +
         advance(currentMark.place.Sizebuffer, n, sizeBufferCapacity, workSizeBuffer);
}

const char** StringAlloc(int64_t n) {
  return Stringbuffer +
         advance(currentMark.place.Stringbuffer, n, stringBufferCapacity, workStringBuffer);
}

// --- Simple-string area ---------------------------------------------------------------------

char* GetStringMark() { return simpleStringArea + stringmark; }

void SetStringMark(char* mark) {
  if (mark != nullptr && insideStringArea(mark)) stringmark = mark - simpleStringArea;
}

char* SimpleStringAllocOrNull(int64_t len) {
  if (len < 0 || !fits(stringmark, len + 1, simpleStringCapacity)) return nullptr;
  char* text = simpleStringArea + stringmark;
  stringmark += static_cast<long>(len) + 1;
  return text;
}

char* SimpleStringAlloc(int64_t len) {
  char* text = SimpleStringAllocOrNull(len);
  if (text == nullptr)
    modelAssert(0, workBufferTexts[workSimpleStrings].condition,
                workBufferTexts[workSimpleStrings].message);
  return text;
}

char* KeepResultString(char* s, char* m) {
  if (!insideStringArea(m)) return s;
  const long markIndex = m - simpleStringArea;
  // A text outside the region being released is returned unchanged.
  if (s == nullptr || !insideStringArea(s) || s - simpleStringArea < markIndex ||
      s - simpleStringArea >= stringmark) {
    stringmark = markIndex;
    return s;
  }
  const long sIndex = s - simpleStringArea;
  const void* end = std::memchr(s, '\0', static_cast<size_t>(stringmark - sIndex));
  if (end == nullptr) return s;   // not terminated below stringmark: change nothing
  const long length = static_cast<const char*>(end) - s + 1;
  std::memmove(m, s, static_cast<size_t>(length));
  stringmark = markIndex + length;
  return m;
}

const char* NullToEmptyString(const char* text) { return text != nullptr ? text : ""; }
