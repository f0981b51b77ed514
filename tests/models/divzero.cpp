// A model whose derivative calls a compiled function that calls another, and the inner
// one divides by a parameter: der(x) = outer(x, d) with outer(x, d) = inner(x, d) + 1 and
// inner(a, b) = a / b. With d = 0 (its start value) every evaluation ends in the model
// error report "division by zero" with the stack DivZero.inner, DivZero.outer and the
// equation's call; with d nonzero the model evaluates normally.
#include "model/interface/model_descriptor.h"
#include "common/model_error.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("d", "divisor", 0.0, 0),
    stateEntry("x", "state", 1.0, 0),
    derivativeEntry("der(x)", "der(state)"),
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

void chain(ModelCall& c) {
  EquationCallScope call("der(x) = DivZero.outer(x, d)");
  c.F[0] = outer(c.X[0], c.DP[0]);
}

const ModelDescriptor divzero = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return divzero; }
