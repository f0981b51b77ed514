// A first-order lag of the sum of two inputs read from the input-signal file:
// der(x) = (u1 + u2 - x)/T, output y = x. With u1 = t on [0, 1], 5 + (t - 1) on
// [1, 2] and u2 = 0, T = 1, x(0) = 0: x = t - 1 + exp(-t) before 1 and
// 3 + t + (exp(-1) - 4) exp(1 - t) after.
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("T", "time constant [s]", 1.0, 0),
    inputEntry("u1", "first input", 0.0),
    inputEntry("u2", "second input", 0.0),
    stateEntry("x", "lag output", 0.0, 0),
    derivativeEntry("der(x)", "der(lag output)"),
    outputEntry("y", "output: lag output"),
};

void chain(ModelCall& c) {
  c.F[0] = (c.U[0] + c.U[1] - c.X[0]) / c.DP[0];
  c.Y[0] = c.X[0];
}

const ModelDescriptor mixer = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return mixer; }
