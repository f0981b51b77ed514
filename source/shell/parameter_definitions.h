// The parameter definitions: the model declares its parameters while blockB runs with
// iopt 3; each definition is counted against the numbers the model promised, stored in
// the signal table, and the parameter vectors DP, IP and LP are kept in work storage.
#pragma once

#include "integration/block_interface.h"

// Parameter types.
enum ParameterType {
  parameterDouble = 3,
  parameterInteger = 1,
  parameterLogical = -1,
};

// Slot value of a parameter vector without elements.
constexpr int noParameterStorage = 10000;

// Start (entry 0). dims points at DIM(1..); DIM(6), DIM(7), DIM(8) and DIM(14) are read.
// mode 0 count only, -1 signal table, 1 work arrays.
void startParameterDefinitions(const char* blockName, int* blockNumber, int* sig6,
                               const int* dims, int* mode, int* IERR);
// Entries 2 and 3: bounds of the last DOUBLE / INTEGER parameter (work-array mode only).
void BLO3MD(double* minimum, double* maximum, int* i1, int* i2);
void BLO3MI(int* minimum, int* maximum, int* i1, int* i2);
// Entry 4: a scalar DOUBLE parameter (the one kind the model uses).
void defineDoubleParameter(const char* name, const char* description);
// Entries 5, 6: scalar INTEGER and LOGICAL parameters.
void defineIntegerParameter(const char* name, const char* description);
void defineLogicalParameter(const char* name, const char* description);
// Entries 7, 8, 9: parameters with NDIM (0..6) dimensions.
void defineDoubleParameterArray(const char* name, const char* description, int ndim,
                                const int* extents);
void defineIntegerParameterArray(const char* name, const char* description, int ndim,
                                 const int* extents);
void defineLogicalParameterArray(const char* name, const char* description, int ndim,
                                 const int* extents);
// Entry 10: attribute flags of the last definition.
void setParameterAttributes(int flags);
// Entry 11: completeness check and conversion of IP and LP into DP.
void checkParameterDefinitions(int* IERR);
// Entry 12: copies IP and LP into DP.
void refreshDoubleParameters();
// Entry 13: listing (work-array mode only; prints nothing otherwise).
void listParameterDefinitions(int* status);

// A string parameter: stored in the signal table (errors are reported there).
void defineStringParameter(const char* name, const char* value);

// Short upper-case name made unique against the first count entries of list (fields of
// listWidth characters); rc 0 same as the name, 1 changed, 2 impossible.
void uniqueShortName(const char* name, int count, const char* list, char* shortName, int* rc,
                     int listWidth, int shortWidth);

// Parameter vectors: the DP slot's double pointer (element 1 at [0]) or null.
double* parameterValues();
