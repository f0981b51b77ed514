// The event step of the integration driver and the merge of the next input discontinuity
// with the model's next time event (see integration_driver.h).
#include <cmath>

#include "datafiles/input_signals.h"
#include "integration/control_messages.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "integration/block_interface.h"

namespace {

using driver::state;

void copyDoubles(double* to, const double* from, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// The comparison is exact, without a tolerance: n = 0 gives true, and a NaN never equals itself,
// so it counts as a change.
bool sameDoubles(const double* a, const double* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// kernelY := X / xScale and, for a DAE method, YPRIME := XD / xScale.
void kernelFromStates() {
  // The counterpart of the driver's refreshStates. The kernel integrates its own scaled copy, so
  // states that an event changed in X reach it only through this step.
  IntegrationState& s = state();
  const double* scale = driver::xScale();
  const double* X = driver::X();
  double* ky = driver::kernelY();
  for (int i = 0; i < s.neq; ++i) ky[i] = X[i] / scale[i];
  if (driver::daeMethod()) {
    const double* XD = driver::XD();
    double* yp = driver::yprime();
    for (int i = 0; i < s.neq; ++i) yp[i] = XD[i] / scale[i];
  }
}

// Step 10: the event step failed; the current values return to the left limit.
void eventFailed(int* status, int* result) {
  IntegrationState& s = state();
  *status = 0;
  *result = 2;
  double* v = driver::values();
  const double* pre = driver::preEvent();
  // Element 0, the time, is left alone. Status 0 with result 2 makes aatrbs return to its caller
  // first; its next call reads the stored result and fails the run.
  for (int i = 1; i < s.preEventLength; ++i) v[i] = pre[i];
}

// Restart derivatives (step 8): XD and YPRIME at the event point. false: failed.
bool restartDerivatives() {
  IntegrationState& s = state();
  int status = 0;
  const double* scale = driver::xScale();
  double* XD = driver::XD();
  double* yp = driver::yprime();
  // For any other model class XD and YPRIME stay as they are and the function reports success.
  if (s.modelClass == classODE) {
    // The left-limit derivatives go in as the XD argument while the new ones are written to XD, so
    // input and output do not share storage. The caller has cleared the done level before;
    // otherwise the dispatcher could skip the evaluation.
    blockDerivatives(&s.blockNumber, s.callStatus, &driver::T(), driver::X(), driver::preXD(),
                     driver::U(), XD, &status);
    if (status != 0) return false;
    for (int i = 0; i < s.neq; ++i) yp[i] = XD[i] / scale[i];
  } else if (s.modelClass == classHDAE) {
    s.callStatus[driverHdaeSwitch] = 1;
    double* dw = driver::derivativeWork();
    blockDerivatives(&s.blockNumber, s.callStatus, &driver::T(), driver::X(), driver::preXD(),
                     driver::U(), dw, &status);
    if (status != 0) return false;
    // Only the first nf1 entries are taken as derivatives: with nx = 5 and nf1 = 3, entries 0 to 2
    // are copied and 3 and 4 become 0.
    const int nf1 = s.hdaeSizes[0];
    for (int i = 0; i < s.nx; ++i) {
      XD[i] = i < nf1 ? dw[i] : 0.0;
      yp[i] = i < nf1 ? dw[i] / scale[i] : 0.0;
    }
  }
  return true;
}

}  // namespace

// Takes the run across one event: row and left limits first, then new inputs, the model's event
// routine, the restart and the row after it. Status -1 lets aatrbs integrate on without returning;
// any other status returns to its caller, and result (0 go on, 1 finished, else failed) is acted
// on at the next call.
void integrationEventStep(int* status, int* result) {
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  const ExperimentSettings& e = st.experiment;
  const OutputFlags& o = st.output;
  const double T = driver::T();
  *status = -1;
  *result = 0;
  s.pendingRow = 1;

  // Step 2: the row before the event.
  const int mode = s.isOutputPoint == 1 ? 2 : (e.evgrid == 1 ? 1 : 0);
  if (mode > 0) {
    // Mode 2 lets the method supply XD at this point. Success sets the status to 0, so from here
    // on a stored row is returned to the caller.
    const int storeMode = 2;
    storeOutputPoint(&storeMode, status, result);
    if (*status != 0) {
      // A pre-event point that could not be evaluated fails the run (a skipped point
      // would otherwise be read as the end of the run).
      *status = 2;
      *result = 2;
      return;
    }
    // The row is stored, but the model asked to terminate or a stop was requested: the event is
    // not processed, and the status 0 still delivers the row.
    if (*result != 0) return;
  } else {
    s.pendingRow = 0;
  }
  // Step 3: the stop time.
  if (T >= s.gridStop && e.grid < 4) {
    // An event at the stop time is not processed. Without a row the run ends at once; with one,
    // status 0 hands it out and result 1 ends the run on the next call.
    if (*status == -1) *status = 1;
    *result = 1;
    return;
  }
  // Step 4: crossing functions at a state event not yet evaluated here.
  if (s.isStateEvent == 1 && (mode == 0 || o.lz == 0) && s.lastCrossingTime != T) {
    // The classification of a root may have left the step query set in this word; it is cleared
    // before crossing values are requested.
    s.callStatus[callStepQuery] = 0;
    int evalStatus = 0;
    double t = T;
    blockCrossings(&s.blockNumber, s.callStatus, &t, driver::X(), driver::preXD(), driver::U(),
                   driver::Z(), &evalStatus);
    if (evalStatus != 0) {
      eventFailed(status, result);
      return;
    }
  }
  // Step 5: the left-limit values.
  if (mode > 0) {
    // Step 9 compares the row after the event with these copies, so they must be taken before
    // inputs or states change.
    if (o.lx == 1) copyDoubles(driver::preX(), driver::X(), s.neq);
    if (o.lxd == 1) copyDoubles(driver::preXD(), driver::XD(), s.neq);
    if (o.ly == 1) copyDoubles(driver::preEvent() + s.posY, driver::Y(), s.ny);
    if (o.lz == 1) copyDoubles(driver::preZ(), driver::Z(), s.ng);
    if (o.lw == 1) copyDoubles(driver::preEvent() + s.posW, driver::W(), s.nw);
  }
  // An input event needs the old inputs even without a row, because step 6 decides from them
  // whether anything changed.
  if (mode > 0 || s.isInputEvent == 1) copyDoubles(driver::preU(), driver::U(), s.nu);

  // Step 6: input discontinuity.
  bool inputsChanged = false;
  bool rowDiffers = false;
  if (s.isInputEvent == 1) {
    advanceInputDiscontinuity();
    int exists = 0;
    double next = s.inputEventTime[0];
    nextInputDiscontinuity(nullptr, &next, &exists);
    s.inputEventPending = exists;
    if (exists) s.inputEventTime[0] = s.inputEventTime[1] = next;
    // The next discontinuity must lie strictly after T, or the driver would stop at the same time
    // again: at T = 2.0 a next time of 2.0 fails, 2.5 is accepted.
    if (exists && s.inputEventTime[0] <= T) {
      control::message(61, 1, {}, {s.inputEventTime[0], T});
      eventFailed(status, result);
      return;
    }
    double t = T;
    if (s.nu > 0) evaluateInputSignals(nullptr, &t, driver::U());
    if (!sameDoubles(driver::U(), driver::preU(), s.nu)) {
      inputsChanged = true;
      if (e.evgrid > 0 && o.lu == 1) rowDiffers = true;
    }
    // Marks the inputs as current at T, so the driver's processing step does not evaluate them
    // again for this time.
    s.lastInputTime = T;
  }

  // Step 7: the model's event routine (skipped for an input event without change).
  int info = 0;
  if (s.isTimeEvent == 1 || s.isStateEvent == 1 || s.isStepEvent == 1 || inputsChanged) {
    // Both times start at T, so a pair left unchanged counts as no further event in the test for a
    // time after T below.
    double pair[2] = {T, T};
    int sizes[2] = {s.neq, s.ng};
    int iprior = 50;
    double t = T;
    blockEvent(&s.blockNumber, s.callStatus, &s.isTimeEvent, &t, driver::X(), driver::XD(),
               driver::U(), driver::Z(), driver::jroot(), pair, driver::jcross(), sizes, &iprior,
               &info);
    if (info == eventStatusFailed) {
      eventFailed(status, result);
      return;
    }
    if (info == eventStatusTerminate) {
      // The model asked to terminate: the run ends as finished. With EvGrid 1 the row of
      // the event is pending: the driver returns it to its caller, which writes it (a
      // failed write fails the run), and the next request ends the run.
      kernelFromStates();
      *status = e.evgrid == 1 ? 0 : 1;
      *result = 1;
      return;
    }
    // The values 2 and 3 have been handled above, so only 0 (no restart) and 1 (restart) go on
    // from here.
    if (info < 0 || info > 3) {
      control::message(62, 1, {info}, {T});
      eventFailed(status, result);
      return;
    }
    if (sizes[0] < 0 || sizes[0] > s.nx) {
      control::message(63, 1, {sizes[0], s.nx}, {T});
      eventFailed(status, result);
      return;
    }
    // A changed number of states needs a restart even if the model asked for none, since the
    // kernel's history belongs to the old size.
    if (info == 0 && sizes[0] != s.neq) {
      control::message(64, 0, {s.neq, sizes[0]}, {T});
      info = 1;
    }
    if (sizes[1] < 0 || sizes[1] > s.nz) {
      control::message(65, 1, {sizes[1], s.nz}, {T});
      eventFailed(status, result);
      return;
    }
    if (info == 0 && sizes[1] != s.ng) {
      control::message(66, 0, {s.ng, sizes[1]}, {T});
      info = 1;
    }
    if (iprior < 1 || iprior > 100) {
      control::message(68, 0, {iprior}, {T});
      iprior = 50;
    }
    s.eventPriority = iprior;
    // Only a time after T replaces the pending model event. Without one, a time event has used up
    // its entry, whereas a state, step or input event leaves an earlier announced time pending.
    if (pair[0] > T) {
      s.modelEventPending = 1;
      s.modelEventTime[0] = pair[0];
      s.modelEventTime[1] = pair[1];
    } else if (s.isTimeEvent == 1) {
      s.modelEventPending = 0;
    }
    if (sizes[0] != s.neq) {
      s.neq = sizes[0];
      if (o.lx == 1) rowDiffers = true;
    }
    if (sizes[1] != s.ng) {
      s.ng = sizes[1];
      if (o.lz == 1) rowDiffers = true;
    }
    // Must follow the update of neq, which sets how many states are copied.
    kernelFromStates();
  }

  // Step 8: restart and the next time event.
  const int restart = info > (inputsChanged ? 1 : 0) ? info : (inputsChanged ? 1 : 0);
  // Needed without a restart too: an input event whose values did not change has still moved on to
  // the next discontinuity.
  mergeTimeEvents(&s.inputEventPending, &s.modelEventPending, s.inputEventTime,
                  s.modelEventTime, &s.eventSource, &s.timeEventState, s.nextTimeEvent);
  if (restart != 0) {
    // The kernel's counts move into the run totals and are then cleared, so that they are not
    // added twice.
    s.stats.crossingEvaluations += s.intData.rootEvaluations;
    s.stats.jacobianEvaluations += s.intData.jacobianEvaluations;
    s.stats.steps += s.intData.steps;
    s.intData.rootEvaluations = s.intData.jacobianEvaluations = s.intData.steps = 0;
    s.intData.fEvaluations = 0;
    // With the done level at 0 the dispatchers evaluate again; a level left from before the event
    // would let them skip and keep old values.
    s.callStatus[0] = s.callStatus[1] = s.callStatus[2] = 0;
    // Any time other than T makes storeOutputPoint evaluate the crossing functions again: at T =
    // 5.0 the stored 4.0 differs.
    s.lastCrossingTime = T - 1.0;
    methodRestart();
    if ((o.lxd == 1 || s.properties.needsConsistentXd0 != 0) && s.neq >= 1) {
      if (!restartDerivatives()) {
        eventFailed(status, result);
        return;
      }
    }
  }

  // Step 9: the row after the event.
  if (e.evgrid == 0) {
    // The row stored before the event is the one to return; its status 0 still stands.
    if (mode == 2) return;
    s.pendingRow = 0;
    *result = 0;
    *status = o.levent == 1 ? 0 : -1;
    return;
  }
  int postStatus = 0, postResult = 0;
  // Mode 1 does not ask the method for derivatives, so the XD set at the restart is kept.
  const int postMode = 1;
  storeOutputPoint(&postMode, &postStatus, &postResult);
  if (postStatus != 0) {
    eventFailed(status, result);
    return;
  }
  if (postResult != 0) *result = postResult;
  if (rowDiffers) {
    s.pendingRow = 2;
  } else {
    bool same = true;
    const double* pre = driver::preEvent();
    if (o.lx == 1) same = same && sameDoubles(driver::X(), pre + s.posX, s.neq);
    if (o.lxd == 1) same = same && sameDoubles(driver::XD(), pre + s.posXD, s.neq);
    if (o.ly == 1) same = same && sameDoubles(driver::Y(), pre + s.posY, s.ny);
    if (o.lz == 1) same = same && sameDoubles(driver::Z(), pre + s.posZ, s.ng);
    if (o.lw == 1) same = same && sameDoubles(driver::W(), pre + s.posW, s.nw);
    if (same) {
      s.pendingRow = 1;
      // Both rows were counted when stored, so an identical second one is taken back: 10 becomes
      // 12, then 11.
      s.stats.outputPoints -= 1;
    } else {
      s.pendingRow = 2;
    }
  }
}

// Gives the next event time in next[0] and in next[1] the limit the driver uses for TSTOP. The
// source tells timeEventAtPoint whether the input, the model or both are due.
void mergeTimeEvents(int* inputPending, int* modelPending, double inputTime[2],
                     double modelTime[2], int* source, int* timeEventState, double next[2]) {
  const double eps = currentState().experiment.tEps;
  if (modelTime[1] < modelTime[0]) modelTime[1] = modelTime[0];
  if (*inputPending == 0) {
    *source = 0;
    // With nothing pending on either side the times are still copied, but state 0 makes the driver
    // ignore them.
    next[0] = modelTime[0];
    next[1] = modelTime[1];
    if (*modelPending == 0) *timeEventState = 0;
    return;
  }
  if (*modelPending == 0) {
    *source = 0;
    next[0] = next[1] = inputTime[0];
    return;
  }
  const double in = inputTime[0];
  const double m = std::fmin(in, modelTime[0]);
  // The tolerance is relative to the smaller time, so it is empty at 0. With eps = 1e-12, times
  // 2.0 and 3.0 differ by far more than 2e-12 and are separate events.
  if (std::fabs(in - modelTime[0]) > eps * std::fabs(m)) {
    if (in < modelTime[0]) {
      *source = 1;
      next[0] = next[1] = in;
    } else {
      *source = 3;
      next[0] = modelTime[0];
      // The limit is capped at the input time so that the kernel does not step across the jump:
      // input 3.0 and model times 2.0 and 5.0 give 2.0 and 3.0.
      next[1] = in <= modelTime[1] ? in : modelTime[1];
    }
    return;
  }
  *source = 2;
  if (modelTime[0] <= in) {
    next[0] = modelTime[0];
    next[1] = modelTime[1];
  } else {
    next[0] = in;
    // The limit never lies before the event: input 2.0 with a model limit just above it keeps that
    // limit, otherwise both are 2.0.
    next[1] = modelTime[1] <= in ? in : modelTime[1];
  }
}
