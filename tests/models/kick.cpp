// A mass kicked by a Dirac impulse: der(x) = v, der(v) = an impulse at t = tKick that
// moves v from its start value 1 to vTarget. Analytic: x = t, v = 1 before tKick;
// x = tKick + vTarget (t - tKick), v = vTarget after. The impulse is a positive one on
// v with the target vTarget, or with symmetric != 0 a symmetric one on v - vTarget.
// The model declares its one impulse on its start call and registers tKick as a time
// event, at which the impulse handler moves v.
#include "model/interface/model_descriptor.h"
#include "shell/dirac_impulses.h"
#include "shell/time_events.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("tKick", "time of the kick [s]", 1.0, 0),
    parameterEntry("vTarget", "velocity after the kick [m/s]", 3.0, 1),
    parameterEntry("symmetric", "1: symmetric impulse, 0: positive impulse", 0.0, 2),
    stateEntry("x", "position [m]", 0.0, 0),
    derivativeEntry("der(x)", "der(position)"),
    stateEntry("v", "velocity [m/s]", 1.0, 1),
    derivativeEntry("der(v)", "der(velocity)"),
};

constexpr int impulseCount = 1;
constexpr int stateCount = 2;
double impulseDoubles[diracDoubleStorage(impulseCount, stateCount)];
int impulseInts[diracIntStorage(impulseCount)];

void chain(ModelCall& c) {
  const double tKick = c.DP[0], vTarget = c.DP[1], symmetric = c.DP[2];
  const double t = *c.time;
  const double v = c.X[1];
  if (*c.requestLevel == requestStart) diracSetup(impulseCount, 0, impulseDoubles, impulseInts);
  if (t < tKick) registerTimeEvent(tKick);
  const int kicked = t >= tKick ? 1 : 0;
  c.F[0] = v;
  c.F[1] = symmetric != 0 ? diracSymmetricImpulse(kicked, v - vTarget, 0)
                          : diracPositiveImpulse(kicked, v, vTarget, 0);
}

const ModelDescriptor kick = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return kick; }
