// A tank filled through a parameter inflow and an input, drained through an outlet:
// der(h) = (q0 + qin - k*sqrt(h))/A, output y = h. In steady state h = ((q0 + qin)/k)^2.
#include <cmath>

#include "common/model_error.h"
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("A", "cross-section [m2]", 2.0, 0),
    parameterEntry("k", "outlet coefficient", 0.5, 1),
    parameterEntry("q0", "inflow [m3/s]", 1.0, 2),
    stateEntry("h", "level [m]", 1.0, 0, {.min = 0, .max = 100, .nominal = 1}),
    derivativeEntry("der(h)", "der(level [m])"),
    inputEntry("qin", "extra inflow [m3/s]", 0.0),
    outputEntry("y", "output: level [m]"),
};

void chain(ModelCall& c) {
  const double h = c.X[0];
  if (h < 0) reportDomainError("h", h, "sqrt");
  c.F[0] = (c.DP[2] + c.U[0] - c.DP[1] * std::sqrt(h)) / c.DP[0];
  c.Y[0] = h;
}

const ModelDescriptor tank = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return tank; }
