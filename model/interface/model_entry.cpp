// The model's evaluation entry and its event iteration.
//
// evaluateModel, in order:
//   0. before the first evaluation of a run: the model's own table checks;
//   1. the recovery point of model errors;
//   2. the call flags: start call, parameter change, event call;
//   3. on a start call: the snapshot times, the block settings, the homotopy statics, the
//      nonlinear-system counters and the model's dimensions;
//   4-7. once per call: the restart request, the start values of the crossing functions and
//      discrete variables, the next time event, the relation locks;
//   8. a pass over the equation chain (repeated while the chain asks for a restart), with
//      the global homotopy continuation after every run of the chain;
//   9. the decision: another pass while the discrete state is not consistent, failure
//      after MaxEventIterations + 1 passes, else the finish;
//  10. before a further pass: the event-iteration messages and the flags of a further pass;
//  11. failure; 12. finish: event logging, delays, event anticipation, the crossing pairs
//      of relations not evaluated, doneLevel; 13. the pending error code into IERR.
#include "model/interface/model_entry.h"

#include "model/interface/event_anticipation.h"
#include "model/interface/homotopy_continuation.h"
#include "model/interface/model_statics.h"
#include "runtime/runtime_services.h"
#include "shell/block_settings.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"
#include "common/value_printers.h"
#include "solvers/solver_services.h"

namespace {

// Bits of ModelControl word 1.
constexpr int logEvents = 0x2;

// DUSER[2] on an event call before the chain registers its time events: none known.
constexpr double noTimeEvent = 1e100;

// Integer and double block settings fetched on the start call.
enum StartSettings {
  settingMessageFlags = 2,
  settingEventIterations = 3,
  settingEventEpsilon = 4,
  settingTolerance = 5,
};

void clearRelationLocks(int relations) {
  for (int i = 1; i <= relations; ++i) Model.RelationLock[i] = 0;
}

// Step 2: ModelTime, InitialCall, ParametersChanged and EventFlag.
void setCallFlags(ModelCall& c, bool start) {
  int* control = c.ModelControl;
  ModelTime = *c.time;
  Model.InitialCall = start ? 1 : 0;
  if (start) {
    Model.LastParameterChangeCount = 0;
    control[controlParameterChanges] += 1;
  }
  Model.ParametersChanged = Model.LastParameterChangeCount != control[controlParameterChanges];
  if (Model.ParametersChanged) c.CallStatus[0] = 0;
  Model.LastParameterChangeCount = control[controlParameterChanges];
  const int level = *c.requestLevel;
  EventFlag = (Model.InitialCall || level == requestEvent || level == requestTerminal ||
               Model.ParametersChanged)
                  ? 1
                  : 0;
  control[controlEventFlag] = EventFlag;
  if (start) Model.InitCounter += 1;
  PendingErrorCode = 0;
}

// Step 3: what only a start call does before its first pass.
void prepareStartCall(ModelCall& c) {
  int* control = c.ModelControl;
  Model.LastSolutionTime = Model.PreviousSolutionTime = noSolutionTime;
  InitialCallTime = ModelTime;
  Model.StartCallFlag = 1;
  control[controlMessageFlags] = 0;
  Model.MaxEventIterations = 25;
  Model.EventEpsilon = 1e-10;
  int type = settingMessageFlags, ignored = 0;
  BLO3SII(&type, &control[controlMessageFlags], &ignored);
  type = settingEventIterations;
  BLO3SII(&type, &Model.MaxEventIterations, &ignored);
  type = settingEventEpsilon;
  BLO3SID(&type, &Model.EventEpsilon, &ignored);
  type = settingTolerance;
  BLO3SID(&type, &Model.ModelTolerance, &ignored);
  resetHomotopy();
  nonlinearResetHook();
  int* d = Model.ModelDimensions;
  getModelDimensions(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9],
                     &d[10]);
  for (int k = 0; k < d[dimensionNonlinearSystems]; ++k) {
    Model.NonlinearResidualCounts[k] = 0;
    Model.NonlinearJacobianCounts[k] = 0;
  }
}

// Step 8: one pass over the chain, repeated while the chain asks for a restart (no more
// often than the event-iteration limit allows).
void runPass(const ModelDescriptor& m, ModelCall& c, int relations) {
  do {
    Model.HomotopyRestoreRequest = 0;
    if (EventFlag) Model.EventRoundCounter += 1;
    if (Model.EventIterationRound % 11 == 10) clearRelationLocks(relations);
    Model.RestartRequested = 0;
    Model.EventIterationRound += 1;
    Model.DiscreteChanged = 0;
    m.chain(c);
    if (PendingErrorCode != 0 && *c.IERR == 0) *c.IERR = PendingErrorCode;
    // Step 8.5: the global homotopy continuation may rerun the chain (not a further pass).
    while (continueHomotopy(m, c)) {
      m.chain(c);
      if (PendingErrorCode != 0 && *c.IERR == 0) *c.IERR = PendingErrorCode;
    }
  } while (Model.RestartRequested && Model.EventIterationRound <= Model.MaxEventIterations);
}

// Step 10.2: the messages before a further pass.
void announceFurtherPass(int* control) {
  if (control[controlMessageFlags] & logEvents) {
    printMessageLine("Iterating to find consistent restart conditions.");
  } else if (Model.EventIterationRound == Model.MaxEventIterations &&
             !(control[controlMessageFlags] & modelMessageQuiet)) {
    printMessageLine("");
    printMessageLine("On the final iteration for restart conditions we get:");
    control[controlMessageFlags] |= logEvents;
  }
}

// Step 11.
void failEventIteration(ModelCall& c) {
  printMessageLine("");
  printNameValue("ERROR: Finding consistent restart conditions failed at time: ", ModelTime);
  printMessageLine("");
  *c.IERR = modelFailed;
  PendingErrorCode = modelFailed;
}

// Step 12.
void finishCall(ModelCall& c, bool start, int relations) {
  int* control = c.ModelControl;
  Model.InitialCall = Model.StartCallFlag;
  Model.StartCallFlag = 0;
  if ((control[controlMessageFlags] & logEvents) &&
      (Model.EventIterationRound > 1 || (start && relations > 0)))
    printNameValue("      during event at Time : ", ModelTime);
  if (start) delayRevisit();
  if (control[controlEventAnticipation] != 0) {
    const int nScaled =
        control[controlEventAnticipation] == 1 ? Model.ModelDimensions[dimensionStates] : 0;
    anticipateEvents(ModelTime, Model.InitialCall, EventFlag, c.Z,
                     Model.ModelDimensions[dimensionAnticipatedPairs], c.F, nScaled, c.DUSER,
                     control);
  }
  if (EventFlag) {
    for (int i = 1; i <= relations; ++i) {
      if (Model.RelationLock[i] == 0) {
        if ((Model.RelationState[i] & 0x2) || c.Z[2 * i - 1] == 0)
          c.Z[2 * i - 2] = c.Z[2 * i - 1] = 0.1;
        Model.RelationState[i] &= 1;
      } else {
        Model.RelationState[i] &= 3;
      }
    }
  }
  // A failed call leaves doneLevel alone, so that no adapter skips a level it lacks.
  if (*c.IERR == 0) c.CallStatus[0] = *c.requestLevel;
}

void iterateEvents(const ModelDescriptor& m, ModelCall& c) {
  const bool start = *c.requestLevel == requestStart;
  const int relations = m.relations;
  setCallFlags(c, start);
  if (start) prepareStartCall(c);
  if (EventFlag) c.ModelControl[controlStepRestart] = 0;
  if (start) {
    for (int k = 0; k < 2 * relations; ++k) c.Z[k] = 1.0;
    for (int j = 0; j < m.discreteCount; ++j) Model.DiscretePreValues[j] = 0;
  }
  Model.EventIterationRound = 0;
  if (EventFlag) c.DUSER[duserNextTimeEvent] = noTimeEvent;
  if (*c.requestLevel == requestCrossings || EventFlag) clearRelationLocks(relations);
  if (EventFlag) onModelEvent();
  for (;;) {
    runPass(m, c, relations);
    const bool further = (Model.InitialCall && relations > 0) || Model.DiscreteChanged;
    if (Model.EventIterationRound > Model.MaxEventIterations) {
      failEventIteration(c);
      return;
    }
    if (!further) {
      finishCall(c, start, relations);
      return;
    }
    // A failed pass is not repeated (its failure messages would print again).
    if (PendingErrorCode != 0 || *c.IERR != 0) return;
    announceFurtherPass(c.ModelControl);
    Model.InitialCall = 0;
    Model.InitPhase = 0;
    Model.ParametersChanged = 0;
    EventFlag = 1;
    c.CallStatus[0] = 0;
  }
}

}  // namespace

void onModelEvent() {}

int evaluateModel(ModelCall& c) {
  const ModelDescriptor& m = thisModel();
  // Step 0: the model's own table checks before its first evaluation; faulty tables fail
  // every call.
  if (checkModelTables(m) != 0) {
    *c.IERR = modelFailed;
    return 0;
  }
  if (runAtRecoveryPoint([&] { iterateEvents(m, c); }) != 0) {
    *c.IERR = modelFailed;
    resetModelCall();
    return 0;
  }
  if (PendingErrorCode != 0 && *c.IERR == 0) *c.IERR = PendingErrorCode;
  return 0;
}

int modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double* XD,
               double* U, double* DP, int* IP, int* LP, double* F, double* Y, double* W,
               double* Z, double* DUSER, int* ModelControl, char** stringParameters, int* IERR) {
  ModelCall call{requestLevel, CallStatus, time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER,
                 ModelControl, stringParameters, IERR, 0};
  return evaluateModel(call);
}
