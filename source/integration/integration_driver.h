// The integration driver: model set-up and start-up, settings checks, the
// reverse-communication main loop aatrbs with its output point and terminal call, the
// event step and the merge of the time events, and the stubs of the real-time link.
// All arguments by address.
#pragma once

// --- reverse-communication driver ---
// One request: status 0 go on (a row may be pending), 1 finished, 2 failed, 4 ACTION held
// an undefined value. Result 0.
int aatrbs(int* status);
// The terminal call at the end of a run; 1 when the terminal call returned 0 or -999.
int terminateIntegration();
// One output point at T: mode 1 plain, mode 2 with derivatives when needed.
// status 0, 1 point skipped, 2 failed; result 0 go on, 2 failed (stop request).
void storeOutputPoint(const int* mode, int* status, int* result);

// --- event step and time events ---
// status -1 nothing to report, 0 a row is pending (or a failure in result), 1 run ends;
// result 0 go on, 1 finished, 2 failed.
void integrationEventStep(int* status, int* result);
void mergeTimeEvents(int* inputPending, int* modelPending, double inputTime[2],
                     double modelTime[2], int* source, int* timeEventState, double next[2]);

// --- model set-up and start-up ---
// Block set-up, value vectors and setting defaults. status 0 success, 1 failure.
void setupSimulationModel(int* blockNumber, int* definitionMode, const char* nodeName,
                          int* status, int nodeNameLength);
// Second half of the set-up (INFO[3], DIM[20], block doubles[8], block ints[6]).
void setupDimensions(int* INFO, int* DIM, double* blockDoubles, int* blockInts, int* status);
// Starts the model for the initial-value calculation. status 0 success, 1 failure.
void initialModelCall(int* status);
// Prepares one integration run; ACTION := 1. status 0 success, 1 failure.
void startIntegration(int* status);
// Frees the value vectors, the definitions and the model's storage.
void freeIntegrationVectors();
// True when the kernel of the method code is part of this program.
bool methodKernelAvailable(int code);

// --- settings checks ---
// status 0 all passed (with corrections), 1 a check failed.
void checkIntegratorSettings(int* status);
// entries 1..5, 7 and 0; status 0 or 2.
void checkExperimentSetting(int* entry, int* status);
// entries 1..27; status 0 or 2.
void checkMethodSetting(int* entry, int* status);
void checkTimeGrid();
// One output flag 1..13; status 0 or 2.
void checkOutputFlag(int* index, int* status);

// --- real-time link (Grid 5): not available in this program ---
// Prints the "not available" error and returns 1. The arguments are not read.
int realtimeOpen(int* shared, int* debug, const void* shareInfo, double* tscale, double* dT,
                 double* experiment, double* parameters);
// send: the row and the clock time; exchange: the row, the parameter values and the clock
// time. Both answer 1 (failure).
int realtimeSend(const double* row, double* clockTime);
int realtimeExchange(const double* row, const double* parameters, double* clockTime);
void realtimeClose();
