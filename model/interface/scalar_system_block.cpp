// The scalar nonlinear-system block: the loop of evaluations and solver calls of one
// system, in order:
//   1. the reset after a start call, the start value, the tolerances;
//   2. evaluation of the residual (and the Jacobian when asked for) inside a recovery point;
//   3. the solver step, the iterate back into the unknown's slot; until the solver is done
//      and its solution has been evaluated once more;
//   4. after a failure: the start value back, and the hand-over to global homotopy.
#include "model/interface/scalar_system_block.h"

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"
#include "solvers/nonlinear_solve.h"

namespace {

constexpr int realWorkLength = 28;   // 20 + 7n + n(n+1)/2 for n = 1

bool asksForJacobian(int status) { return status == 2 || (status >= -19 && status <= -11); }

void unlessQuiet(const int* control, const char* text) {
  if (!(control[controlMessageFlags] & modelMessageQuiet)) printMessageLine(text);
}

}  // namespace

int solveScalarSystem(const ScalarSystemBlock& block, ScalarSystemState& s, double* slot,
                      ModelCall& call) {
  const int* control = call.ModelControl;
  const int nsys = thisModel().nonlinearSystems;
  if (block.number > nsys || block.number < 1) {
    printMessageLine(
        "Internal error: The capacity for solving nonlinear systems of equations, QNLmax, "
        "needs to be increased");
    return 1;
  }
  if (s.initCounterCopy != Model.InitCounter) {
    std::memset(s.iwork, 0, sizeof s.iwork);
    std::memset(s.rwork, 0, sizeof s.rwork);
    s.x = s.f = s.J = 0.0;
  }
  s.initCounterCopy = Model.InitCounter;
  const char* names[1] = {block.name};
  const double nominal[1] = {1.0};
  const double tolerance = block.tolerance > 0.0 ? block.tolerance : Model.ModelTolerance;
  const double tight = std::min(0.5 * Model.EventEpsilon, 0.01 * tolerance);
  const double start = *slot;
  HomotopyUsed = 0;
  s.status = -11;
  s.x = *slot;
  for (;;) {
    const bool jacobian = asksForJacobian(s.status);
    if (jacobian) s.J = 0.0;
    const int error = runAtRecoveryPoint([&] {
      block.residual(call, &s.f, jacobian ? &s.J : nullptr);
    });
    if (error != 0) {
      resetModelCall();
      PendingErrorCode = 0;
      if (s.status > 0) {
        s.status += 100;
        unlessQuiet(control, "Non-linear solver will attempt to handle this problem.\n");
      } else {
        unlessQuiet(control, "First evaluation failed for non-linear solver.\n");
        if (s.status == 0 && *call.IERR != 0) break;
        s.status = -1;
      }
    }
    if (s.status == 0) break;
    solveNonlinearEquations(&s.status, 1, 1, &s.x, &s.f, &s.J, tolerance, tight, &s.info,
                            s.rwork, realWorkLength, s.iwork, control[controlMessageFlags],
                            control[controlKeepStartPoint], block.number, ModelTime,
                            Model.NonlinearResidualCounts, Model.NonlinearJacobianCounts, nsys,
                            names, nominal, call.IERR);
    *slot = s.x;
  }
  if (*call.IERR == 0) return 0;
  *slot = start;
  if (HomotopyUsed && !Model.GlobalHomotopyActive) {
    *call.IERR = 0;
    unlessQuiet(control, "Trying to solve non-linear system using global homotopy-method.");
    Model.GlobalHomotopyActive = 1;
    PendingErrorCode = homotopyRequested;
  }
  return 1;
}
