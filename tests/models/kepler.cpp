// Kepler's equation along an orbit: the mean anomaly M grows with the mean motion n, and
// the eccentric anomaly E solves E - e sin(E) - M = 0 at every evaluation (a scalar
// nonlinear system with the analytic derivative 1 - e cos(E), from E's last value); the
// output r = 1 - e cos(E) is the distance in units of the semi-major axis.
#include <cmath>

#include "model/interface/model_descriptor.h"
#include "model/interface/scalar_system_block.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("n", "mean motion [1/s]", 1.0, 0),
    parameterEntry("e", "eccentricity", 0.5, 1),
    stateEntry("M", "mean anomaly", 0.0, 0),
    derivativeEntry("der(M)", "der(mean anomaly)"),
    outputEntry("r", "distance / semi-major axis"),
    auxiliaryEntry("E", "eccentric anomaly"),
};

constexpr int eIndex = 0;   // element of W

void residual(ModelCall& c, double* f, double* J) {
  const double e = c.DP[1];
  const double E = c.W[eIndex];
  *f = E - e * std::sin(E) - c.X[0];
  if (J) *J = 1.0 - e * std::cos(E);
}

const ScalarSystemBlock keplerSystem = {1, "E", 1e-12, residual};
ScalarSystemState keplerState;

void chain(ModelCall& c) {
  if (solveScalarSystem(keplerSystem, keplerState, &c.W[eIndex], c) != 0) return;
  c.F[0] = c.DP[0];
  c.Y[0] = 1.0 - c.DP[1] * std::cos(c.W[eIndex]);
}

const ModelDescriptor kepler = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .nonlinearSystems = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return kepler; }
