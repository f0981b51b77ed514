// The block-1 adapter: calls the model's evaluation entry at a request level, skips a
// level the model has already computed at the current time and states, and copies the
// requested view of the model's double work area to the caller. Also the start and
// event specifics, the step query, the hooks and the reset.
#include <algorithm>

#include "model/model_interface.h"
#include "runtime/runtime_services.h"
#include "shell/block_adapter.h"
#include "shell/block_dispatch.h"
#include "shell/block_listing.h"
#include "shell/control_files.h"
#include "shell/dirac_impulses.h"
#include "shell/interrupts.h"
#include "common/messages.h"
#include "common/simulator_state.h"

EventHookFunction EventHook = nullptr;
OutputHookFunction OutputHook = nullptr;
StepQueryHookFunction StepQueryHook = nullptr;

namespace {

// DUSER[2] before a start or event evaluation: no time event yet.
constexpr double noTimeEventYet = 1e37;

// Words of a CallStatus.
constexpr int doneLevelWord = 0;
constexpr int stepQueryWord = 2;

void setInModel(int flag) { currentState().impulses.inModel = flag; }

// The impulse handler after the start (mode 1) or a successful event evaluation (mode 0),
// when the model declared impulses. A failed evaluation inside it comes back in *ierr.
void handleImpulses(ModelStorage& s, double* time, double* X, double* XD, double* U,
                    int* ierr, int mode) {
  if (currentState().impulses.count <= 0) return;
  Handle(time, X, XD, U, s.DP, s.IP, s.LP, s.F, s.Y, s.W, s.Z, s.DUSER, s.control, s.strings,
         ierr, mode);
}

// One evaluation of the model at a request level.
void callModel(ModelStorage& s, int level, int* CallStatus, double* time, double* X, double* XD,
               double* U, int* ierr) {
  int request = level;
  modelEntry(&request, CallStatus, time, X, XD, U, s.DP, s.IP, s.LP, s.F, s.Y, s.W, s.Z, s.DUSER,
             s.control, s.strings, ierr);
}

void copyView(const double* view, double* out, int n) {
  if (view == nullptr || out == nullptr || n <= 0) return;
  std::copy(view, view + n, out);
}

}  // namespace

int adapterInModel() { return currentState().impulses.inModel; }

void setEventHook(EventHookFunction hook) { EventHook = hook; }

void setOutputHook(OutputHookFunction hook) { OutputHook = hook; }

void callOutputHook(double* time, double* X, double* XD, double* U, double* DP, double* Y,
                    double* W, double* Z, int* status) {
  if (OutputHook != nullptr) OutputHook(time, X, XD, U, DP, Y, W, Z, status);
}

void adapterStart(ModelStorage& s, double* time, double* X, double* XD, double* U,
                  double* timeEvent, int* crossingDirections, int* status) {
  int callStatus[3] = {-1, 0, 0};
  s.DUSER[duserNextTimeEvent] = noTimeEventYet;
  pollCommandPrompt();
  setInModel(1);
  callModel(s, requestStart, callStatus, time, X, XD, U, status);
  // The start call has read the table files a string parameter names (also when it failed
  // after that): from here on, before the poll below can end the run on a signal, no
  // status write replaces one.
  guardTableFileNames();
  if (*status == modelTerminateNoMessage) {
    *status = 0;
  } else if (*status == modelTerminate) {
    if (s.control[controlStartFromKnown] != 0) {
      printMessageLine("Ignoring terminate at starting point and continuing simulating.");
      *status = 0;
    } else {
      printMessageLine("Error: Terminate command at starting point.");
    }
  } else if (*status != 0) {
    printMessageLine("Error: Failed to start model.");
  }
  if (timeEvent != nullptr) timeEvent[0] = s.DUSER[duserNextTimeEvent];
  if (crossingDirections != nullptr) {
    for (int pair = 0; pair < s.nz / 2; ++pair) {
      crossingDirections[2 * pair] = 1;
      crossingDirections[2 * pair + 1] = -1;
    }
  }
  delayRevisit();
  pollCommandPrompt();
  int handleStatus = 0;
  handleImpulses(s, time, X, XD, U, &handleStatus, 1);
  if (*status == 0 && handleStatus != 0) *status = handleStatus;
  setInModel(0);
}

void adapterPresetValues(ModelStorage& s, const double* Y, int ny, const double* W, int nw) {
  copyView(Y, s.Y, std::min(ny, s.ny));
  copyView(W, s.W, std::min(nw, s.nw));
}

void adapterForgetRun(ModelStorage& s) {
  if (s.work != nullptr) std::fill(s.work, s.work + s.nx + s.ny + s.nw + s.nz, 0.0);
  for (int word : {controlKeepStartPoint, controlAcceptedStep, controlStepRestart,
                   controlStartFromKnown})
    s.control[word] = 0;
}

void adapterEvent(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                  double* U, double* timeEvent, int* status) {
  CallStatus[doneLevelWord] = 0;
  int level = requestEvent;
  bool retried = false;
  for (;;) {
    int ierr = 0;
    s.DUSER[duserNextTimeEvent] = noTimeEventYet;
    setInModel(1);
    if (EventHook != nullptr) {
      if (EventHook(time, X, XD, U, s.DP) != 0) ++s.control[controlParameterChanges];
    } else if (currentState().supervision.eventCheck > 1) {
      // Requests at an event (nothing in this program raises the flag above 1: the
      // request file is read by the control-file check of the all-variables request).
      int& eventCheck = currentState().supervision.eventCheck;
      eventCheck = 0;
      readRequestFile(time, X, s.DP, s.W);
      eventCheck = 1;
    }
    callModel(s, level, CallStatus, time, X, XD, U, &ierr);
    if (timeEvent != nullptr) timeEvent[0] = s.DUSER[duserNextTimeEvent];
    *status = eventStatusProcessed;
    if (ierr == modelTerminateNoMessage) {
      ierr = 0;
      if (!retried) {
        // One retry, as a start call.
        retried = true;
        CallStatus[doneLevelWord] = -1;
        level = requestStart;
        continue;
      }
    }
    if (ierr != 0) {
      *status = ierr == modelTerminate ? eventStatusTerminate : eventStatusFailed;
    } else {
      handleImpulses(s, time, X, XD, U, &ierr, 0);
      if (ierr != 0) *status = eventStatusFailed;
    }
    break;
  }
  s.control[controlStepRestart] = 0;
  setInModel(0);
}

void adapterStepAccepted(ModelStorage& s, int* info) {
  const int restart = s.control[controlStepRestart];
  info[stepQueryWord] = restart;
  if (StepQueryHook != nullptr) {
    if (restart == 0) {
      info[stepQueryWord] = StepQueryHook() == 0 ? 0 : 1;
    } else {
      info[stepQueryWord] = 1;
    }
  }
  s.control[controlStepRestart] = 0;
}

void adapterDerivatives(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                        double* U, double* F, int* status) {
  if (CallStatus[stepQueryWord] != 0) {
    adapterStepAccepted(s, CallStatus);
    return;
  }
  if (s.nx < 1) {
    // A model without states: the caller's F has one element.
    if (s.nz > 0 && F != nullptr) F[0] = 0.0;
  } else {
    if (CallStatus[doneLevelWord] < requestDerivatives) {
      callModel(s, requestDerivatives, CallStatus, time, X, XD, U, status);
    }
    copyView(s.F, F, s.nx);
  }
  pollCommandPrompt();
}

void adapterOutputs(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                    double* U, double* Y, int* status) {
  if (s.ny > 0) {
    if (CallStatus[doneLevelWord] < requestOutputs) {
      callModel(s, requestOutputs, CallStatus, time, X, XD, U, status);
    }
    copyView(s.Y, Y, s.ny);
  }
  pollCommandPrompt();
}

void adapterCrossings(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                      double* U, double* Z, int* status) {
  if (s.nz > 0 || s.control[controlFixedStep] != 0) {
    if (CallStatus[doneLevelWord] < requestCrossings) {
      callModel(s, requestCrossings, CallStatus, time, X, XD, U, status);
    }
    copyView(s.Z, Z, s.nz);
  }
  pollCommandPrompt();
}

void adapterAllVariables(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                         double* U, double* W, int* status) {
  callModel(s, requestAllVariables, CallStatus, time, X, XD, U, status);
  copyView(s.W, W, s.nw);
  if (*status == 0) *status = checkStatusAndStop(time);
  callOutputHook(time, X, XD, U, s.DP, s.Y, s.W, s.Z, status);
  pollCommandPrompt();
}

void adapterTerminal(ModelStorage& s, int* terminalFlag, double* time, double* X, double* XD,
                     double* U, int* status) {
  if (terminalFlag != nullptr && *terminalFlag == 1) {
    int callStatus[3] = {0, 0, 0};
    callModel(s, requestTerminal, callStatus, time, X, XD, U, status);
  }
  pollCommandPrompt();
}

void adapterJacobian(ModelStorage& s, double* time, double* X, double* XD, double* U,
                     int* columnData, int* columnCount, int* status) {
  JacobianColumnData = columnData;
  JacobianColumnCount = columnCount != nullptr ? *columnCount : 0;
  int callStatus[3] = {0, 0, 0};
  callModel(s, requestDerivatives, callStatus, time, X, XD, U, status);
  JacobianColumnData = nullptr;
  JacobianColumnCount = 0;
  pollCommandPrompt();
}

void adapterJacobianDae(ModelStorage& s, double* time, double* X, double* XD, double* U,
                        int* columnData1, int* columnData2, int* columnData3, int* columnCount,
                        int* status) {
  // The model has one slot pair for the DAE columns; the first column-data argument is
  // published there (this model reads none of the slots).
  (void)columnData2;
  (void)columnData3;
  DaeJacobianColumnData = columnData1;
  DaeJacobianColumnCount = columnCount != nullptr ? *columnCount : 0;
  int callStatus[3] = {0, 0, 0};
  callModel(s, requestDerivatives, callStatus, time, X, XD, U, status);
  DaeJacobianColumnData = nullptr;
  DaeJacobianColumnCount = 0;
  pollCommandPrompt();
}

void adapterStoreAccepted(ModelStorage& s, double* time, double* X, double* XD, double* U) {
  int d = 1, e = 0, f = 0, g = 1;
  storeAcceptedValues(time, X, XD, U, s.DP, s.IP, s.LP, s.F, s.Y, s.W, s.Z, s.DUSER, s.control,
                      s.strings, &d, &e, &f, &g);
}

void adapterReset() {
  const HostRecord& host = currentState().host.hostRecord;
  if (host.version >= 2 && host.resetCallback != nullptr) {
    host.resetCallback();
  } else {
    resetModelState();
  }
}

const char* blockStateName(int i) { return stateSignalName(i); }

void adapterNoop() { pollCommandPrompt(); }

void pollCommandPrompt() { pollModelCall(); }
