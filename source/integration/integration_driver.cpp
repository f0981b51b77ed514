// The reverse-communication integration driver aatrbs with its output point and terminal
// call (see integration_driver.h). Each call advances the simulation to the next point at
// which something must leave the driver: a result row, the end of an event, the stop time
// or a failure.
#include "integration/integration_driver.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datafiles/input_signals.h"
#include "datafiles/result_file.h"
#include "integration/control_messages.h"
#include "integration/driver_vectors.h"
#include "integration/error_norm_statistics.h"
#include "integration/kernel_model_services.h"
#include "integration/method_kernels.h"
#include "integration/model_callbacks.h"
#include "integration/realtime_row.h"
#include "integration/block_interface.h"
#include "common/messages.h"

namespace {

using driver::state;

// Room for the method name in messages.
char nameBuffer[methodNameWidth + 1];

// Steps of one call of the driver.
enum Step {
  stepNextPoint,   // 3: next communication point
  stepMerge,       // 4: merge with the time event
  stepKernel,      // 5: kernel call
  stepProcess,     // 9: processing of the point reached
  stepFmax,        // the FMAX test of step 9
  stepDone,
};

double tEps() { return currentState().experiment.tEps; }

void finish(int* status) {
  *status = 1;
  state().runStatus = 1;
}

void fail(int* status) {
  *status = 2;
  state().runStatus = 2;
}

// X := xScale * kernelY and, for a DAE method, XD := xScale * YPRIME.
void refreshStates() {
  IntegrationState& s = state();
  double* X = driver::X();
  const double* ky = driver::kernelY();
  const double* scale = driver::xScale();
  for (int i = 0; i < s.neq; ++i) X[i] = scale[i] * ky[i];
  if (driver::daeMethod()) {
    double* XD = driver::XD();
    const double* yp = driver::yprime();
    for (int i = 0; i < s.neq; ++i) XD[i] = scale[i] * yp[i];
  }
}

void evaluateInputsAt(double t) {
  if (state().nu > 0) evaluateInputSignals(nullptr, &t, driver::U());
}

// The kernel's crossing, Jacobian and step counts go into the statistics; then they and
// its F count are cleared.
void collectKernelCounts() {
  IntegrationState& s = state();
  s.stats.crossingEvaluations += s.intData.rootEvaluations;
  s.stats.jacobianEvaluations += s.intData.jacobianEvaluations;
  s.stats.steps += s.intData.steps;
  s.intData.rootEvaluations = s.intData.jacobianEvaluations = s.intData.steps = 0;
  s.intData.fEvaluations = 0;
}

// Step 2: consistent start derivatives, or the start derivatives for the result file.
bool startDerivatives() {
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  if (s.neq <= 0) return true;
  auto evaluate = [&]() -> bool {
    int status = 0;
    double* dw = driver::derivativeWork();
    const double* scale = driver::xScale();
    double* yp = driver::yprime();
    if (s.modelClass == classODE) {
      blockDerivatives(&s.blockNumber, s.callStatus, &driver::T(), driver::x0(), driver::preXD(),
                       driver::U(), dw, &status);
      if (status != 0) return false;
      for (int i = 0; i < s.neq; ++i) yp[i] = dw[i] / scale[i];
    } else if (s.modelClass == classHDAE) {
      s.callStatus[driverHdaeSwitch] = 1;
      blockDerivatives(&s.blockNumber, s.callStatus, &driver::T(), driver::x0(), driver::xd0(),
                       driver::U(), dw, &status);
      if (status != 0) return false;
      const int nf1 = s.hdaeSizes[0];
      for (int i = 0; i < s.nx; ++i) yp[i] = i < nf1 ? dw[i] / scale[i] : 0.0;
    }
    return true;
  };
  bool done = false;
  if (st.experiment.xd0c == 0 && s.properties.needsConsistentXd0 != 0) {
    if (!evaluate()) return false;
    done = s.modelClass == classODE || s.modelClass == classHDAE;
  }
  s.callStatus[callStepQuery] = 0;
  if (!done && st.output.lxd == 1) {
    if (!evaluate()) return false;
    if (s.modelClass == classODE) {
      double* XD = driver::XD();
      const double* dw = driver::derivativeWork();
      for (int i = 0; i < s.neq; ++i) XD[i] = dw[i];
    }
  }
  return true;
}

// Step 3: the next communication point. false: the run is finished (Grid 4 step <= 0).
bool nextCommunicationPoint() {
  IntegrationState& s = state();
  ExperimentSettings& e = currentState().experiment;
  s.previousTout = s.tout;
  if (s.gridIndex < INT_MAX - 2) s.gridIndex += 1;
  if (e.dense == 1 || s.clockState == 1) {
    s.callStatus[0] = s.callStatus[1] = s.callStatus[2] = 0;
    collectKernelCounts();
    methodRestart();
  }
  const double T = driver::T();
  switch (e.grid) {
    case gridEquidistant: {
      s.nextOutputTime = s.gridIndex * s.communicationStep + s.gridStart;
      // A point at T itself is behind: with T = 0 the tolerance band is empty.
      if (std::fabs(T - s.nextOutputTime) <= 2.0 * tEps() * std::fabs(T)) {
        if (s.gridIndex < INT_MAX - 2) s.gridIndex += 1;
        s.nextOutputTime = s.gridIndex * s.communicationStep + s.gridStart;
      }
      if (!(s.nextOutputTime < s.stopThreshold) || s.gridIndex >= INT_MAX - 2)
        s.nextOutputTime = s.gridStop;
      break;
    }
    case gridTimeGrid:
      // The position stays within the time grid; past its end the stop time is next.
      if (s.tgridPosition < e.ntgrid - 1) s.tgridPosition += 1;
      s.nextOutputTime = (e.tgrid != nullptr && s.tgridPosition < e.ntgrid)
                             ? e.tgrid[s.tgridPosition]
                             : s.gridStop;
      break;
    case gridEveryStep: s.nextOutputTime = s.gridStop; break;
    case gridModelStep: {
      s.previousBlosstStep = s.communicationStep;
      int called = 0;
      getBlosstStep(&called, &s.communicationStep);
      if (!(s.communicationStep > 0.0)) {
        s.gridIndex -= 1;
        return false;
      }
      if (s.communicationStep == s.previousBlosstStep) {
        s.blosstCount += 1;
      } else {
        s.blosstOrigin = T;
        s.blosstCount = 1;
      }
      s.nextOutputTime = s.blosstCount * s.communicationStep + s.blosstOrigin;
      break;
    }
    case gridRealtime: s.nextOutputTime = s.clockTime; break;
    default: s.nextOutputTime = s.gridStop; break;
  }
  return true;
}

// Step 4: merge the next output point with the time event; TOUT and TSTOP.
void mergeWithTimeEvent() {
  IntegrationState& s = state();
  const ExperimentSettings& e = currentState().experiment;
  const double next = s.nextOutputTime;
  double* ev = s.nextTimeEvent;
  if (s.timeEventState == timeEventNone) {
    s.tout = next;
  } else {
    const double m = std::fmin(ev[0], next);
    if (std::fabs(next - ev[0]) <= 2.0 * tEps() * std::fabs(m)) {
      // Both coincide: one request to the later of the two. (A fixed-step method lands its
      // last step on the event time like any other method: the event keeps its real time.)
      s.timeEventState = timeEventCoincide;
      s.tout = std::fmax(next, ev[0]);
      if (ev[1] > ev[0] && ev[1] < next) ev[1] = next;
      ev[0] = s.tout;
    } else if (next <= ev[0]) {
      s.timeEventState = timeEventOutputFirst;
      s.tout = next;
    } else {
      s.timeEventState = timeEventFirst;
      s.tout = ev[0];
    }
  }
  double tstop;
  if (e.dense < 3)
    tstop = s.timeEventState == timeEventFirst ? std::fmin(ev[1], next) : next;
  else
    tstop = s.timeEventState == timeEventNone ? s.gridStop : std::fmin(ev[1], s.gridStop);
  s.realData.tstop = tstop + std::fabs(tstop) * s.relativeTimeEpsilon * 100.0;
}

// Time and input events at the point reached (as for a root). A kernel that returns at or
// after the pending time event has reached it, and the event is taken where it returned:
// a fixed-step method at the end of its step, and a kernel stopped at TSTOP, which lies a
// relative 1e-12 beyond the event time (as far from it as the default tEps allows, so that
// rounding may put it just outside).
void timeEventAtPoint() {
  IntegrationState& s = state();
  const double T = driver::T();
  bool at = false;
  if (s.timeEventState != timeEventNone)
    at = std::fabs(T - s.nextTimeEvent[0]) <= tEps() * std::fabs(T) || T >= s.nextTimeEvent[0];
  if (at) {
    s.nextTimeEvent[0] = T;
    s.isTimeEvent = (s.modelEventPending == 1 && s.eventSource != eventSourceInputFirst) ? 1 : 0;
    s.isInputEvent = (s.inputEventPending == 1 && s.eventSource != eventSourceModelFirst) ? 1 : 0;
  } else {
    s.isTimeEvent = s.isInputEvent = 0;
  }
}

// The point reached lies at (or past) the next communication point: T has reached or
// passed it, or lies within the tolerance band around it.
bool outputPointReached() {
  IntegrationState& s = state();
  const double T = driver::T();
  return s.nextOutputTime - T <= 0.0 || std::fabs(s.nextOutputTime - T) < 2.0 * tEps() * std::fabs(T);
}

// Classification of a kernel stop at TOUT or TSTOP (afterWarning: the warning variant).
void classifyStop(bool afterWarning) {
  IntegrationState& s = state();
  s.isStateEvent = s.isStepEvent = 0;
  s.isEvent = 0;
  switch (s.timeEventState) {
    case timeEventNone:
    case timeEventOutputFirst:
      // A kernel that returned before the communication point (a fixed-step method at the
      // model's own time event) has not reached it: the grid index must not pass it.
      s.isOutputPoint = outputPointReached() ? 1 : 0;
      s.isTimeEvent = s.isInputEvent = 0;
      break;
    case timeEventFirst:
      s.isOutputPoint = afterWarning ? 0 : (outputPointReached() ? 1 : 0);
      s.isEvent = 1;
      timeEventAtPoint();
      break;
    default:
      s.isOutputPoint = outputPointReached() ? 1 : 0;
      s.isEvent = 1;
      timeEventAtPoint();
      break;
  }
}

// After an accepted step every state must be a number: a kernel whose error test lets a
// NaN or an overflow through would otherwise carry it to the stop time as a success.
// False, with the message naming the first such state, when one is not finite.
bool statesFinite() {
  IntegrationState& s = state();
  const double* X = driver::X();
  for (int i = 0; i < s.neq; ++i) {
    if (std::isfinite(X[i])) continue;
    const char* name = blockStateName(i);
    printMessageFormat(messageError,
                       "Integration method %s gave the state %s the value %e at T = %e.\n"
                       "The solution is not finite. Integration is terminated.\n",
                       driver::trimmedMethodName(nameBuffer), name != nullptr ? name : "?", X[i],
                       driver::T());
    return false;
  }
  return true;
}

// Step 8: statistics and the classification of a non-negative IDID. false: failed.
bool classifyPoint(int idid) {
  IntegrationState& s = state();
  const int code = currentState().experiment.method;
  if (code != methodDOPRI5 && code != methodDOPRI8 && s.intData.lastOrder > s.stats.highestOrder)
    s.stats.highestOrder = s.intData.lastOrder;
  if (code == methodDASSL || code == methodIDASSL) {
    if (s.realData.smallestStep < s.stats.smallestStep) s.stats.smallestStep = s.realData.smallestStep;
    if (s.realData.largestStep > s.stats.largestStep) s.stats.largestStep = s.realData.largestStep;
  } else {
    // Both extremes follow the last step: a run of equal steps sets both.
    const double h = s.realData.lastStep;
    if (s.stats.smallestStep > h) s.stats.smallestStep = h;
    if (s.stats.largestStep < h) s.stats.largestStep = h;
  }
  refreshStates();
  if (!statesFinite()) return false;
  s.isEvent = 0;
  const double T = driver::T();
  switch (idid) {
    case ididIntermediate:
      s.isOutputPoint = 1;
      s.isTimeEvent = s.isStateEvent = s.isStepEvent = s.isInputEvent = 0;
      break;
    case ididRoot: {
      s.isStateEvent = 1;
      s.isEvent = 1;
      s.isOutputPoint = outputPointReached() ? 1 : 0;
      timeEventAtPoint();
      s.isStepEvent = 0;
      if (s.stepEvents == 1) {
        s.callStatus[callStepQuery] = 1;
        int cs[callStatusWords] = {s.callStatus[0], s.callStatus[1], 1};
        double t = T;
        if (aatrff(cs, &t, driver::kernelY(), driver::yprime(), &s.rpar, &s.ipar) != 0)
          return false;
        if (cs[callStepQuery] == 1) s.isStepEvent = 1;
      }
      break;
    }
    case ididStepEvent:
      s.isStepEvent = 1;
      s.isEvent = 1;
      s.isStateEvent = 0;
      if (std::fabs(T - s.nextOutputTime) > tEps() * std::fabs(T)) {
        s.isOutputPoint = 0;
      } else {
        s.isOutputPoint = 1;
        s.nextOutputTime = T;
      }
      timeEventAtPoint();
      break;
    default: classifyStop(false); break;
  }
  return true;
}

// Step 6: a fatal kernel result.
void fatalKernelResult() {
  refreshStates();
  int mode = 1, status = 0;
  char text[1] = {0};
  getErrorStatus(&mode, &status, text, 0);
  if (status == 12345 || status == -99) errorTracebackStub(&status);
}

// Step 7: a warning or error IDID. Returns true when the integration goes on.
bool negativeIdid(int idid) {
  IntegrationState& s = state();
  const ExperimentSettings& e = currentState().experiment;
  refreshStates();
  const int a = -idid;
  const double T = driver::T();
  if (a < 1 || a > kernelMessageCodes) {
    printMessageFormat(messageError,
                       "Integration method %s returned the unknown result code IDID = %d "
                       "at T = %e.\n",
                       driver::trimmedMethodName(nameBuffer), idid, T);
    return false;
  }
  if (s.messageRepeatCounts[a] < INT_MAX) s.messageRepeatCounts[a] += 1;
  const int warningLevel = (e.error - 1 > 0 ? e.error - 1 : 0);
  const bool print = e.error != 0 || s.messageRepeatCounts[a] < 2;
  const double H = s.realData.nextStep;
  switch (a) {
    case 1:
      if (print) {
        printErrorNormStatistics();
        control::message(48, warningLevel, {}, {T, s.previousTout, s.tout});
      }
      return true;
    case 2:
      if (print) {
        const double* rtol = driver::rtol();
        const double* atol = driver::atol();
        const char* name = "TOLABS/TOLREL NOT MODIFIED";
        int index = 0;
        double value = 0.0;
        for (int i = 0; i < s.nx && index == 0; ++i)
          if (rtol[i] != e.tolerance) {
            name = "TolRel";
            index = i + 1;
            value = rtol[i];
          }
        for (int i = 0; i < s.nx && index == 0; ++i)
          if (atol[i] != e.tolerance) {
            name = "TolAbs";
            index = i + 1;
            value = atol[i];
          }
        control::message(49, warningLevel, {index}, {T, value}, name);
      }
      return true;
    case 3: control::message(50, 1, {}, {T}); return false;
    case 4:
      if (print) control::message(51, warningLevel, {}, {T, s.previousTout, s.tout});
      return true;
    case 5:
      if (print) {
        char text[160];
        snprintf(text, sizeof text,
                 "A too small choice of the output interval causes subroutine %s to work "
                 "inefficiently.",
                 driver::trimmedMethodName(nameBuffer));
        printMessage(warningLevel + 1, text);
      }
      return true;
    case 6: control::message(59, 1, {}, {T, H}); return false;
    case 7: control::message(53, 1, {}, {T, H}); return false;
    case 8: control::message(54, 1, {}, {T, H}); return false;
    case 9: control::message(55, 1, {}, {T}); return false;
    case 10: control::message(56, 1, {}, {T, H}); return false;
    case 11: control::message(57, 1, {}, {T, H}); return false;
    default: control::message(58, 1, {}, {T, H}); return false;
  }
}

// The one call record every kernel takes, on the driver's vectors and counters.
KernelCall kernelCallRecord(int* idid) {
  IntegrationState& s = state();
  KernelCall call{};
  call.f = aatrff;
  call.jac = AATRJ1;
  call.g = AATRFH;
  call.res = AATRFD;
  call.daeJac = AATRJ2;
  call.mexxF = mexxRhsCallback;
  call.inlineRes = AATRFI;
  call.acceptedStep = acceptedStepCallback;
  call.stepQuery = stepEventQuery;
  call.keepStartPoint = keepModelStartPoint;
  call.errorNorm = recordKernelErrorNorm;
  call.fixedStepHints = fixedStepModelHints;
  call.NEQ = &s.neq;
  call.NEQO = &s.neqOverdetermined;
  call.hdaeDims = &s.hdaeDims;
  call.T = &driver::T();
  call.Y = driver::kernelY();
  call.YPRIME = driver::yprime();
  call.TOUT = &s.tout;
  call.INFO = s.info;
  call.RTOL = driver::rtol();
  call.ATOL = driver::atol();
  call.rdata = &s.realData;
  call.idata = &s.intData;
  call.IDID = idid;
  call.DUM = driver::dum();
  call.LDUM = &s.ldum;
  call.IDUM = driver::idum();
  call.LIDUM = &s.lidum;
  call.RPAR = &s.rpar;
  call.IPAR = &s.ipar;
  call.NG = &s.ng;
  call.JCROSS = driver::jcross();
  call.JROOT = driver::jroot();
  call.Z = driver::Z();
  call.ZOLD = driver::preZ();
  call.crossingCount = &s.stats.crossingEvaluations;
  call.jacobianGroups = JacobianColumnGroups;
  call.jacobianGroupsLength = JacobianColumnGroupsLength;
  call.saved = &currentState().kernels;
  return call;
}

// Step 5: one kernel call through the method table. Returns the kernel's result (0 or 1);
// 2 when the method's kernel is not available.
int callKernel(int* idid) {
  const int code = currentState().experiment.method;
  if (!methodKernelAvailable(code)) return 2;
  KernelCall call = kernelCallRecord(idid);
  return MethodKernelTable[code].entry(call);
}

// The model failed at the point the kernel returned: where the kernel keeps the point
// before it (the fixed-step methods: the start of the last step, a point the explicit steps
// of order 1 and 2 never evaluate their result at), the run ends there, the last point the
// model accepted, as it does when a stage fails.
void endAtAcceptedPoint() {
  const int code = currentState().experiment.method;
  if (!methodKernelAvailable(code) || MethodKernelTable[code].acceptedPoint == nullptr) return;
  int idid = 0;
  KernelCall call = kernelCallRecord(&idid);
  if (MethodKernelTable[code].acceptedPoint(call) == 0) return;
  refreshStates();
}

}  // namespace

// True when the method table holds a built kernel for the code.
bool methodKernelAvailable(int code) {
  if (code < 1 || code > methodCount) return false;
  const MethodKernel& k = MethodKernelTable[code];
  return k.built != 0 && k.entry != nullptr;
}

void storeOutputPoint(const int* mode, int* status, int* result) {
  *status = 0;
  *result = 0;
  IntegrationState& s = state();
  SimulatorState& st = currentState();
  const OutputFlags& o = st.output;
  double* T = &driver::T();
  driver::values()[0] = *T;
  int evalStatus = 0;
  bool failed = false;
  if (*mode == 2) {
    const bool needed = (o.lxd == 1 && s.nx > 0) || st.block.kxd == 1 ||
                        (o.ly == 1 && s.ny > 0 && st.block.gxd == 1);
    if (needed) {
      int position = 0;
      methodDerivatives(&position, &evalStatus);
      if (evalStatus != 0) {
        failed = true;
      } else if (position > 0) {
        const double* d = workDoubles(position);
        const double* scale = driver::xScale();
        double* XD = driver::XD();
        for (int i = 0; i < s.neq; ++i) XD[i] = scale[i] * d[i];
      }
    }
  }
  if (!failed && o.ly == 1 && s.ny > 0) {
    blockOutputs(&s.blockNumber, s.callStatus, T, driver::X(), driver::XD(), driver::U(),
                 driver::Y(), &evalStatus);
    failed = evalStatus != 0;
  }
  if (!failed && o.lz == 1 && s.nz > 0 && *T != s.lastCrossingTime) {
    s.stats.crossingEvaluations += 1;
    blockCrossings(&s.blockNumber, s.callStatus, T, driver::X(), driver::preXD(), driver::U(),
                   driver::Z(), &evalStatus);
    failed = evalStatus != 0;
  }
  if (failed) {
    const int* control = driver::modelControl();
    if (control != nullptr && control[controlAcceptedStep] != 0) {
      if ((control[controlMessageFlags] & 0x400) == 0)
        printMessage(messageInformation, "Skipping output point due to failure to evaluate model.\n");
      *status = 1;
    } else {
      *status = 2;
      *result = 2;
    }
    return;
  }
  s.callStatus[callWantAuxiliary] = o.lw != 0 ? 1 : 0;
  blockAllVariables(&s.blockNumber, s.callStatus, T, driver::X(), driver::XD(), driver::U(),
                    driver::W(), &evalStatus);
  if (o.lperf == 1) methodStatistics();
  s.pendingRow = 1;
  s.stats.outputPoints += 1;
  // A model that asks to terminate ends the run as finished once this row is stored; any
  // other failure (a stop request) ends it as failed.
  if (evalStatus == modelTerminate)
    *result = 1;
  else if (evalStatus != 0)
    *result = 2;
}

int terminateIntegration() {
  IntegrationState& s = state();
  int status = 0;
  blockTerminal(&s.blockNumber, &s.runStatus, &driver::T(), driver::X(), driver::XD(),
                driver::U(), &status);
  if (s.runStatus != 0) methodFreeWork();
  return (status == 0 || status == -999) ? 1 : 0;
}

int aatrbs(int* status) {
  IntegrationState& s = state();
  ExperimentSettings& e = currentState().experiment;
  *status = 0;
  Step step = stepDone;
  switch (s.action) {
    case actionStart: {
      if (!startDerivatives()) {
        methodFreeWork();
        fail(status);
        return 0;
      }
      const int mode = 1;
      storeOutputPoint(&mode, status, &s.actionResult);
      if (*status == 1) {
        // A start point that could not be evaluated is a failed run, not a finished one.
        s.actionResult = actionFailed;
        fail(status);
      } else if (*status == 2) {
        s.runStatus = 2;
      }
      s.action = actionAfterStart;
      return 0;
    }
    case actionAfterStart:
      *status = s.actionResult;
      if (*status != 0) {
        s.runStatus = *status == 1 ? 1 : 2;
        if (*status != 1) *status = 2;
        return 0;
      }
      if (e.grid == gridRealtime) {
        int mode = 0;
        if (writeRealtimeRow(&mode, &s.clockTime, &s.clockState) != 0) {
          methodFreeWork();
          fail(status);
          return 0;
        }
        if (s.clockTime <= s.gridStart) {
          finish(status);
          return 0;
        }
      }
      s.clockState = 0;
      if (e.grid > gridEveryStep || s.gridStart < s.gridStop) {
        s.blosstOrigin = s.gridStart;
        s.blosstCount = s.gridIndex;
        step = stepNextPoint;
      } else {
        finish(status);
        return 0;
      }
      break;
    case actionAfterOutput:
    case actionAfterEvent:
      *status = s.actionResult;
      if (*status == 1) {
        finish(status);
        return 0;
      }
      if (*status != 0) {
        fail(status);
        return 0;
      }
      if (s.action == actionAfterOutput && driver::T() >= s.stopThreshold &&
          e.grid < gridModelStep) {
        finish(status);
        return 0;
      }
      step = stepFmax;
      break;
    case actionResume: step = stepProcess; break;
    default:
      control::message(46, 1, {s.action});
      *status = 4;
      return 0;
  }

  // Kernel warnings that return without progress are not repeated without end.
  double lastWarningTime = NAN;
  int idid = 0;
  for (;;) {
    switch (step) {
      case stepNextPoint:
        if (!nextCommunicationPoint()) {
          finish(status);
          return 0;
        }
        step = stepMerge;
        break;
      case stepMerge:
        mergeWithTimeEvent();
        step = stepKernel;
        break;
      case stepKernel: {
        if (s.neq == 0) {
          idid = ididToutReached;
          driver::T() = s.tout;
          s.realData.lastStep = 0.0;
          if (!classifyPoint(idid)) {
            fail(status);
            return 0;
          }
          step = stepProcess;
          break;
        }
        const int result = callKernel(&idid);
        s.idid = idid;
        if (result == 2) {
          printMessageFormat(messageError,
                             "Integration method %s (code %d) is not available in this "
                             "program.\n",
                             driver::trimmedMethodName(nameBuffer), e.method);
          fail(status);
          return 0;
        }
        if (result != 0) {
          fatalKernelResult();
          fail(status);
          return 0;
        }
        if (idid < 0) {
          const double T = driver::T();
          const bool repeated = T == lastWarningTime;
          lastWarningTime = T;
          if (!negativeIdid(idid)) {
            fail(status);
            return 0;
          }
          if (repeated) {
            // The kernel answered the same way again without advancing: calling it again
            // with the same settings would never end.
            printMessageFormat(messageError,
                               "Integration method %s makes no progress at T = %e "
                               "(IDID = %d). Integration is terminated.\n",
                               driver::trimmedMethodName(nameBuffer), T, idid);
            fail(status);
            return 0;
          }
          s.info[infoStart] = 1;
          if (std::fabs(s.tout - T) > tEps() * std::fabs(T)) {
            step = stepKernel;
          } else {
            classifyStop(true);
            step = stepProcess;
          }
          break;
        }
        if (!classifyPoint(idid)) {
          fail(status);
          return 0;
        }
        step = stepProcess;
        break;
      }
      case stepProcess: {
        const double T = driver::T();
        if (T != s.lastInputTime) {
          s.callStatus[callDoneLevel] = 0;
          s.crossingStatesSeen = 0;
          s.lastInputTime = T;
          evaluateInputsAt(T);
        }
        if (s.isEvent) {
          int st = 0, result = 0;
          integrationEventStep(&st, &result);
          s.stats.timeEvents += s.isTimeEvent;
          s.stats.stateEvents += s.isStateEvent;
          s.stats.stepEvents += s.isStepEvent;
          s.stats.inputEvents += s.isInputEvent;
          if (currentState().output.levent == 1) s.stats.eventRows += 1;
          if (st != -1) {
            s.action = actionAfterEvent;
            s.actionResult = result;
            *status = st;
            if (st == 1) {
              s.runStatus = 1;
            } else if (st == 2) {
              s.runStatus = 2;
            }
            return 0;
          }
        } else if (e.grid != gridEveryStep || (e.nt > 0 && s.gridIndex % e.nt == 0) ||
                   T >= s.stopThreshold) {
          const int mode = 2;
          int st = 0, result = 0;
          storeOutputPoint(&mode, &st, &result);
          if (st != 1) {
            if (st == 2) endAtAcceptedPoint();
            s.action = actionAfterOutput;
            s.actionResult = result;
            *status = st;
            if (st == 2) s.runStatus = 2;
            return 0;
          }
          if (T >= s.stopThreshold && e.grid < gridModelStep) {
            finish(status);
            return 0;
          }
        }
        step = stepFmax;
        break;
      }
      case stepFmax:
        if (s.fmaxThreshold > 0 && s.stats.fEvaluations >= s.fmaxThreshold) {
          control::message(47, 1, {s.fmaxThreshold, s.stats.fEvaluations, e.fmax},
                           {driver::T()});
          s.fmaxThreshold += e.fmax;
          fail(status);
          return 0;
        }
        if (s.isOutputPoint) {
          if (e.grid == gridRealtime) {
            int mode = 1;
            if (writeRealtimeRow(&mode, &s.clockTime, &s.clockState) != 0 || s.clockState > 1) {
              fail(status);
              return 0;
            }
          }
          step = stepNextPoint;
        } else if (s.isEvent || s.isTimeEvent || s.isInputEvent) {
          step = stepMerge;
        } else {
          step = stepKernel;
        }
        break;
      case stepDone:
      default:
        return 0;
    }
  }
}
