// Typed work storage: arrays addressed by 1-based element indices per storage type.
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
// 2 bad type, 3 no storage.
void allocWorkStorage(int* index, int* length, int* count, int* type, int* error);
// Releases count blocks by their indices (a type outside 1..6 is skipped).
void freeWorkStorage(int* index, int* unused, int* count, int* type);

// Address of element `index` of a storage type (index may run past a block's first element).
double* workDoubles(int index);
int* workInts(int type, int index);
char* workChars(int index);
