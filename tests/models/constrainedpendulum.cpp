// The planar pendulum of length L with its constraints, as an HDAE model for the methods
// that use constraint parts (ODASSL's projection, MEXX). Unknowns: the position x, y, the
// velocity vx, vy and the rod force per length lambda, the multiplier of the constraints.
//   F_1:  der(x) = vx,  der(y) = vy,  der(vx) = -lambda x,  der(vy) = -lambda y - g
//   F_3:  0 = vx^2 + vy^2 - lambda (x^2 + y^2) - g y     (index 1: the acceleration level)
//   F_4:  0 = x vx + y vy                                 (index 2: the velocity level)
//   F_5:  0 = (x^2 + y^2 - L^2) / 2                       (the position: an invariant)
// The model declares itself as HDAE (INFO(1) = 2) with DIM(12) = 4 differential unknowns,
// no F_2 part, and one equation in each constraint part (DIM(17) to DIM(19)); lambda is the
// state that F_3 or F_4 determines. Its answer holds the four derivatives and then the
// three constraint residuals, so its derivative view is seven values long. The inputs
// f3, f4 and f5 choose the parts a method sees: ODASSL takes F_1 with F_3 as its square
// system and projects onto F_4 and F_5; MEXX takes F_1 with F_4 (f3 = 0, f5 = 0).
// It starts at rest at pi/6 from the downward vertical: lambda = g cos(pi/6) / L.
#include "common/model_kinds.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/variable_table.h"

namespace {

constexpr int differentialStates = 4;
constexpr int constraintParts = 3;          // F_3, F_4, F_5: one equation each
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
    stateEntry("lambda", "rod force per length", lambdaStart, 4),
    derivativeEntry("der(lambda)", "der(rod force per length)"),
};

// F[0..3] the derivatives (F_1), F[4] F_3, F[5] F_4, F[6] F_5.
void chain(ModelCall& c) {
  const double x = c.X[0], y = c.X[1], vx = c.X[2], vy = c.X[3], lambda = c.X[4];
  const double L = c.DP[0], g = c.DP[1];
  c.F[0] = vx;
  c.F[1] = vy;
  c.F[2] = -lambda * x;
  c.F[3] = -lambda * y - g;
  c.F[4] = vx * vx + vy * vy - lambda * (x * x + y * y) - g * y;
  c.F[5] = x * vx + y * vy;
  c.F[6] = 0.5 * (x * x + y * y - L * L);
}

// HDAE: four F_1 unknowns, one equation in each constraint part; the derivative view holds
// the four derivatives and the three constraint residuals
const ModelKind kind = {2, differentialStates, 0, {1, 1, 1}, differentialStates + constraintParts,
                        nullptr, nullptr};

const ModelDescriptor constrainedpendulum = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = defineBlockOfKind<kind>,
};

}  // namespace

const ModelDescriptor& thisModel() { return constrainedpendulum; }
