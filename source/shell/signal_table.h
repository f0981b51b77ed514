// The signal table: one record per scalar element the model declared (parameters,
// string parameters, states, derivatives, inputs, outputs, indicators, auxiliary
// variables, aliases) behind record 0 for the time; the name lookups; and the
// run-time initial-variable arrays built from it.
#pragma once

#include "datafiles/simulator_settings.h"

// Type bytes of a record.
enum SignalType {
  signalTypeTime = 0,             // the time and the indicators (never an initial variable)
  signalTypeParameter = 1,
  signalTypeState = 2,
  signalTypeStateDerivative = 3,
  signalTypeOutput = 4,
  signalTypeInput = 5,
  signalTypeAuxiliary = 6,
  signalTypeAlias = 7,
  signalTypeStringParameter = 8,
};

// Category indices of the per-category lists.
enum SignalCategoryIndex {
  categoryIndexX = 0,
  categoryIndexU = 1,
  categoryIndexY = 2,
  categoryIndexZ = 3,
  categoryIndexW = 4,
  categoryIndexXD = 5,
  categoryIndexParameter = 6,
  categoryIndexTime = 7,          // the time: a lookup gives this category and index 0
};

// Attribute bits of a record.
enum SignalAttribute {
  attributeNeverStored = 0x200,       // never stored in the result
  attributeStoredWithLperf = 0x400,   // stored only with lperf
  attributeStringParameter = 0x21b,   // the flags every string parameter gets
};

struct SignalRecord {
  int flags;             // the model's attribute word (data type in the low bits)
  int type;              // SignalType
  unsigned char nameOwned;  // 1: the name is a copy made here (array elements)
  short constant;        // 1 for constants, parameters and string parameters
  short resultMatrix;    // written by the result-file set-up
  short resultColumn;    // written by the result-file set-up
  short aliasSign;       // +1 or -1 for a resolved alias, 0 unresolved
  int aliasTarget;       // alias: target element index (0-based), -1 unresolved
  int aliasCategory;     // alias: target category index (0-based), -1 unresolved
  int position;          // base position of the category + running number; parameters: running number
  const char* name;      // element name; array elements "name(i,j)"
  const char* description;  // description; for a string parameter its value
};

// Type byte of a category code 1..7 (X, U, Y, Z, W, XD, parameter); -1 outside.
int typeOfCategoryCode(int code);
// Category index of a type byte 0..6; -1 outside.
int categoryIndexOfType(int type);

// --- Set-up and release -------------------------------------------------------------

// Allocates the record table and the per-category lists for the required elements of the
// seven definition categories (X, U, Y, Z, W, XD, alias) plus the parameter elements and
// string parameters announced by stringParameterCount; fills record 0 ("Time").
// Returns 0, or 1 after printing the failure (nothing is kept then).
int createSignalTable(const int requiredElements[7]);
// Frees owned names, the records and the lists (safe on a table never created).
void releaseSignalTable();
// Parameter elements := nDouble + nInteger + nLogical; string parameters := nString.
void stringParameterCount(int nDouble, int nInteger, int nLogical, int nString);

// --- Writers (IERR 0 on success, 1 after the printed report) --------------------------

// One scalar of category code 1..6.
void aadcs_s__(const char* name, const char* description, int categoryCode, int* IERR);
// n array elements "name(i,j,...)" of category code 1..6 (column order).
void defineSignalArray(const char* name, const char* description, int categoryCode, int ndim,
                       const int* extents, int n, int* IERR);
// One alias of element `index` (1-based) of kind 1..7 (7 parameter); kind 9999: unresolved,
// already reported.
void aadcs_sa__(const char* name, const char* description, int kind, int index, int sign,
                int* IERR);
void defineAliasByName(const char* name, const char* description, const char* referenceName,
                       int sign, int* IERR);
// n alias elements of kind 1..6, element e aliasing element index - 1 + e (1-based index).
void defineAliasArray(const char* name, const char* description, int kind, int ndim,
                      const int* extents, int n, int index, int sign, int* IERR);
// Parameter type 3 DOUBLE, 1 INTEGER, -1 LOGICAL.
void defineParameterScalar(const char* name, const char* description, int parameterType,
                           int* IERR);
void aadcp_s__(const char* name, const char* description, int parameterType, int ndim,
               const int* extents, int n, int* IERR);
void defineStringParameterRecord(const char* name, const char* value, int* IERR);
// Marks the last definition constant (inputs, outputs, indicators, auxiliaries only).
void markSignalConstant(double value, int* IERR);
void setLastSignalFlags(int flags);
void setLastParameterFlags(int flags);

// --- Lookups -----------------------------------------------------------------------

// Exact name over the non-alias records: category := category index of the record, index :=
// position - base (0-based), always inside its vector: "Time" gives categoryIndexTime and
// index 0, an indicator element categoryIndexZ and its index in Z; none: both -1.
void findSignalByName(const char* name, int* category, int* index);
// Blanks in either name ignored, aliases included (their target and own sign); a plain
// record gives sign 1; none (or an unresolved alias): category and index -1, sign untouched.
void lookupSignalByName(const char* name, int* category, int* index, int* sign);

// --- Accessors of a table (for hosts and tests) ------------------------------------------
int signalRecordCount();
const SignalRecord* signalRecordAt(int record);   // null outside 0..records used - 1
// Record number of the element-th (0-based) entry of a category list; -1 outside.
int signalRecordOfCategory(int categoryIndex, int element);
// Number of elements of a type: 1 parameter elements, 2 X, 4 Y, 5 U, 6 W capacity; else 0.
int signalCountOfType(int type);
// The vector place of a record that is not an alias, as findSignalByName gives it:
// category index and index (the time categoryIndexTime and 0, an indicator categoryIndexZ).
// false for an alias, a string parameter or a bad record number (nothing stored).
bool signalRecordPlace(int record, int* category, int* index);

// --- Initial-variable arrays -------------------------------------------------------------

// Builds the arrays from the finished table (once per run). 0 success, 1 failure.
int allocInitialVariables();
// Called by the model at iopt 4: element is 1-based within its type (1..6); kind 1 fixed,
// 2 desired, 3 free, other: leave. Out-of-range calls are ignored.
void setInitialVariable(int type, int element, double value, double min, double max,
                        double nominal, int kind);
void freeInitialVariables();
// The stored elements per category and the entry array; returns the name array (null when
// none). The arrays hold initialVariableCount() entries, one per stored record of types 1
// to 6 and 8 (np + 2 nx + ny + nu + nw + nStrings when every derivative was defined).
const char** getInitialVariables(int* np, int* nx, int* ny, int* nu, int* nw, int* nStrings,
                                 InitialVariable** entries);
const char** getInitialVariableDescriptions();
int initialVariableCount();
