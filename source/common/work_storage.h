// Typed work storage: arrays addressed by 1-based element indices per storage type.
// Element r of type t lies at base(t) + size(t) * (r - 1); each type has its own
// arena, reserved once for the whole process, so that its base never moves and every
// index fits an int. A block keeps, in the byte just before its first element, the
// distance in bytes (1 to the element size) from the start of its allocation.
#pragma once

// Storage types and their element sizes: 1, 2, 4, 5 ints (4 bytes), 3 doubles, 6 chars.
enum WorkStorageType {
  storageInt1 = 1,
  storageInt2 = 2,
  storageDouble = 3,
  storageInt4 = 4,
  storageInt5 = 5,
  storageChar = 6,
};

// The six slots filled by the block set-up.
struct WorkStorageSlice {
  int dp, ip, lp, duser, blockLayout, luser;
};

// Allocates count blocks of length[k] + 1 zeroed elements of one type; index[k] is the
// 1-based index of each block's first usable element. error: 0 ok, 1 length <= 0,
// 2 bad type, 3 no storage (each printed on stderr). Blocks before a failing request
// stay allocated.
void allocWorkStorage(int* index, int* length, int* count, int* type, int* error);
// Releases count blocks by their indices (a type outside 1..6 is skipped; an index that
// is not the start of a block of that type is ignored).
void freeWorkStorage(int* index, int* unused, int* count, int* type);

// Address of element `index` of a storage type (index may run past a block's first element).
double* workDoubles(int index);
int* workInts(int type, int index);
char* workChars(int index);
// Element size of a type (0 outside 1..6) and the address of an element of any type.
int workElementSize(int type);
void* workElementAddress(int type, int index);
// Largest index an arena of the type can hand out (0 outside 1..6 or when it could
// not be reserved).
long workStorageCapacity(int type);
