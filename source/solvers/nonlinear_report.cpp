// The report of a nonlinear system being solved, in its least form: the nonlinear
// solver is not built yet, so the iterate and residuals are printed one pair a line
// without the names of the unknowns.
#include "common/messages.h"
#include "solvers/solver_services.h"

void printNonlinearVector(int n, double* x, double* f) {
  for (int k = 0; k < n && x && f; ++k)
    printMessageFormat(messageInformation, "   x[%d] = %.15g, f[%d] = %.15g\n", k + 1, x[k],
                       k + 1, f[k]);
}
