// Counting model: der(x) = -k x, output y = x, auxiliary w = 2 x and one crossing pair
// (x - 0.5 in both entries). It counts its evaluations per request level, so that tests
// can see which requests reach the model, and each level answers as a test scripts it
// (a model error, or a terminate request with or without message). Event calls register
// the time event tEvent.
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "common/model_error.h"
#include "shell/time_events.h"

// Evaluations per request level (0 start .. 7 terminal) and resets.
int CountingCalls[8];
int CountingResets;
// What each request level answers: 0 success, 1 a model error, -998 a stop without
// message, -999 a successful terminate.
int CountingAnswer[8];
// doneLevel (CallStatus word 0) and the published Jacobian column count as the chain saw
// them in the first pass of the last evaluation.
int CountingSeenDoneLevel;
int CountingSeenColumnCount;

namespace {

const VariableEntry variables[] = {
    parameterEntry("k", "decay rate [1/s]", 1.0, 0),
    parameterEntry("tEvent", "time of the registered time event [s]", 2.0, 1),
    stateEntry("x", "decaying state", 1.0, 0),
    derivativeEntry("der(x)", "der(decaying state)"),
    outputEntry("y", "output, y = x"),
    auxiliaryEntry("w", "auxiliary, w = 2 x"),
};

void answerAsScripted(int level) {
  switch (CountingAnswer[level]) {
    case modelFailed: modelError("Counting model: scripted model error"); break;
    case modelTerminateNoMessage: requestStopNoMessage(); break;
    case modelTerminate: reportSuccessfulEnd("Counting model: scripted terminate"); break;
    default: break;
  }
}

void chain(ModelCall& c) {
  const int level = *c.requestLevel;
  const bool counted = level >= 0 && level < 8;
  if (Model.EventIterationRound == 1) {
    if (counted) ++CountingCalls[level];
    CountingSeenDoneLevel = c.CallStatus[0];
    CountingSeenColumnCount = JacobianColumnCount;
  }
  const double k = c.DP[0], tEvent = c.DP[1];
  if (EventFlag && *c.time < tEvent) registerTimeEvent(tEvent);
  c.F[0] = -k * c.X[0];
  c.Y[0] = c.X[0];
  c.W[0] = 2.0 * c.X[0];
  c.Z[0] = c.Z[1] = c.X[0] - 0.5;
  if (counted) answerAsScripted(level);
}

void resetState() { ++CountingResets; }

const ModelDescriptor counting = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .crossingFunctions = 2,
    .resetState = resetState,
};

}  // namespace

const ModelDescriptor& thisModel() { return counting; }
