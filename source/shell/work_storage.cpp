#include "shell/work_storage.h"
// placeholder until the work storage lands
void allocWorkStorage(int*, int*, int*, int*, int* error) { *error = 3; }
void freeWorkStorage(int*, int*, int*, int*) {}
double* workDoubles(int) { return nullptr; }
int* workInts(int, int) { return nullptr; }
char* workChars(int) { return nullptr; }
