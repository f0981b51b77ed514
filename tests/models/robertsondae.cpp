// Robertson's chemical kinetics written as a DAE: the third species follows from the mass
// balance in place of its rate equation. The model declares itself as a DAE (INFO(1) = 1)
// and returns residuals, with the state derivatives the integrator offers in XD:
//   0 = -k1 y1 + k3 y2 y3 - der(y1)
//   0 =  k1 y1 - k3 y2 y3 - k2 y2^2 - der(y2)
//   0 =  y1 + y2 + y3 - 1
// Its start derivatives (-k1, k1, 0) are consistent with the start (1, 0, 0). y2 has the
// nominal 1e-4, so that its scaled absolute tolerance fits its size.
#include "common/test_problems.h"
#include "common/model_kinds.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/variable_table.h"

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
  const double k1 = c.DP[0], k2 = c.DP[1], k3 = c.DP[2];
  const double* y = c.X;
  const double* yd = c.XD;
  c.F[0] = -k1 * y[0] + k3 * y[1] * y[2] - yd[0];
  c.F[1] = k1 * y[0] - k3 * y[1] * y[2] - k2 * y[1] * y[1] - yd[1];
  c.F[2] = y[0] + y[1] + y[2] - 1.0;
}

// a DAE, with its consistent start derivatives
const double startDerivatives[3] = {-robertsonRates.k1, robertsonRates.k1, 0.0};
const ModelKind kind = {1, 3, 0, {0, 0, 0}, 3, nullptr, startDerivatives};

const ModelDescriptor robertsondae = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = defineBlockOfKind<kind>,
};

}  // namespace

const ModelDescriptor& thisModel() { return robertsondae; }
