// Van der Pol oscillator with a large damping parameter (stiff for mu = 1000):
//   der(x1) = x2,  der(x2) = mu (1 - x1^2) x2 - x1.
// The model declares the stiffness hint (block int 3).
#include "common/test_model.h"
#include "common/test_problems.h"
#include "shell/block_settings.h"

namespace {

const ModelShape shape = {.nx = 2, .nu = 0, .ny = 0, .nw = 0, .nz = 0, .np = 1, .nAliases = 0};

const ModelVariable variables[] = {
    {"mu", "damping parameter", 1, vanDerPolStiffMu},
    {"x1", "position", 2, 2.0},
    {"der(x1)", "der(position)", 3, 0.0},
    {"x2", "velocity", 2, 0.0},
    {"der(x2)", "der(velocity)", 3, 0.0},
};

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
  if (*iopt == 3) {
    int type = 3, stiff = 1;
    BLO3DI(&type, &stiff);
  }
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double*, double*, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    vanDerPolDerivatives(*time, X, F, DP[0]);
  });
}
