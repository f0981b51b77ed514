// What the test models share: the variable table they describe themselves with, the
// registration of that table with the block interface (blockB with iopt 2, 3, 4), the
// evaluation wrapper of modelEntry with its recovery point, and default forms of
// resetModelState, storeAcceptedValues and getModelDimensions (a model may define its own).
#pragma once

#include "model/model_interface.h"
#include "shell/model_error.h"

// One row of a test model's variable table, in registration order.
struct ModelVariable {
  const char* name;
  const char* description;
  int type;          // signal type: 1 parameter, 2 state, 3 derivative, 4 output, 5 input,
                     // 6 auxiliary, 7 alias
  double start;      // start value (parameters, states) or guess
  double nominal = 0;    // 0: none (1.0 is used)
  int attributes = 0;    // attribute word (data type in the low bits); 0: none
  int aliasKind = 0;     // alias: category code of the target (1 X .. 6 XD, 7 parameter)
  int aliasIndex = 0;    // alias: 1-based element of the target
  int aliasSign = 1;     // alias: +1 or -1
};

// Counts a test model answers with iopt 2.
struct ModelShape {
  int nx, nu, ny, nw;
  int nz;            // crossing-function values
  int np;            // parameters
  int nAliases;
};

// Length of the double work area: F, Y, W, Z and the four DUSER elements.
int workAreaLength(const ModelShape& shape);

// iopt 2: SIG and DIM from the shape (an explicit ODE, DIM(12) = nx).
void answerDimensions(const ModelShape& shape, int* SIG, int* DIM);
// iopt 3: BlockLayout, the DUSER defaults and ModelControl word 5, then one definition per
// row of the table (start values into x0 and DP as the rows come).
void registerVariables(const ModelShape& shape, const ModelVariable* table, int rows,
                       double* x0, double* DP, double* work, int* blockArea);
// iopt 4: setInitialVariable for every row of types 1 to 6 (kind 1 fixed for parameters and
// states, 3 free for the rest).
void countVariables(const ModelVariable* table, int rows);
// Dispatches one blockB call of a test model over the three helpers above.
void describeModel(const ModelShape& shape, const ModelVariable* table, int rows, int* iopt,
                   int* SIG, int* DIM, double* x0, double* DP, double* work, int* blockArea,
                   int* IERR);

// The model's side of an evaluation: ModelTime, EventFlag and the start time, the block
// settings the start call reads, DUSER[2] (1e100 before start and event calls; body
// registers the next time event there), the recovery point around body, and IERR: 1
// after a model error, else the pending error code (-999/-998 after a terminate
// request). After success CallStatus word 0 := the request level.
void beginEvaluation(int requestLevel, double time, double* DUSER, int* ModelControl);
void endEvaluation(int requestLevel, int unwound, int* CallStatus, int* IERR);

template <class Body>
void evaluateModel(int* requestLevel, int* CallStatus, double* time, double* DUSER,
                   int* ModelControl, int* IERR, Body&& body) {
  beginEvaluation(*requestLevel, *time, DUSER, ModelControl);
  const int unwound = runAtRecoveryPoint(body);
  endEvaluation(*requestLevel, unwound, CallStatus, IERR);
}
