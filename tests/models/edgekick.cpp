// An edge impulse: at the time event t = 1 an entering edge with the size `size` moves v.
// With growth = 0 the size is the constant 2 and the edge integration gives v = 1 + 2
// after two steps; with growth = 1 the size is v * v, whose integral over the virtual
// interval (dv/ds = v^2 from v = 1 over s in [0, 1]) has no finite value, so the step
// doubling never converges and stops after its pass with 64 steps. debug = 1 prints the
// handler's debug lines.
#include "model/interface/model_descriptor.h"
#include "shell/dirac_impulses.h"
#include "shell/time_events.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("growth", "1: size v*v, 0: size 2", 0.0, 0),
    parameterEntry("debug", "1: debug lines of the impulse handler", 0.0, 1),
    stateEntry("v", "velocity [m/s]", 1.0, 0),
    derivativeEntry("der(v)", "der(velocity)"),
};

constexpr double edgeTime = 1.0;
double impulseDoubles[diracDoubleStorage(1, 1)];
int impulseInts[diracIntStorage(1)];

void chain(ModelCall& c) {
  const double t = *c.time, v = c.X[0];
  if (*c.requestLevel == requestStart)
    diracSetup(1, c.DP[1] != 0 ? 1 : 0, impulseDoubles, impulseInts);
  if (t < edgeTime) registerTimeEvent(edgeTime);
  const double size = c.DP[0] != 0 ? v * v : 2.0;
  c.F[0] = diracEdgeSize(t >= edgeTime ? 1 : 0, size, 0.0, 0);
}

const ModelDescriptor edgekick = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return edgekick; }
