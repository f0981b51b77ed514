// Arenstorf orbit of the restricted three-body problem (earth, moon and a satellite in
// the rotating frame): states y1, y2 (position), v1, v2 (velocity), parameter mu (the
// moon's mass fraction). With mu' = 1 - mu, D1 = ((y1 + mu)^2 + y2^2)^1.5 and
// D2 = ((y1 - mu')^2 + y2^2)^1.5:
//   der(y1) = v1, der(y2) = v2,
//   der(v1) = y1 + 2 v2 - mu' (y1 + mu)/D1 - mu (y1 - mu')/D2,
//   der(v2) = y2 - 2 v1 - mu' y2/D1 - mu y2/D2.
// From the start below the orbit is periodic with T = 17.0652165601579625588917206249.
#include <cmath>

#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("mu", "mass fraction of the moon", 0.012277471, 0),
    stateEntry("y1", "position along the earth-moon line", 0.994, 0),
    derivativeEntry("der(y1)", "der(position along the earth-moon line)"),
    stateEntry("y2", "position across the earth-moon line", 0.0, 1),
    derivativeEntry("der(y2)", "der(position across the earth-moon line)"),
    stateEntry("v1", "velocity along the earth-moon line", 0.0, 2),
    derivativeEntry("der(v1)", "der(velocity along the earth-moon line)"),
    stateEntry("v2", "velocity across the earth-moon line", -2.00158510637908252240537862224, 3),
    derivativeEntry("der(v2)", "der(velocity across the earth-moon line)"),
};

void chain(ModelCall& c) {
  const double mu = c.DP[0];
  const double muPrime = 1.0 - mu;
  const double* X = c.X;
  const double y1 = X[0], y2 = X[1], v1 = X[2], v2 = X[3];
  const double d1 = std::pow((y1 + mu) * (y1 + mu) + y2 * y2, 1.5);
  const double d2 = std::pow((y1 - muPrime) * (y1 - muPrime) + y2 * y2, 1.5);
  double* F = c.F;
  F[0] = v1;
  F[1] = v2;
  F[2] = y1 + 2.0 * v2 - muPrime * (y1 + mu) / d1 - mu * (y1 - muPrime) / d2;
  F[3] = y2 - 2.0 * v1 - muPrime * y2 / d1 - mu * y2 / d2;
}

const ModelDescriptor arenstorf = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return arenstorf; }
