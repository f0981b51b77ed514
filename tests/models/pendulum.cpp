// The planar pendulum of length L as a semi-explicit index-1 system (model class 2, HDAE),
// in the position x, y, the velocity vx, vy and the rod force per length lambda:
//   F_1:  der(x) = vx,  der(y) = vy,  der(vx) = -lambda x,  der(vy) = -lambda y - g
//   F_2:  0 = vx^2 + vy^2 - lambda (x^2 + y^2) - g y
// lambda is the one algebraic unknown (DIM(13) = 1), a nameless state that the run time
// adds after the four named ones; the model writes its start value (consistent with the
// start at rest at pi/6 from the downward vertical: lambda = g cos(pi/6) / L) into the
// state start vector. The model declares itself as HDAE (INFO(1) = 2) with DIM(12) = 4
// differential and DIM(13) = 1 algebraic unknowns around the shared walk.
#include "common/model_kinds.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/variable_table.h"

namespace {

constexpr int differentialStates = 4;
constexpr int algebraicStates = 1;
constexpr double lambdaStart = 8.495709211125343;  // 9.81 cos(pi/6)

const VariableEntry variables[] = {
    parameterEntry("L", "length of the rod", 1.0, 0),
    parameterEntry("g", "gravity", 9.81, 1),
    stateEntry("x", "horizontal position", 0.5, 0),
    derivativeEntry("der(x)", "der(horizontal position)"),
    stateEntry("y", "vertical position", -0.8660254037844386, 1),
    derivativeEntry("der(y)", "der(vertical position)"),
    stateEntry("vx", "horizontal velocity", 0.0, 2),
    derivativeEntry("der(vx)", "der(horizontal velocity)"),
    stateEntry("vy", "vertical velocity", 0.0, 3),
    derivativeEntry("der(vy)", "der(vertical velocity)"),
};

// F[0..3] the derivatives (F_1), F[4] the residual of the algebraic equation (F_2).
void chain(ModelCall& c) {
  const double x = c.X[0], y = c.X[1], vx = c.X[2], vy = c.X[3], lambda = c.X[4];
  const double g = c.DP[1];
  c.F[0] = vx;
  c.F[1] = vy;
  c.F[2] = -lambda * x;
  c.F[3] = -lambda * y - g;
  c.F[4] = vx * vx + vy * vy - lambda * (x * x + y * y) - g * y;
}

// HDAE: four F_1 unknowns and lambda, the nameless F_2 unknown, whose residual the
// derivative view holds after the derivatives
const ModelKind kind = {2, differentialStates, algebraicStates, {0, 0, 0},
                        differentialStates + algebraicStates, &lambdaStart, nullptr};

const ModelDescriptor pendulum = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = defineBlockOfKind<kind>,
};

}  // namespace

const ModelDescriptor& thisModel() { return pendulum; }
