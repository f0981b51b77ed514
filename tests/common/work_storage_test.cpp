/*
 * Exercises an allocator that hands out integer indices per element type instead of pointers;
 * workElementAddress and the typed accessors turn an index into memory. Requests go in as parallel
 * arrays of indices and lengths with a count, and the result comes back through an error code. The
 * storage is shared by the whole program, so the tests that obtain blocks free them at their end.
 * Overlap is judged on byte addresses, not on indices.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "common/work_storage.h"

namespace {

// A live block as the tests track it. The length counts elements, not bytes, and type 0 marks a
// block already freed.
struct Block {
  int type;
  int index;
  int length;
};

uintptr_t addressOf(int type, int index) {
  return reinterpret_cast<uintptr_t>(workElementAddress(type, index));
}

// One request through the array interface: the addresses of single locals serve as arrays of one
// entry. Success is told by the error code, so callers check that before using the index.
int allocOne(int type, int length, int* error) {
  int index = 0, count = 1;
  allocWorkStorage(&index, &length, &count, &type, error);
  return index;
}

// The length is passed as 0: the index and the type are what identify the block.
void freeOne(int type, int index) {
  int count = 1, unused = 0;
  freeWorkStorage(&index, &unused, &count, &type);
}

// Elements 1..length of every live block must lie in their own range: no two overlap.
void expectNoOverlap(const std::vector<Block>& blocks) {
  // Each pair is compared once, since b starts after a. Ends are one past the last byte, so blocks
  // that touch are accepted: 10 doubles cover 80 bytes, and the next block may start exactly
  // there.
  for (size_t a = 0; a < blocks.size(); ++a) {
    uintptr_t aStart = addressOf(blocks[a].type, blocks[a].index);
    uintptr_t aEnd = aStart + static_cast<uintptr_t>(blocks[a].length) *
                                  static_cast<uintptr_t>(workElementSize(blocks[a].type));
    for (size_t b = a + 1; b < blocks.size(); ++b) {
      uintptr_t bStart = addressOf(blocks[b].type, blocks[b].index);
      uintptr_t bEnd = bStart + static_cast<uintptr_t>(blocks[b].length) *
                                    static_cast<uintptr_t>(workElementSize(blocks[b].type));
      EXPECT_TRUE(aEnd <= bStart || bEnd <= aStart)
          << "blocks " << a << " and " << b << " overlap";
    }
  }
}

}  // namespace

TEST(WorkStorage, ElementSizesPerType) {
  // Entry 0 and type 7 stand for types out of range, which have size 0. The table ends at 6, so
  // the check below must not index it with 7.
  const int sizes[7] = {0, 4, 4, 8, 4, 4, 1};
  for (int type = 0; type <= 7; ++type)
    EXPECT_EQ(workElementSize(type), type <= 6 ? sizes[type] : 0) << "type " << type;
}

TEST(WorkStorage, TwoDoubleBlocksDoNotOverlapAndAreZeroedAndFreed) {
  int index[2] = {0, 0}, length[2] = {10, 20}, count = 2, type = storageDouble, error = -1;
  allocWorkStorage(index, length, &count, &type, &error);
  ASSERT_EQ(error, 0);
  double* a = workDoubles(index[0]);
  double* b = workDoubles(index[1]);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k], 0.0);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(b[k], 0.0);
  // The two blocks get values of opposite sign, a from 1 to 10 and b from -1 to -20. The first is
  // read again only after the second is written, so a write that strays into it shows.
  for (int k = 0; k < 10; ++k) a[k] = 1.0 + k;
  for (int k = 0; k < 20; ++k) b[k] = -1.0 - k;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(a[k], 1.0 + k);
  expectNoOverlap({{storageDouble, index[0], 10}, {storageDouble, index[1], 20}});
  // The byte before the first element holds the distance from the allocation's start.
  int distance = static_cast<unsigned char>(reinterpret_cast<char*>(a)[-1]);
  // At least 1 keeps the byte that was just read inside the allocation; at most 8 means a shift of
  // no more than one double.
  EXPECT_GE(distance, 1);
  EXPECT_LE(distance, 8);
  int unused = 0;
  freeWorkStorage(index, &unused, &count, &type);
  // Freed storage is handed out again, zeroed.
  int again = allocOne(storageDouble, 10, &error);
  ASSERT_EQ(error, 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(workDoubles(again)[k], 0.0);
  freeOne(storageDouble, again);
}

TEST(WorkStorage, InterleavedTypesWithLargeBlocksStayApartAndInIntRange) {
  std::vector<Block> live;
  int error = 0;
  // Large blocks of 8 MB and more between small ones of every type.
  const int largeLength = 1 << 21;
  // Small lengths run from 2 (round 0, type 1) to 42 (round 5, type 6), so the large blocks follow
  // at varying offsets.
  for (int round = 0; round < 6; ++round) {
    for (int type = 1; type <= 6; ++type) {
      int small = 1 + 7 * round + type;
      int index = allocOne(type, small, &error);
      ASSERT_EQ(error, 0);
      live.push_back({type, index, small});
      int large = largeLength + round;
      index = allocOne(type, large, &error);
      ASSERT_EQ(error, 0);
      live.push_back({type, index, large});
    }
    // Free every third block to interleave frees with allocations.
    for (size_t k = round % 3; k < live.size(); k += 3) {
      // Round 0 frees blocks 0, 3, 6 and 9 of its 12; later rounds start one further along. Freed
      // entries are only marked here, because erasing them would shift the positions the loop
      // steps through.
      freeOne(live[k].type, live[k].index);
      live[k].type = 0;
    }
    std::vector<Block> kept;
    for (const Block& b : live)
      if (b.type != 0) kept.push_back(b);
    live.swap(kept);
  }
  for (const Block& b : live) {
    EXPECT_GE(b.index, 1);
    // The sum is formed in long long, since in int it could overflow before the comparison.
    EXPECT_LE(static_cast<long long>(b.index) + b.length, static_cast<long long>(INT_MAX));
    // First and last element are writable and readable.
    char* first = static_cast<char*>(workElementAddress(b.type, b.index));
    // The highest index is the start plus length minus 1; writing that element's last byte touches
    // the very end of the block.
    char* last = static_cast<char*>(workElementAddress(b.type, b.index + b.length - 1));
    first[0] = 1;
    last[workElementSize(b.type) - 1] = 2;
    EXPECT_EQ(first[0], 1);
  }
  // Blocks are compared within their own type. Slot 0 stays empty, as marked blocks have left the
  // list.
  std::vector<Block> sameType[7];
  for (const Block& b : live) sameType[b.type].push_back(b);
  for (int type = 1; type <= 6; ++type) expectNoOverlap(sameType[type]);
  for (const Block& b : live) freeOne(b.type, b.index);
}

TEST(WorkStorage, ArenaOffersIndicesWithinIntRange) {
  for (int type = 1; type <= 6; ++type) {
    long capacity = workStorageCapacity(type);
    EXPECT_GT(capacity, 0) << "type " << type;
    // From index 1, the largest capacity accepted, 2147483646, puts the index one past the last
    // element at 2147483647, which still fits an int.
    EXPECT_LE(capacity, static_cast<long>(INT_MAX) - 1) << "type " << type;
  }
}

TEST(WorkStorage, ErrorsPrintTheirMessageOnStandardError) {
  struct Case {
    int length;
    int type;
    int error;
    const char* message;
  };
  const Case cases[] = {
      {0, 3, 1, "Storage to be allocated is zero or negativ (len=0).\n"},
      {-5, 1, 1, "Storage to be allocated is zero or negativ (len=-5).\n"},
      {10, 7, 2, "Storage type (= 7) to be allocated must be 1, 2, 3, 4.\n"},
      {10, 0, 2, "Storage type (= 0) to be allocated must be 1, 2, 3, 4.\n"},
      {INT_MAX, 3, 3, "Not possible to allocate storage for 2147483647 numeric elements.\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    int error = 0;
    allocOne(c.type, c.length, &error);
    EXPECT_EQ(error, c.error) << c.message;
    // The whole captured text is compared, so a missing newline or any extra output fails too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST(WorkStorage, RequestsBeforeAFailingOneStayAllocated) {
  // The third length is 0, so the call reports error 1 after two requests have been served.
  int index[3] = {0, 0, 0}, length[3] = {5, 6, 0}, count = 3, type = 5, error = 0;
  testing::internal::CaptureStderr();
  allocWorkStorage(index, length, &count, &type, &error);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, 1);
  ASSERT_GT(index[0], 0);
  ASSERT_GT(index[1], 0);
  int* a = workInts(5, index[0]);
  int* b = workInts(5, index[1]);
  a[4] = 7;
  b[5] = 8;
  expectNoOverlap({{5, index[0], 5}, {5, index[1], 6}});
  // Only two blocks are freed, because the failing third request never got one.
  int two = 2, unused = 0;
  freeWorkStorage(index, &unused, &two, &type);
}

TEST(WorkStorage, FreeingWithABadTypeOrIndexChangesNothing) {
  int error = 0;
  int index = allocOne(storageChar, 100, &error);
  ASSERT_EQ(error, 0);
  char* text = workChars(index);
  text[0] = 'x';
  int count = 1, unused = 0, badType = 9;
  freeWorkStorage(&index, &unused, &count, &badType);
  // An index inside the block but not at its start, with the correct type; the call before it had
  // the right index and a wrong type.
  int bogus = index + 3;
  int type = storageChar;
  freeWorkStorage(&bogus, &unused, &count, &type);
  // The block is still ours: a new block does not land on it.
  int other = allocOne(storageChar, 100, &error);
  ASSERT_EQ(error, 0);
  expectNoOverlap({{storageChar, index, 100}, {storageChar, other, 100}});
  EXPECT_EQ(text[0], 'x');
  freeOne(storageChar, index);
  freeOne(storageChar, other);
}
