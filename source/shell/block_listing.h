// The block description listing and the name vectors over the signal table.
#pragma once

// Entry 0: keeps the answers of the block-definition protocol (SIG[6], DIM[16]).
void storeBlockDescription(const char* blockName, int* instantiation, int* modelType,
                           int* stepEvents, int* analyticJacobian, const int* sig,
                           const int* dim, int nameLength);
// Entry 1: prints the listing as information lines; status := 0.
void listBlockDescription(int* passedOn1, int* passedOn2, int* status);

// Newly allocated vectors of name pointers (the caller frees the vector, not the names),
// null when the allocation fails.
const char** collectParameterNames();   // parameters, room for max(1, elements)
const char** collectXuyNames();         // states, inputs, outputs, room for max(1, nx+nu+ny)

// Name of the i-th (from 0) state, input or output; null outside the list.
const char* stateSignalName(int i);
const char* inputSignalName(int i);
const char* outputSignalName(int i);
int inputSignalCount();

// The names vector of the result description and its count (kept by the result file).
const char** resultSignalNames(int* count);
