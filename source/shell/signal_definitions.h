// The signal definitions: while blockB runs with iopt 3 the model declares its states,
// derivatives, inputs, outputs, indicators, auxiliary variables and aliases; each is
// counted against what SIG and DIM promised and stored in the signal table.
#pragma once

#include "integration/block_interface.h"

#include "shell/signal_table.h"   // setInitialVariable, used by the model at iopt 4

// Category codes of the definitions.
enum SignalCategoryCode {
  categoryCodeX = 1,
  categoryCodeU = 2,
  categoryCodeY = 3,
  categoryCodeZ = 4,
  categoryCodeW = 5,
  categoryCodeXD = 6,
  categoryCodeAlias = 7,
};

// Definition modes.
enum DefinitionMode {
  definitionCountOnly = 0,
  definitionSignalTable = -1,   // the mode the block set-up uses
};

// Entry 0: required definitions and elements per category (X, U, Y, Z, W, XD, alias).
void startSignalDefinitions(const int* required, const int* requiredElements, int* mode,
                            int* IERR);
// Entries 2 to 7: scalars.
void defineState(const char* name, const char* description);
void defineStateDerivative(const char* name, const char* description);
void defineInput(const char* name, const char* description);
void defineOutput(const char* name, const char* description);
void defineIndicator(const char* name, const char* description);
void defineAuxiliary(const char* name, const char* description);
// Entry 8: alias of the index-th element (1-based) of category kind (1..7, 7 parameter),
// sign +1 or -1.
void defineAlias(const char* name, const char* description, int kind, int index, int sign);
// Entry 9: alias of the signal or parameter with that name.
void defineNamedAlias(const char* name, const char* description, const char* referenceName,
                      int sign);
// Entry 10: the last definition is constant.
void blo3co(double value);
// Entry 11: attribute flags of the last definition.
void setSignalAttributes(int flags);
// Entries 12 to 17: arrays of X, XD, U, Y, Z, W with ndim (0..6) extents.
void defineStateArray(const char* name, const char* description, int ndim, const int* extents);
void defineStateDerivativeArray(const char* name, const char* description, int ndim,
                                const int* extents);
void defineInputArray(const char* name, const char* description, int ndim, const int* extents);
void defineOutputArray(const char* name, const char* description, int ndim, const int* extents);
void defineIndicatorArray(const char* name, const char* description, int ndim,
                          const int* extents);
void defineAuxiliaryArray(const char* name, const char* description, int ndim,
                          const int* extents);
// Entry 18: alias array of elements index .. index + n - 1 (1-based) of kind 1..6.
void defineDimensionedAlias(const char* name, const char* description, int ndim,
                            const int* extents, int kind, int index, int sign);
// Entry 19: completeness check of X, U, Y, Z, W.
void checkSignalDefinitions(int* IERR);
// Entries 20, 21: listings (work-array mode only); entry 21 prints "... No signal X
// defined" there when there is no state.
void listSignalDefinitions(int* status);
void listStateSignals(int* status);
