// An initial equation solvable only from nearby starts, solved by global homotopy:
//   der(x) = z, y = z,  0 = homotopy(actual = z - a, simplified = z - z0)
// with z found at the start call by a scalar nonlinear system from its current value (0 at
// first). After the homotopy operator the residual asserts |z - zs| <= maxJump, zs being
// the value the solve started from: with the default maxJump the actual equation is solved
// at once (z = a); with a small one the solve fails and the continuation walks lambda from
// 0 (z = z0) to 1 (z = a) in steps the solver can take. z is the one homotopy unknown.
#include <cmath>

#include "model/interface/homotopy_continuation.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/model_statics.h"
#include "model/interface/scalar_system_block.h"
#include "shell/model_services.h"

namespace {

const VariableEntry variables[] = {
    parameterEntry("a", "root of the actual equation", 4.0, 0),
    parameterEntry("z0", "root of the simplified equation", 0.1, 1),
    parameterEntry("maxJump", "largest distance from the start of a solve", 1e10, 2),
    stateEntry("x", "integral of z", 0.0, 0),
    derivativeEntry("der(x)", "der(integral of z)"),
    outputEntry("y", "z"),
    auxiliaryEntry("z", "unknown of the initial equation"),
};

constexpr int zIndex = 0;   // element of W
const int homotopyUnknowns[] = {zIndex};

// The value of z the current solve started from.
double solveStart = 0.0;

void residual(ModelCall& c, double* f, double* J) {
  const double a = c.DP[0], z0 = c.DP[1], maxJump = c.DP[2];
  const double z = c.W[zIndex];
  *f = homotopyOperator(z - a, z - z0);
  modelAssert(std::fabs(z - solveStart) <= maxJump, "abs(z - zs) <= maxJump",
              "The solve left the region of its start value.");
  if (J) *J = 1.0;
}

const ScalarSystemBlock initialSystem = {1, "z", 0.0, residual};
ScalarSystemState initialState;

void chain(ModelCall& c) {
  if (Model.InitialCall) {
    solveStart = c.W[zIndex];
    if (solveScalarSystem(initialSystem, initialState, &c.W[zIndex], c) != 0) return;
    if (endInitializationSection()) return;
  }
  c.F[0] = c.W[zIndex];
  c.Y[0] = c.W[zIndex];
}

const ModelDescriptor homotopyModel = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .nonlinearSystems = 1,
    .homotopyUnknowns = homotopyUnknowns,
    .homotopyUnknownCount = 1,
};

}  // namespace

const ModelDescriptor& thisModel() { return homotopyModel; }
