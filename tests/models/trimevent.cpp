// A state with a switched source: der(x) = a - x + s, s = (x > 1), one relation and its
// crossing pair. In steady state x = a + 1 when a > 0 (the switch on) and x = a when a < 1
// (off). Trimmed from x = 0 with a = 2, the solution x = 3 lies across the switch.
#include "model/interface/model_descriptor.h"
#include "model/interface/relation_block.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("a", "source", 2.0, 0),
    stateEntry("x", "state", 0.0, 0),
    derivativeEntry("der(x)", "der(state)"),
    auxiliaryEntry("s", "switch: x > 1", {.dataType = dataBoolean}),
};

const RelationBlock above = {1, "x > 1", "x-1", 0};

void chain(ModelCall& c) {
  const double x = c.X[0];
  c.W[0] = evaluateRelation(above, x - 1, 1, c.Z, c.ModelControl) ? 1.0 : 0.0;
  c.F[0] = c.DP[0] - x + c.W[0];
}

const ModelDescriptor trimevent = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .crossingFunctions = 2,
    .relations = 1,
    .anticipatedPairs = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return trimevent; }
