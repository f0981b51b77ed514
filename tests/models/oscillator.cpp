// Harmonic oscillator: der(x) = v, der(v) = -omega^2 x, output y = x, alias minusV = -v.
// With x(0) = 1, v(0) = 0: x = cos(omega t).
#include "common/test_problems.h"
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("omega", "angular frequency [rad/s]", 2.0, 0, {.min = 0, .max = 1000}),
    stateEntry("x", "position", 1.0, 0),
    derivativeEntry("der(x)", "der(position)"),
    stateEntry("v", "velocity", 0.0, 1),
    derivativeEntry("der(v)", "der(velocity)"),
    outputEntry("y", "output: position"),
    aliasEntry("minusV", "velocity with the opposite sign", aliasOfState, 1, -1),
};

void chain(ModelCall& c) {
  oscillatorDerivatives(*c.time, c.X, c.F, c.DP[0]);
  c.Y[0] = c.X[0];
}

const ModelDescriptor oscillator = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return oscillator; }
