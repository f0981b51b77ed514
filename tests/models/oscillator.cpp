// Harmonic oscillator: der(x) = v, der(v) = -omega^2 x, output y = x.
// With x(0) = 1, v(0) = 0: x = cos(omega t).
#include "common/test_model.h"
#include "common/test_problems.h"

namespace {

const ModelShape shape = {.nx = 2, .nu = 0, .ny = 1, .nw = 0, .nz = 0, .np = 1, .nAliases = 0};

const ModelVariable variables[] = {
    {"omega", "angular frequency [rad/s]", 1, 2.0},
    {"x", "position", 2, 1.0},
    {"der(x)", "der(position)", 3, 0.0},
    {"v", "velocity", 2, 0.0},
    {"der(v)", "der(velocity)", 3, 0.0},
    {"y", "output: position", 4, 0.0},
};

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double* Y, double*, double*, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    oscillatorDerivatives(*time, X, F, DP[0]);
    Y[0] = X[0];
  });
}
