// The nonlinear-system block, in the order of one execution:
//   1. the reset after a start call, the homotopy shift, the keep-start snapshot;
//   2. the start value by the member's rule, copied into the iterate;
//   3. the loop: evaluation (residual, and Jacobian when asked) as a recovery point, the
//      recovery after a model error, the tolerances, the homotopy marker, the keep-start
//      correction, the capacity check, the solver call and its result;
//   4. after the loop: the hand-over to global homotopy, or the next link.
//
// Model errors unwind to the evaluation (runAtRecoveryPoint); the solver call lies outside
// it, so an error raised anywhere else reaches the evaluation entry's recovery point.
#include "model/interface/nonlinear_system_block.h"

#include "common/messages.h"
#include "common/model_error.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "runtime/work_memory.h"
#include "solvers/nonlinear_solve.h"

ModelFunctionTable ModelFunctions = {solveNonlinearEquations};

const char* const nonlinearRetryText = "Non-linear solver will attempt to handle this problem.\n";
const char* const nonlinearFirstFailedText = "First evaluation failed for non-linear solver.\n";
const char* const nonlinearCapacityText =
    "Internal error: The capacity for solving nonlinear systems of equations, QNLmax, needs "
    "to be increased";
const char* const nonlinearHandOverText =
    "Trying to solve non-linear system using global homotopy-method.";

namespace {

constexpr int solverMethod = 1;              // the only method the model uses
constexpr int startWithEvaluation = -11;     // residual and Jacobian evaluated at x
constexpr int startAfresh = -1;              // no valid evaluation: the solver asks first
constexpr int solverDone = 0;
constexpr int failedRequestOffset = 100;     // status + 100: the requested evaluation failed
constexpr double homotopyShiftUnset = -2.0;  // the marker not yet reached
constexpr double homotopyShiftMarker = -1.0; // the marker: the solve has begun properly
constexpr double largestExtrapolation = 4.0; // r above it becomes 4
constexpr double noExtrapolationTime = -1e40;

bool asksForJacobian(int status) { return status == 2 || (status >= -19 && status <= -11); }

// A solver failure that the homotopy variant hands over (its failure codes 1 to 4).
bool solverFailed(int ierr) { return ierr >= 1 && ierr <= 4; }

void unlessQuiet(const ModelCall& call, const char* text) {
  if (!(call.ModelControl[controlMessageFlags] & modelMessageQuiet)) printMessageLine(text);
}

double& unknownSlot(const NonlinearMember& m, ModelCall& call) {
  return m.vector == unknownInF ? call.F[m.element] : call.W[m.element];
}

// Step 8: the start value by the member's rule.
void setStartValue(const NonlinearMember& m, ModelCall& call, bool reset) {
  double& slot = unknownSlot(m, call);
  const bool homotopyRuns = Model.GlobalHomotopyActive != 0;
  switch (m.startRule) {
    case startFromZero:
      if (reset && (!homotopyRuns || HomotopyLambda == 0.0)) slot = 0.0;
      break;
    case startExtrapolated: {
      if (homotopyRuns && HomotopyLambda > 0.0) break;
      const int s = m.lastSolutionSlot;
      if (s < 0 || s >= snapshotCapacity) break;   // no entry: the slot keeps its value
      const double previousTime = Model.PreviousSolutionTime;
      const double lastTime = Model.LastSolutionTime;
      slot = Model.LastSolution[s];
      if (call.ModelControl[controlAcceptedStep] != 0 && -1e30 < previousTime &&
          previousTime < lastTime) {
        double r = (ModelTime - previousTime) / (lastTime - previousTime);
        if (r > largestExtrapolation) r = largestExtrapolation;
        slot = Model.PreviousSolution[s] + (Model.LastSolution[s] - Model.PreviousSolution[s]) * r;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

int runNonlinearSystemBlock(const NonlinearMember& m, NonlinearSystemData& d, ModelCall& call) {
  int* control = call.ModelControl;
  int& ierr = *call.IERR;
  const bool homotopyVariant = m.variant == variantHomotopy;
  // Steps 1 to 7: reset, homotopy shift, snapshot.
  const char* names[1] = {m.name};
  const double nominal[1] = {1.0};
  double homotopyShift = homotopyShiftUnset;
  bool reset = d.initCounterCopy != Model.InitCounter;
  if (reset) {
    d.savedFlag = 0;
    d.x = 0.0;
    d.f = 0.0;
    for (int& v : d.iwork) v = 0;
    for (double& v : d.rwork) v = 0.0;
  }
  if (homotopyVariant && Model.GlobalHomotopyActive != 0) {
    homotopyShift = 1.0 - HomotopyLambda;
    if (HomotopyLambda == 0.0) reset = true;
  }
  d.initCounterCopy = Model.InitCounter;
  d.number = m.number;
  d.solverMethod = solverMethod;
  d.status = startWithEvaluation;
  const int keepStart = control[controlKeepStartPoint];
  if (keepStart != 0 && d.savedFlag == 0) {
    d.savedF = d.f;
    d.savedFlag = 1;
  } else if (d.savedFlag != 0) {
    d.savedFlag = keepStart;
  }

  // Steps 8 and 9: the start value.
  setStartValue(m, call, reset);
  double& slot = unknownSlot(m, call);
  d.x = slot;

  const double normalTolerance = m.tolerance > 0.0 ? m.tolerance : Model.ModelTolerance;
  const double half = 0.5 * Model.EventEpsilon;
  const double hundredth = 0.01 * normalTolerance;
  const double tightTolerance = half < hundredth ? half : hundredth;
  const int nsys = thisModel().nonlinearSystems;
  for (;;) {
    // Step 10: one evaluation as a recovery point.
    const bool withJacobian = asksForJacobian(d.status);
    const int error = runAtRecoveryPoint([&] {
      m.residual(m, call, &d.f);
      if (withJacobian) {
        d.J = 0.0;
        m.jacobian(m, call, &d.J);
      }
    });
    if (error != 0) {
      resetModelCall();
      PendingErrorCode = 0;
      if (d.status > 0) {
        d.status += failedRequestOffset;
        unlessQuiet(call, nonlinearRetryText);
      } else {
        unlessQuiet(call, nonlinearFirstFailedText);
        if (control[controlAcceptedStep] != 0) Model.LastSolutionTime = noExtrapolationTime;
        if (!(d.status == solverDone && ierr != 0)) d.status = startAfresh;
      }
    }
    // Step 11.
    if (d.status == solverDone) break;
    // Step 12: tolerances.
    double firstTolerance = normalTolerance;
    if (homotopyVariant && homotopyShift < 0.0 && control[controlKeepStartPoint] == 0)
      firstTolerance = tightTolerance;
    // Step 13: the homotopy marker.
    if (homotopyVariant && homotopyShift == homotopyShiftUnset &&
        control[controlKeepStartPoint] == 0 && (d.status == 1 || d.status < -1))
      homotopyShift = homotopyShiftMarker;
    // Step 14: keep-start correction.
    if (control[controlKeepStartPoint] != 0 && d.savedFlag != 0)
      d.f = d.f - d.savedF;
    // Step 15: capacity. The call would otherwise report success for a chain that did not
    // run to its end, so the pending error code is set as well.
    if (m.number > nsys || m.number < 1) {
      printMessageLine(nonlinearCapacityText);
      PendingErrorCode = modelFailed;
      return blockEndsLink;
    }
    // Step 16.
    ModelFunctions.solveNonlinearEquations(
        &d.status, d.solverMethod, 1, &d.x, &d.f, &d.J, firstTolerance, tightTolerance,
        &d.solverInfo, d.rwork, nonlinearRealWork, d.iwork, control[controlMessageFlags],
        control[controlKeepStartPoint], m.number, ModelTime, Model.NonlinearResidualCounts,
        Model.NonlinearJacobianCounts, nsys, names, nominal, call.IERR);
    // Step 17: the result.
    if (homotopyVariant) {
      if (ierr == 0 || (solverFailed(ierr) && homotopyShift == homotopyShiftMarker))
        slot = d.x;
      else
        return blockEndsLink;
    } else {
      if (ierr != 0) return blockEndsLink;
      slot = d.x;
    }
    control[controlStepRestart] = control[controlStepRestart] != 0 ? 1 : 0;
  }

  // Step 18: the hand-over to global homotopy.
  if (homotopyVariant && solverFailed(ierr) && homotopyShift == homotopyShiftMarker) {
    ierr = 0;
    unlessQuiet(call, nonlinearHandOverText);
    Model.GlobalHomotopyActive = 1;
    PendingErrorCode = homotopyRequested;
    return blockEndsLink;
  }
  return blockContinues;
}
