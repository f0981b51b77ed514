// A model whose equation chain a test scripts: each pass calls ScriptedPass (when set),
// which sees the call and the model statics. The descriptor is the test's to change
// (relations, discrete variables, snapshot slots) within the table's sizes: one state x,
// one output y and four auxiliaries w[1..4], eight crossing functions. Without a script
// the chain computes der(x) = -x, y = x and w[k] = k x.
#include <functional>

#include "model/interface/model_descriptor.h"

std::function<void(ModelCall&)> ScriptedPass;

namespace {

const VariableEntry variables[] = {
    parameterEntry("p", "parameter", 1.0, 0),
    stateEntry("x", "state", 1.0, 0),
    derivativeEntry("der(x)", "der(state)"),
    outputEntry("y", "output"),
    auxiliaryEntry("w[1]", "auxiliary 1"),
    auxiliaryEntry("w[2]", "auxiliary 2"),
    auxiliaryEntry("w[3]", "auxiliary 3"),
    auxiliaryEntry("w[4]", "auxiliary 4"),
};

void chain(ModelCall& c) {
  c.F[0] = -c.X[0];
  c.Y[0] = c.X[0];
  for (int k = 0; k < 4; ++k) c.W[k] = (k + 1) * c.X[0];
  if (ScriptedPass) ScriptedPass(c);
}

}  // namespace

ModelDescriptor ScriptedModel = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .crossingFunctions = 8,
};

const ModelDescriptor& thisModel() { return ScriptedModel; }
