// The planar pendulum of length L as a semi-explicit index-1 system (model class 2, HDAE),
// in the position x, y, the velocity vx, vy and the rod force per length lambda:
//   F_1:  der(x) = vx,  der(y) = vy,  der(vx) = -lambda x,  der(vy) = -lambda y - g
//   F_2:  0 = vx^2 + vy^2 - lambda (x^2 + y^2) - g y
// lambda is the one algebraic unknown (DIM(13) = 1), a nameless state that the run time
// adds after the four named ones; the model writes its start value (consistent with the
// start at rest at pi/6 from the downward vertical: lambda = g cos(pi/6) / L) into the
// state start vector. The model declares itself as HDAE (INFO(1) = 2) with DIM(12) = 4
// differential and DIM(13) = 1 algebraic unknowns around the shared walk.
#include "model/interface/block_definition.h"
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

const ModelDescriptor& descriptor();

// The shared walk of blockB with the HDAE declarations around it.
void defineBlock(int* iopt, int* INFO, int* SIG, int* DIM, double*, double* x0, double*,
                 double* DP, int*, int*, double* work, int* blockArea, char** stringParameters,
                 int* IERR) {
  const ModelDescriptor& m = descriptor();
  if (*iopt == 2) {
    if (checkModelDescriptor(m) != 0) *IERR = 1;
    answerDimensions(m, SIG, DIM);
    INFO[0] = 2;
    SIG[0] = DIM[0] = differentialStates + algebraicStates;
    DIM[8] += algebraicStates;  // F holds the algebraic residual too
    DIM[11] = differentialStates;
    DIM[12] = algebraicStates;
  } else if (*iopt == 3) {
    // the derivative view holds the algebraic residual too
    defineBlockStorage(m, differentialStates + algebraicStates, x0, DP, work, blockArea,
                       stringParameters, IERR);
    x0[differentialStates] = lambdaStart;
  } else if (*iopt == 4) {
    registerInitialValues(m.variables);
  }
}

const ModelDescriptor pendulum = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = defineBlock,
};

const ModelDescriptor& descriptor() { return pendulum; }

}  // namespace

const ModelDescriptor& thisModel() { return pendulum; }
