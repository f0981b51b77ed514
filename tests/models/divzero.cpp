// A model whose derivative calls a compiled function that calls another, and the inner
// one divides by a parameter: der(x) = outer(x, d) with outer(x, d) = inner(x, d) + 1 and
// inner(a, b) = a / b. With d = 0 (its start value) every evaluation ends in the model
// error report "division by zero" with the stack DivZero.inner, DivZero.outer and the
// equation's call; with d nonzero the model evaluates normally.
#include "common/test_model.h"
#include "shell/model_error.h"

namespace {

const ModelShape shape = {.nx = 1, .nu = 0, .ny = 0, .nw = 0, .nz = 0, .np = 1, .nAliases = 0};

const ModelVariable variables[] = {
    {"d", "divisor", 1, 0.0},
    {"x", "state", 2, 1.0},
    {"der(x)", "der(state)", 3, 0.0},
};

FunctionFrame innerFrame = {"DivZero.inner", nullptr};
FunctionFrame outerFrame = {"DivZero.outer", nullptr};

double inner(double a, double b) {
  FunctionScope scope(innerFrame);
  if (b == 0.0) return reportDivisionByZero("a", a, "b", b);
  return a / b;
}

double outer(double x, double d) {
  FunctionScope scope(outerFrame);
  return inner(x, d) + 1.0;
}

}  // namespace

void blockB(int* iopt, int*, int* SIG, int* DIM, double*, double* x0, double*, double* DP,
            int*, int*, double* work, int* blockArea, char**, int* IERR) {
  describeModel(shape, variables, sizeof variables / sizeof variables[0], iopt, SIG, DIM, x0,
                DP, work, blockArea, IERR);
}

void modelEntry(int* requestLevel, int* CallStatus, double* time, double* X, double*, double*,
                double* DP, int*, int*, double* F, double*, double*, double*, double* DUSER,
                int* ModelControl, char**, int* IERR) {
  evaluateModel(requestLevel, CallStatus, time, DUSER, ModelControl, IERR, [&] {
    EquationCallScope call("der(x) = DivZero.outer(x, d)");
    F[0] = outer(X[0], DP[0]);
  });
}
