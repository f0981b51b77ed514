// Two coupled positive impulses: at the time event t = 1 impulse j (j = 1, 2) pushes x_j
// toward its target t_j, and each also moves the other state: der(x1) = I1 + a I2,
// der(x2) = b I1 + I2. The handler's sweeps over single impulses settle one impulse at a
// time; when every sweep still moved the states, one solve of the coupled system gives
// the remaining strengths, of which it applies the positive ones only. From x = (0, 0)
// with targets (1, 1): a = b = -0.5 ends at (1, 1) with positive remaining strengths;
// a = -2, b = -1 leaves (1, -7) after the sweeps, with the remaining strengths (-16, -8)
// ignored.
#include "model/interface/model_descriptor.h"
#include "shell/dirac_impulses.h"
#include "shell/time_events.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("a", "effect of impulse 2 on x1", -0.5, 0),
    parameterEntry("b", "effect of impulse 1 on x2", -0.5, 1),
    parameterEntry("target1", "target of x1", 1.0, 2),
    parameterEntry("target2", "target of x2", 1.0, 3),
    stateEntry("x1", "first state", 0.0, 0),
    derivativeEntry("der(x1)", "der(first state)"),
    stateEntry("x2", "second state", 0.0, 1),
    derivativeEntry("der(x2)", "der(second state)"),
};

constexpr double kickTime = 1.0;
constexpr int impulseCount = 2;
constexpr int stateCount = 2;
double impulseDoubles[diracDoubleStorage(impulseCount, stateCount)];
int impulseInts[diracIntStorage(impulseCount)];

void chain(ModelCall& c) {
  const double a = c.DP[0], b = c.DP[1];
  const double t = *c.time;
  if (*c.requestLevel == requestStart) diracSetup(impulseCount, 0, impulseDoubles, impulseInts);
  if (t < kickTime) registerTimeEvent(kickTime);
  const int kicked = t >= kickTime ? 1 : 0;
  const double first = diracPositiveImpulse(kicked, c.X[0], c.DP[2], 0);
  const double second = diracPositiveImpulse(kicked, c.X[1], c.DP[3], 1);
  c.F[0] = first + a * second;
  c.F[1] = b * first + second;
}

const ModelDescriptor twokick = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
};

}  // namespace

const ModelDescriptor& thisModel() { return twokick; }
