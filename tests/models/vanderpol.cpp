// Van der Pol oscillator with a large damping parameter (stiff for mu = 1000):
//   der(x1) = x2,  der(x2) = mu (1 - x1^2) x2 - x1.
// The model declares the stiffness hint (block int 3) and an analytic Jacobian, which its
// chain writes when the run time asks for it (jac 1 in the input file, the default; jac 0
// makes the methods difference the derivatives instead).
#include "common/test_problems.h"
#include "model/interface/model_descriptor.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("mu", "damping parameter", vanDerPolStiffMu, 0),
    stateEntry("x1", "position", 2.0, 0),
    derivativeEntry("der(x1)", "der(position)"),
    stateEntry("x2", "velocity", 0.0, 1),
    derivativeEntry("der(x2)", "der(velocity)"),
};

void chain(ModelCall& c) {
  vanDerPolDerivatives(*c.time, c.X, c.F, c.DP[0]);
  if (JacobianColumnData != nullptr)
    vanDerPolJacobian(*c.time, c.X, reinterpret_cast<double*>(JacobianColumnData),
                      JacobianColumnCount, c.DP[0]);
}

const ModelDescriptor vanderpol = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .stiff = 1,
    .analyticJacobian = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return vanderpol; }
