// Typed work storage on one arena per storage type.
//
// Each arena is one range of address space reserved at its first use (inaccessible,
// no swap reserved) and made accessible page-wise as its high-water mark rises. Its
// base never moves, so element indices stay valid for the whole process and for every
// instance of the simulator state, and they are computed from the arena's own base,
// never from the distance between unrelated addresses. Freed ranges are kept in an
// address-ordered free list and merged with their neighbours.
#include "common/work_storage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int elementSizes[7] = {0, 4, 4, 8, 4, 4, 1};
// Reserved bytes per type: 2^30 elements, so that every index fits an int.
constexpr size_t reserveElements = size_t{1} << 30;
constexpr size_t minimumReserve = size_t{1} << 26;
constexpr size_t allocationGranule = 16;   // a multiple of every element size

struct Arena {
  char* base = nullptr;
  size_t reserved = 0;                 // bytes of address space
  size_t committed = 0;                // bytes made accessible from the base
  size_t highWater = 0;                // bytes handed out at least once
  bool failed = false;                 // reservation failed: every allocation fails
  std::map<size_t, size_t> freeRanges; // offset -> bytes, address ordered
  std::map<size_t, size_t> blocks;     // offset of an allocation -> bytes
};

// One arena per type for the whole process: indices must outlive every reset of the
// state record, and the storage of the block set-up is freed only at the run's end.
Arena arenas[7];

bool reserveArena(Arena& a, int type) {
  if (a.base) return true;
  if (a.failed) return false;
  size_t bytes = reserveElements * static_cast<size_t>(elementSizes[type]);
  while (bytes >= minimumReserve) {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      a.base = static_cast<char*>(p);
      a.reserved = bytes;
      return true;
    }
    bytes /= 2;
  }
  a.failed = true;
  return false;
}

bool commitUpTo(Arena& a, size_t end) {
  if (end <= a.committed) return true;
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t step = size_t{1} << 20;
  if (step < page) step = page;
  size_t newEnd = (end + step - 1) / step * step;
  if (newEnd > a.reserved) newEnd = a.reserved;
  if (mprotect(a.base + a.committed, newEnd - a.committed, PROT_READ | PROT_WRITE) != 0)
    return false;
  a.committed = newEnd;
  return true;
}

// Takes `bytes` from the arena: first fit in the free list, else above the high water.
// Returns the offset, or SIZE_MAX when the arena is exhausted.
size_t takeRange(Arena& a, size_t bytes) {
  for (auto it = a.freeRanges.begin(); it != a.freeRanges.end(); ++it) {
    if (it->second < bytes) continue;
    size_t offset = it->first;
    size_t rest = it->second - bytes;
    a.freeRanges.erase(it);
    if (rest > 0) a.freeRanges[offset + bytes] = rest;
    return offset;
  }
  if (bytes > a.reserved - a.highWater) return SIZE_MAX;
  if (!commitUpTo(a, a.highWater + bytes)) return SIZE_MAX;
  size_t offset = a.highWater;
  a.highWater += bytes;
  return offset;
}

void giveBackRange(Arena& a, size_t offset, size_t bytes) {
  auto next = a.freeRanges.lower_bound(offset);
  if (next != a.freeRanges.end() && offset + bytes == next->first) {
    bytes += next->second;
    next = a.freeRanges.erase(next);
  }
  if (next != a.freeRanges.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == offset) {
      previous->second += bytes;
      offset = previous->first;
      bytes = previous->second;
      a.freeRanges.erase(previous);
    }
  }
  // The range above the high water returns to it, so large blocks do not fragment.
  if (offset + bytes == a.highWater) {
    a.highWater = offset;
    return;
  }
  a.freeRanges[offset] = bytes;
}

Arena* arenaOf(int type) {
  if (type < 1 || type > 6) return nullptr;
  Arena& a = arenas[type];
  return reserveArena(a, type) ? &a : nullptr;
}

}  // namespace

void allocWorkStorage(int* index, int* length, int* count, int* type, int* error) {
  *error = 0;
  int t = *type;
  for (int k = 0; k < *count; ++k) {
    int n = length[k];
    if (n <= 0) {
      *error = 1;
      fprintf(stderr, "Storage to be allocated is zero or negativ (len=%ld).\n",
              static_cast<long>(n));
      return;
    }
    if (t < 1 || t > 6) {
      *error = 2;
      fprintf(stderr, "Storage type (= %ld) to be allocated must be 1, 2, 3, 4.\n",
              static_cast<long>(t));
      return;
    }
    size_t size = static_cast<size_t>(elementSizes[t]);
    size_t bytes = (static_cast<size_t>(n) + 1) * size;
    bytes = (bytes + allocationGranule - 1) / allocationGranule * allocationGranule;
    Arena* a = arenaOf(t);
    size_t offset = a ? takeRange(*a, bytes) : SIZE_MAX;
    if (offset == SIZE_MAX) {
      *error = 3;
      fprintf(stderr, "Not possible to allocate storage for %ld numeric elements.\n",
              static_cast<long>(n));
      return;
    }
    memset(a->base + offset, 0, bytes);
    // The first usable element is the one after the allocation's start; its distance
    // from the start (one element) goes into the byte just before it.
    size_t distance = size;
    size_t first = offset + distance;
    a->base[first - 1] = static_cast<char>(distance);
    a->blocks[offset] = bytes;
    index[k] = static_cast<int>(first / size + 1);
  }
}

void freeWorkStorage(int* index, int*, int* count, int* type) {
  int t = *type;
  if (t < 1 || t > 6 || !arenas[t].base) return;
  Arena& a = arenas[t];
  size_t size = static_cast<size_t>(elementSizes[t]);
  for (int k = 0; k < *count; ++k) {
    long r = index[k];
    if (r < 2) continue;
    size_t first = static_cast<size_t>(r - 1) * size;
    if (first > a.highWater) continue;
    size_t distance = static_cast<unsigned char>(a.base[first - 1]);
    if (distance < 1 || distance > size || distance > first) continue;
    auto block = a.blocks.find(first - distance);
    if (block == a.blocks.end()) continue;
    size_t offset = block->first, bytes = block->second;
    a.blocks.erase(block);
    giveBackRange(a, offset, bytes);
  }
}

int workElementSize(int type) { return (type >= 1 && type <= 6) ? elementSizes[type] : 0; }

void* workElementAddress(int type, int index) {
  Arena* a = arenaOf(type);
  if (!a) return nullptr;
  return a->base + (static_cast<std::ptrdiff_t>(index) - 1) * elementSizes[type];
}

double* workDoubles(int index) {
  return static_cast<double*>(workElementAddress(storageDouble, index));
}

int* workInts(int type, int index) {
  if (type == storageDouble || type == storageChar) return nullptr;
  return static_cast<int*>(workElementAddress(type, index));
}

char* workChars(int index) { return static_cast<char*>(workElementAddress(storageChar, index)); }

long workStorageCapacity(int type) {
  Arena* a = arenaOf(type);
  if (!a) return 0;
  return static_cast<long>(a->reserved / static_cast<size_t>(elementSizes[type]));
}
