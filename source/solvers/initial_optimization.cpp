// Initial values by optimisation: the min-max optimiser is not part of this program yet, so
// the optimisation path (more free or desired values than equations, or after a failed
// nonlinear solve) fails with that message.
#include "common/messages.h"
#include "solvers/initial_problem.h"

int optimizeInitialValues(InitialProblem*) {
  printMessage(messageError, "Initial values by optimization are not available in this program.\n");
  return 1;
}
