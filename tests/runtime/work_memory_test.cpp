// The array work memory: capacities, marks, the string area and its result texts.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/work_memory.h"
#include "runtime_test_support.h"

namespace {

using runtime_test::RuntimeTest;

class WorkMemoryTest : public RuntimeTest {};

// One row per buffer: its allocator (as an address of the first element), its capacity
// and its position.
struct BufferCase {
  WorkBuffer buffer;
  long capacity;
  const void* (*alloc)(int64_t);
  long WorkMemoryPlace::*place;
};

const BufferCase bufferCases[] = {
    {workRealBuffer, 100000, [](int64_t n) -> const void* { return RealAlloc(n); },
     &WorkMemoryPlace::Realbuffer},
    {workIntegerBuffer, 50000, [](int64_t n) -> const void* { return IntegerAlloc(n); },
     &WorkMemoryPlace::Integerbuffer},
    {workSizeBuffer, 50000, [](int64_t n) -> const void* { return SizeAlloc(n); },
     &WorkMemoryPlace::Sizebuffer},
    {workStringBuffer, 10000, [](int64_t n) -> const void* { return StringAlloc(n); },
     &WorkMemoryPlace::Stringbuffer},
};

TEST_F(WorkMemoryTest, CapacityMinusOneFitsAndTheCapacityFailsWithTheBuffersTexts) {
  for (const BufferCase& c : bufferCases) {
    SCOPED_TRACE(workBufferTexts[c.buffer].condition);
    ResetWorkMemory();
    EXPECT_EQ(errorOf([&] { c.alloc(c.capacity - 1); }), "");
    EXPECT_EQ(currentMark.place.*c.place, c.capacity - 1);
    // One more element would reach the end; an empty allocation still fits. A failure
    // moves nothing.
    const std::string report = assertionReport(workBufferTexts[c.buffer].condition,
                                               workBufferTexts[c.buffer].message);
    EXPECT_EQ(errorOf([&] { c.alloc(1); }), report);
    EXPECT_EQ(errorOf([&] { c.alloc(0); }), "");
    EXPECT_EQ(currentMark.place.*c.place, c.capacity - 1);

    ResetWorkMemory();
    EXPECT_EQ(errorOf([&] { c.alloc(c.capacity); }), report);
    // Negative and overflowing counts fail the same way and leave the position alone.
    c.alloc(10);
    for (int64_t bad : {int64_t{-1}, int64_t{-100000}, INT64_MAX, INT64_MIN})
      EXPECT_EQ(errorOf([&] { c.alloc(bad); }), report) << bad;
    EXPECT_EQ(currentMark.place.*c.place, 10);
  }
}

TEST_F(WorkMemoryTest, TheMessagesNameTheBufferToEnlarge) {
  EXPECT_STREQ(workBufferTexts[workRealBuffer].message,
               "Out of memory for reals\nIt could due to too large matrices, infinite recursion, "
               "or uninitialized variables.\nYou can increase the size of 'Realbuffer' in "
               "tarvik/source/matrixop.");
  EXPECT_STREQ(workBufferTexts[workSizeBuffer].message,
               "Out of memory for array dimensions\nIt could due to too many matrices, infinite "
               "recursion, or uninitialized variables.\nYou can increase the size of "
               "'Sizebuffer' in tarvik/source/matrixop.");
}

TEST_F(WorkMemoryTest, AllocationsAreConsecutiveAndReleasedByMarks) {
  double* a = RealAlloc(3);
  WorkMemoryMark outer = MarkWorkMemory();   // a function's entry mark
  EXPECT_EQ(outer.place.Realbuffer, 3);
  EXPECT_EQ(outer.lastMark.Realbuffer, 0);
  double* b = RealAlloc(5);
  EXPECT_EQ(b, a + 3);

  // A statement scope inside the function: mark, allocate, release.
  MarkWorkMemory();
  int* i = IntegerAlloc(7);
  RealAlloc(2);
  ReleaseToLastMark();
  EXPECT_EQ(currentMark.place.Realbuffer, 8);
  EXPECT_EQ(currentMark.place.Integerbuffer, 0);
  EXPECT_EQ(IntegerAlloc(1), i);

  // Leaving the function restores the enclosing scope's last mark as well.
  RestoreWorkMemory(outer);
  EXPECT_EQ(currentMark.place.Realbuffer, 3);
  EXPECT_EQ(currentMark.lastMark.Realbuffer, 0);
  EXPECT_EQ(MarkWorkMemoryPlace().Realbuffer, 3);

  ResetWorkMemory();
  EXPECT_EQ(std::memcmp(&currentMark, &startMark, sizeof currentMark), 0);
  EXPECT_EQ(RealAlloc(1), a);
}

TEST_F(WorkMemoryTest, TheModelCallResetEmptiesEveryBuffer) {
  RealAlloc(4);
  IntegerAlloc(3);
  SizeAlloc(2);
  StringAlloc(1);
  MarkWorkMemory();
  char* start = GetStringMark();
  SimpleStringAlloc(10);
  resetModelCall();
  EXPECT_EQ(std::memcmp(&currentMark, &startMark, sizeof currentMark), 0);
  EXPECT_EQ(GetStringMark(), start);
}

TEST_F(WorkMemoryTest, StringAreaAllocatesLenPlusOneAndFailsAtItsEnd) {
  char* start = GetStringMark();
  char* text = SimpleStringAlloc(4);
  EXPECT_EQ(text, start);
  EXPECT_EQ(GetStringMark(), start + 5);
  SetStringMark(nullptr);
  EXPECT_EQ(GetStringMark(), start + 5);
  SetStringMark(start);
  EXPECT_EQ(GetStringMark(), start);

  // 100000 bytes: a text of 99998 characters fits, one more does not.
  const std::string report = assertionReport("stringmark+len+1<Endsimplestring",
                                             "Room to allocate string");
  EXPECT_EQ(errorOf([] { SimpleStringAlloc(100000 - 1); }), report);
  EXPECT_EQ(errorOf([] { SimpleStringAlloc(-5); }), report);
  EXPECT_EQ(GetStringMark(), start);
  EXPECT_EQ(SimpleStringAllocOrNull(100000 - 1), nullptr);
  EXPECT_EQ(GetStringMark(), start);
  EXPECT_EQ(SimpleStringAlloc(100000 - 2), start);
  EXPECT_EQ(errorOf([] { SimpleStringAlloc(0); }), report);
}

TEST_F(WorkMemoryTest, KeepResultStringMovesATextAboveTheMarkDownToIt) {
  char* mark = GetStringMark();
  std::strcpy(SimpleStringAlloc(9), "temporary");
  char* result = SimpleStringAlloc(6);
  std::strcpy(result, "result");
  EXPECT_EQ(KeepResultString(result, mark), mark);
  EXPECT_STREQ(mark, "result");
  EXPECT_EQ(GetStringMark(), mark + 7);

  // A text below the mark (an argument of the caller) comes back unchanged, and the
  // area above the mark is released.
  char* inner = GetStringMark();
  SimpleStringAlloc(3);
  EXPECT_EQ(KeepResultString(mark, inner), mark);
  EXPECT_EQ(GetStringMark(), inner);
  // So does a text outside the area.
  const char* literal = "literal";
  EXPECT_EQ(KeepResultString(const_cast<char*>(literal), inner), literal);
  EXPECT_EQ(GetStringMark(), inner);

  EXPECT_STREQ(NullToEmptyString(nullptr), "");
  EXPECT_EQ(NullToEmptyString(literal), literal);
}

}  // namespace
