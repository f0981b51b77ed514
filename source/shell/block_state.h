// State of the block interface kept in the simulator state: parameter position,
// block settings, definition counters, block description, the model's work arrays,
// and the signal table with the initial-variable arrays.
#pragma once

#include "datafiles/simulator_settings.h"

struct SignalRecord;  // one element of the signal table (shell/signal_table.h)

// Values the model and the run time exchange through the block settings.
struct BlockSettings {
  double integrationDoubles[5];   // read by BLO3SID: tEps, DelayMin, tEnd, EvEps, tolerance
  double blockDoubles[8];         // written by BLO3DD: stop time, output interval, h0, ...
  double blosstStep;              // next communication step set by blosst
  int textFlags[6];               // help-text flags (block, model) and four further flags
  int integrationInts[4];         // read by BLO3SII: precision, message flags, event iterations, fixed step
  int blockInts[6];               // written by BLO3DI: FMAX, OrdMax, stiffness hint, Dense, precision, nCom
  int scalingIndex;               // work-storage index of the state-scaling vector
  int scalingLength;              // its length; -1 until setBlockInfo
  int gu;                         // GU flag of BLO3UX
  int fourthFlag;                 // returned with GU
  int gxd, kxd;                   // GXD and KXD flags of BLO3UX
  int blosstCalled;               // 1 once blosst was called
  char blockDescription[133];     // 132 characters, blank after a reset
  char blockVersion[9];
  char blockHelp[256];
  char modelDescription[133];
  char modelVersion[9];
  char modelHelp[256];
  char modelName[256];
};

// Counters of the parameter definitions (types 3 DOUBLE, 1 INTEGER, -1 LOGICAL).
struct ParameterDefinitionState {
  char blockName[9];              // 8 characters, blank-filled
  int blockNumber;
  int requiredParameters;         // SIG(6)
  int requiredElements[3];        // DOUBLE, INTEGER, LOGICAL: DIM(6), DIM(7), DIM(8)
  int definedElements[3];
  int definedParameters;
  int largestNdim;
  int mode;                       // 0 count only, -1 signal table, 1 work arrays
  int errorFlag;                  // sticky: set by the first rejected definition
  int dimCopy[3];                 // copies of DIM(6), DIM(7), DIM(8)
  int lastType;                   // type of the last accepted definition (0: none)
  int dpIndex, ipIndex, lpIndex;  // work-storage indices (10000: no elements)
  int allocated[3];               // 1 when DP, IP, LP hold storage
};

// Counters of the signal definitions, per category X, U, Y, Z, W, XD, alias.
struct SignalDefinitionState {
  int defined[7];
  int elements[7];
  int required[7];
  int requiredElements[7];
  int totalDefinitions;           // 1 + sum of required (the 1 counts the time)
  int totalElements;              // 1 + sum of requiredElements
  int runningRequired[6];         // running sums of required over categories 1..6
  int mode;                       // 0 count only, -1 signal table, > 0 work arrays
  int errorFlag;                  // sticky: set by the first rejected definition
};

// Answers of the block-definition protocol kept for the description listing.
struct BlockDescription {
  char blockName[9];
  int instantiation;              // INFO(1) after iopt 1
  int modelType;                  // INFO(1) after iopt 2
  int stepEvents;                 // INFO(2)
  int analyticJacobian;           // INFO(3)
  int sig[6];                     // SIG(1..6)
  int dim[16];                    // DIM(1..16)
};

// The model's storage as the block dispatchers hand it to the adapter: the work-storage
// slots of the block set-up resolved to addresses, and the double work area cut into the
// views [F nx | Y ny | W nw | Z nz | DUSER].
struct ModelStorage {
  double* DP;
  int* IP;
  int* LP;
  double* work;          // the double work area
  int* blockArea;        // BlockLayout (nx, ny, nw, nz), then ModelControl
  char** strings;        // the string-parameter table
  int nx, ny, nw, nz;
  double* F;
  double* Y;
  double* W;
  double* Z;
  double* DUSER;
  int* control;          // ModelControl
};

// The storage resolved once, with what it was resolved from: the dispatchers resolve it
// again only when one of these changes (a block set-up, its release, a new layout).
struct ResolvedModelStorage {
  ModelStorage storage;
  int resolved;               // 0 until the first resolution (and after a reset)
  const int* modelControl;    // BlockState.modelControl
  const double* duser;        // BlockState.duser
  char** strings;             // BlockState.stringParameters
  int duserSlot;              // WorkStorageSlice.duser
  int dim9;                   // BlockState.dim9
  int parameterIndex[3];      // dpIndex, ipIndex, lpIndex
  int parameterAllocated[3];  // ParameterDefinitionState.allocated
};

struct BlockState {
  ResolvedModelStorage resolvedStorage;  // the model's storage for the dispatchers
  int parameterPosition;   // position of the parameter vector in the double work storage
  double* duser;           // the model's DUSER array
  int* modelControl;       // the model's ModelControl words
  char** stringParameters; // the string-parameter table (pointers, owned here)
  int stringParameterSlots;  // its number of entries (DIM(14))

  double startTime;        // start time proposed by the block set-up (0.0)
  int x0Index, xd0Index, xScaleIndex;  // work-storage indices of the state vectors
  int blockNumber;
  int gxd, kxd;            // the model's GXD and KXD flags
  int dim9, dim10;         // lengths of the double work area and the integer block area
  int infoWords[3];        // INFO after iopt 2 (for the dispatchers)

  BlockSettings settings;
  ParameterDefinitionState parameters;
  SignalDefinitionState signals;
  BlockDescription description;
};

// Per-category lists of the signal table, category index 0 X, 1 U, 2 Y, 3 Z, 4 W, 5 XD,
// 6 parameters.
enum { signalCategoryLists = 7 };

struct SignalTableSlice {
  int lastCategory;              // category index of the last definition, -1 after a reset
  char finalStateFile[256];      // "trfinal.txt" after a reset; empty: none is written
  int finalStateBinary;          // the final-state file is written in binary (MAT) form
  char resultFile[256];
  int runActive;
  int oldFormat;

  // The record table: record 0 is the time, then every element in declaration order.
  SignalRecord* records;
  int recordCapacity;            // non-alias records + alias records
  int nonAliasCapacity;          // 1 + parameter elements + strings + X, U, Y, Z, W, XD elements
  int aliasCapacity;             // SIG(8)
  int recordsUsed;
  int typedRecords;              // records of types other than 0 and 7: next initial-variable entry
  int lastFirstRecord;           // first record of the last definition
  int lastRecordCount;           // its number of records (0: none)

  int capacity[signalCategoryLists];   // required elements (parameters: parameter elements)
  int fill[signalCategoryLists];       // records stored per category
  int base[signalCategoryLists];       // base position (X 1, ..., parameters 0)
  int* recordList[signalCategoryLists];  // record numbers in fill order
  int* entryList[signalCategoryLists];   // initial-variable entry numbers in fill order

  int parameterElements;         // from stringParameterCount
  int stringParameters;          // number of string parameters announced
  int stringsStored;             // string parameters stored so far

  // Arrays of the result description, allocated with the table (recordCapacity rows each)
  // and filled by the result-file set-up: names, descriptions, dataInfo (4 ints a row),
  // the row index vector, and the number of rows filled.
  const char** resultNames;
  const char** resultDescriptions;
  int* dataInfo;
  int* rowIndex;
  int resultRows;

  // The run-time initial-variable arrays, parallel, in record order.
  int initialCount;
  InitialVariable* initialVariables;
  const char** initialNames;
  const char** initialDescriptions;
};
