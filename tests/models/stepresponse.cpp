// First-order lag driven by a step: u = 0 before tStep and 1 from tStep on, switched at a
// time event the model registers; der(x) = (u - x)/T. For t >= tStep:
// x = 1 - exp(-(t - tStep)/T).
#include "common/test_problems.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "shell/time_events.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("tStep", "time of the step [s]", 0.5, 0),
    parameterEntry("T", "time constant [s]", 1.0, 1),
    stateEntry("x", "lag output", 0.0, 0),
    derivativeEntry("der(x)", "der(lag output)"),
    auxiliaryEntry("u", "step input"),
};

// The step value: a discrete variable, changed only on event passes.
double stepValue = 0.0;

void chain(ModelCall& c) {
  const double tStep = c.DP[0], T = c.DP[1];
  if (EventFlag) {
    // The event arrives at tStep up to the time resolution of the event merge.
    const double resolution = 1e-12 * (1.0 + (tStep < 0 ? -tStep : tStep));
    stepValue = *c.time >= tStep - resolution ? 1.0 : 0.0;
    if (stepValue == 0.0) registerTimeEvent(tStep);
  }
  c.W[0] = stepValue;
  lagDerivatives(*c.time, c.X, c.F, stepValue, T);
}

void resetState() { stepValue = 0.0; }

const ModelDescriptor stepresponse = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .resetState = resetState,
};

}  // namespace

const ModelDescriptor& thisModel() { return stepresponse; }
