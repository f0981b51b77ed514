// The contract between the run time and a model: what every model (the built-in
// one or a test model) provides, and the model statics the run time reads.
#pragma once

#include "common/model_control.h"

// Request levels of a model evaluation.
enum RequestLevel {
  requestStart = 0,
  requestOutputs = 1,
  requestDerivatives = 2,
  requestAllVariables = 3,
  requestCrossings = 4,
  requestEvent = 5,
  requestTerminal = 7,
};

// Block-definition routine: iopt 1 nothing, 2 dimensions (SIG, DIM), 3 registration, 4 counting.
// Returns 0; a pending model error comes back in IERR.
int blockB(int* iopt, int* INFO, int* SIG, int* DIM, double* time, double* x0, double* xd0,
            double* DP, int* IP, int* LP, double* work, int* blockArea, char** stringParameters,
            int* IERR);

// Evaluation entry at a request level; CallStatus word 0 := requestLevel after success.
// Returns 0; the result of the call is IERR.
int modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double* XD,
                double* U, double* DP, int* IP, int* LP, double* F, double* Y, double* W,
                double* Z, double* DUSER, int* ModelControl, char** stringParameters, int* IERR);

// Clears the model's private state between runs; returns the delay release's result.
int resetModelState();

// Records accepted values after an accepted integration step (d, e, f, g = 1, 0, 0, 1).
void storeAcceptedValues(double* time, double* X, double* XD, double* U, double* DP, int* IP,
                         int* LP, double* F, double* Y, double* W, double* Z, double* DUSER,
                         int* ModelControl, char** stringParameters, int* d, int* e, int* f,
                         int* g);

// Model dimensions (11 values); the first is the number of states.
void getModelDimensions(int* nx, int* d2, int* d3, int* d4, int* d5, int* d6, int* d7, int* d8,
                        int* d9, int* d10, int* d11);

// The model's sizes in nine words: states, nonlinear systems, 0, 0, auxiliary variables,
// parameters, relations, 0, 0. Nothing in the run time calls it; it is there for tools
// that link a model and want its sizes without the block-definition protocol.
void getModelSizes(int* nx, int* nonlinearSystems, int* s3, int* s4, int* nw, int* np,
                   int* relations, int* s8, int* s9);

// Kept for tools that hand the model the difference of two state vectors; the generated
// models keep nothing of it, so the call returns at once and changes nothing.
void updateStateDifference(int* flag, double* states, double* previousStates);

// Model statics the run time reads or writes.
extern double HomotopyLambda;     // 1.0 at load
extern int HomotopyUsed;
extern int EventFlag;             // 1 during an event call
extern double InitialCallTime;    // time of the start call
extern const char* const ModelLibraries[];  // null-terminated list of library names

// The k-th file (from 0) the model reads tables from by a fixed name; null after the last.
const char* modelTableFile(int k);

// The number of the model's inputs, known before its set-up: a model without inputs
// reads no input-signal file.
int modelInputCount();


// Jacobian column slots filled around a level-2 evaluation by the Jacobian adapters. The
// integration's Jacobian callbacks pass the matrix there: JacobianColumnData addresses the
// column-major doubles of d F / d X, JacobianColumnCount is their leading dimension; a
// model that declares an analytic Jacobian fills it during that evaluation.
extern int* JacobianColumnData;
extern int JacobianColumnCount;
extern int* DaeJacobianColumnData;
extern int DaeJacobianColumnCount;

// Block-profiling descriptor read by the end report.
struct BlockProfileRecord {
  int calls;
  double minTime, maxTime, totalTime;
  const char* name;
};
extern int BlockProfileCount;
extern BlockProfileRecord* BlockProfiles;
