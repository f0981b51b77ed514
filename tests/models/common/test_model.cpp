// Registration of a test model's variable table and its evaluation wrapper.
#include "test_model.h"

#include "shell/block_settings.h"
#include "shell/parameter_definitions.h"
#include "shell/time_events.h"
#include "shell/signal_definitions.h"

// Turns a test model's shape and variable table into answers to the block interface, and brackets
// each evaluation of its equations. describeModel picks one helper by the value of *iopt; the
// helpers share no state, only the shape, the table and the caller's arrays. An evaluation must
// run beginEvaluation, the body and endEvaluation in that order, because they communicate through
// PendingErrorCode and EventFlag. The weak definitions at the end give way to a model's own.
int workAreaLength(const ModelShape& shape) {
  return shape.nx + shape.ny + shape.nw + shape.nz + duserElements;
}

void answerDimensions(const ModelShape& shape, int* SIG, int* DIM) {
  SIG[0] = shape.nx;
  SIG[1] = shape.nu;
  SIG[2] = shape.ny;
  SIG[3] = shape.nz > 0 ? 1 : 0;
  SIG[4] = shape.nw;
  SIG[5] = shape.np;
  SIG[6] = shape.nAliases;
  SIG[7] = shape.nAliases;
  DIM[0] = shape.nx;
  DIM[1] = shape.nu;
  DIM[2] = shape.ny;
  DIM[3] = shape.nz;
  DIM[4] = shape.nw;
  DIM[5] = shape.np;
  DIM[8] = workAreaLength(shape);
  DIM[11] = shape.nx;
}

void registerVariables(const ModelShape& shape, const ModelVariable* table, int rows,
                       double* x0, double* DP, double* work, int* blockArea) {
  blockArea[0] = shape.nx;
  blockArea[1] = shape.ny;
  blockArea[2] = shape.nw;
  blockArea[3] = shape.nz;
  // DUSER sits behind the four signal areas, in the order workAreaLength adds them up: with nx =
  // 2, ny = 1, nw = 1, nz = 2 it starts at work + 6.
  double* DUSER = work + shape.nx + shape.ny + shape.nw + shape.nz;
  DUSER[duserFixedStep] = 0.0;
  DUSER[duserStepFactor] = 1.0;
  DUSER[duserLargestTime] = 0.0;
  blockArea[4 + controlFixedStep] = 0;
  int states = 0, parameters = 0;
  for (int i = 0; i < rows; ++i) {
    const ModelVariable& v = table[i];
    switch (v.type) {
      case 1:
        defineDoubleParameter(v.name, v.description);
        DP[parameters++] = v.start;
        setParameterAttributes(v.attributes);
        // This continues the row loop, so a parameter skips the setSignalAttributes call after the
        // switch, which the signal rows reach by break.
        continue;
      case 2:
        defineState(v.name, v.description);
        // The n-th state row fills x0[n - 1], so row order alone fixes the element.
        x0[states++] = v.start;
        break;
      case 3: defineStateDerivative(v.name, v.description); break;
      case 4: defineOutput(v.name, v.description); break;
      case 5: defineInput(v.name, v.description); break;
      case 6: defineAuxiliary(v.name, v.description); break;
      case 7: defineAlias(v.name, v.description, v.aliasKind, v.aliasIndex, v.aliasSign); break;
      default: continue;
    }
    setSignalAttributes(v.attributes);
  }
}

void countVariables(const ModelVariable* table, int rows) {
  // Indexed directly by type, so slot 0 stays unused. Rows of types 2, 3, 2 get the elements 1, 1,
  // 2.
  int element[7] = {0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < rows; ++i) {
    const ModelVariable& v = table[i];
    // Aliases (type 7) would index past the end of element.
    if (v.type < 1 || v.type > 6) continue;
    const int kind = v.type <= 2 ? 1 : 3;
    const double nominal = v.nominal > 0 ? v.nominal : 1.0;
    setInitialVariable(v.type, ++element[v.type], v.start, 0.0, 0.0, nominal, kind);
  }
}

namespace {
// The number of states of the model that described itself last (for getModelDimensions).
int describedStates = 0;
}  // namespace

void describeModel(const ModelShape& shape, const ModelVariable* table, int rows, int* iopt,
                   int* SIG, int* DIM, double* x0, double* DP, double* work, int* blockArea,
                   int* IERR) {
  describedStates = shape.nx;
  if (*iopt == 2) answerDimensions(shape, SIG, DIM);
  if (*iopt == 3) registerVariables(shape, table, rows, x0, DP, work, blockArea);
  if (*iopt == 4) countVariables(table, rows);
  // Without a pending error *IERR keeps the value the caller gave it.
  if (PendingErrorCode != 0) *IERR = PendingErrorCode;
}

void beginEvaluation(int requestLevel, double time, double* DUSER, int* ModelControl) {
  // Cleared before the body runs, or endEvaluation would report an earlier evaluation's code
  // again.
  PendingErrorCode = 0;
  ModelTime = time;
  EventFlag = requestLevel == requestEvent ? 1 : 0;
  if (requestLevel == requestStart) {
    InitialCallTime = time;
    int type = 2, value = 0, ierr = 0;
    BLO3SII(&type, &value, &ierr);
    if (ierr == 0) ModelControl[controlMessageFlags] = value;
  }
  // Other request levels keep the time event registered earlier.
  if (requestLevel == requestStart || requestLevel == requestEvent)
    DUSER[duserNextTimeEvent] = 1e100;
}

void endEvaluation(int requestLevel, int unwound, int* CallStatus, int* IERR) {
  // Lowered before the early return, so it is also down after a model error.
  EventFlag = 0;
  if (unwound != 0) {
    *IERR = modelFailed;
    return;
  }
  *IERR = PendingErrorCode;
  // A terminate request such as -999 leaves CallStatus[0] at its previous level.
  if (*IERR == 0) CallStatus[0] = requestLevel;
}

// The rest of the model contract, as most test models need it: no private state but the
// sample operators, nothing to record after an accepted step, and the described number of
// states. A test model that needs more defines its own, which replaces these.
__attribute__((weak)) void resetModelState() { resetSampleOperators(); }

__attribute__((weak)) void storeAcceptedValues(double*, double*, double*, double*, double*, int*,
                                               int*, double*, double*, double*, double*, double*,
                                               int*, char**, int*, int*, int*, int*) {}

__attribute__((weak)) void getModelDimensions(int* nx, int* d2, int* d3, int* d4, int* d5,
                                              int* d6, int* d7, int* d8, int* d9, int* d10,
                                              int* d11) {
  *nx = describedStates;
  *d2 = *d3 = *d4 = *d5 = *d6 = *d7 = *d8 = *d9 = *d10 = *d11 = 0;
}
