// Counting model: der(x) = -k x, output y = x, auxiliary w = 2 x and one crossing pair
// (x - 0.5 in both entries). It counts its evaluations per request level, so that tests
// can see which requests reach the model, and each level answers as a test scripts it
// (a model error, or a terminate request with or without message). Start and event
// calls register the time event tEvent.
#include "common/test_model.h"
#include "shell/model_error.h"
#include "shell/time_events.h"

// Evaluations per request level (0 start .. 7 terminal), accepted-value stores and resets.
int CountingCalls[8];
int CountingStores;
int CountingResets;
// What each request level answers: 0 success, 1 a model error, -998 a stop without
// message, -999 a successful terminate.
int CountingAnswer[8];
// doneLevel (CallStatus word 0) and the published Jacobian column count as the model
// saw them on entry to its last evaluation.
int CountingSeenDoneLevel;
int CountingSeenColumnCount;

namespace {

const ModelShape shape = {.nx = 1, .nu = 0, .ny = 1, .nw = 1, .nz = 2, .np = 2, .nAliases = 0};

const ModelVariable variables[] = {
    {"k", "decay rate [1/s]", 1, 1.0},
    {"tEvent", "time of the registered time event [s]", 1, 2.0},
    {"x", "decaying state", 2, 1.0},
    {"der(x)", "der(decaying state)", 3, 0.0},
    {"y", "output, y = x", 4, 0.0},
    {"w", "auxiliary, w = 2 x", 6, 0.0},
};

void answerAsScripted(int level) {
  switch (CountingAnswer[level]) {
    case modelFailed: modelError("Counting model: scripted model error"); break;
    case modelTerminateNoMessage: requestStopNoMessage(); break;
    case modelTerminate: reportSuccessfulEnd("Counting model: scripted terminate"); break;
    default: break;
  }
}

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double* Y, double* W, double* Z,
                double* DUSER, int* ModelControl, char**, int* IERR) {
  const int level = *requestLevel;
  if (level >= 0 && level < 8) ++CountingCalls[level];
  CountingSeenDoneLevel = CallStatus[0];
  CountingSeenColumnCount = JacobianColumnCount;
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    const double k = DP[0], tEvent = DP[1];
    if (level == requestStart || level == requestEvent) {
      if (*time < tEvent) registerTimeEvent(tEvent);
    }
    F[0] = -k * X[0];
    Y[0] = X[0];
    W[0] = 2.0 * X[0];
    Z[0] = Z[1] = X[0] - 0.5;
    if (level >= 0 && level < 8) answerAsScripted(level);
  });
}

void resetModelState() { ++CountingResets; }

void storeAcceptedValues(double*, double*, double*, double*, double*, int*, int*, double*,
                         double*, double*, double*, double*, int*, char**, int* d, int* e,
                         int* f, int* g) {
  if (*d == 1 && *e == 0 && *f == 0 && *g == 1) ++CountingStores;
}
