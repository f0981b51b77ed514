// Robertson's chemical kinetics (Robertson 1966), the classic stiff test problem:
//   der(y1) = -k1 y1 + k3 y2 y3
//   der(y2) =  k1 y1 - k3 y2 y3 - k2 y2^2
//   der(y3) =  k2 y2^2
// y2 has the nominal 1e-4, so that its scaled absolute tolerance fits its size. The model
// declares the stiffness hint (block int 3).
#include "common/test_problems.h"
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("k1", "rate constant of reaction 1", robertsonRates.k1, 0),
    parameterEntry("k2", "rate constant of reaction 2", robertsonRates.k2, 1),
    parameterEntry("k3", "rate constant of reaction 3", robertsonRates.k3, 2),
    stateEntry("y1", "concentration of species 1", 1.0, 0),
    derivativeEntry("der(y1)", "der(concentration of species 1)"),
    stateEntry("y2", "concentration of species 2", 0.0, 1, {.nominal = 1e-4}),
    derivativeEntry("der(y2)", "der(concentration of species 2)"),
    stateEntry("y3", "concentration of species 3", 0.0, 2),
    derivativeEntry("der(y3)", "der(concentration of species 3)"),
};

void chain(ModelCall& c) {
  robertsonDerivatives(*c.time, c.X, c.F, {c.DP[0], c.DP[1], c.DP[2]});
}

const ModelDescriptor robertson = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .stiff = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return robertson; }
