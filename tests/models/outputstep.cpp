// A decay with a stepped output: der(x) = -x from x = 1, and the output y = 0 before tStep
// and 1 from tStep on, switched at a time event the model registers. The event changes y
// alone: the state, its derivative and the other signals are the same on both sides of it,
// and the model has no indicator and no auxiliary. x = exp(-t).
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "shell/time_events.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("tStep", "time of the step of y [s]", 0.5, 0),
    stateEntry("x", "decaying state", 1.0, 0),
    derivativeEntry("der(x)", "der(decaying state)"),
    outputEntry("y", "stepped output"),
};

// The output's value: a discrete variable, changed only on event passes.
double stepValue = 0.0;

void chain(ModelCall& c) {
  const double tStep = c.DP[0];
  if (EventFlag) {
    // The event arrives at tStep up to the time resolution of the event merge.
    const double resolution = 1e-12 * (1.0 + (tStep < 0 ? -tStep : tStep));
    stepValue = *c.time >= tStep - resolution ? 1.0 : 0.0;
    if (stepValue == 0.0) registerTimeEvent(tStep);
  }
  c.F[0] = -c.X[0];
  c.Y[0] = stepValue;
}

void resetState() { stepValue = 0.0; }

const ModelDescriptor outputstep = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .resetState = resetState,
};

}  // namespace

const ModelDescriptor& thisModel() { return outputstep; }
