// A harmonic oscillator integrated inline: the model solves the discretised equations of
// each step itself, with the inline Newton routine of the inline DASSL. Unknowns: the
// position x and velocity v (differential) and the acceleration a (algebraic):
//   der(x) = v,  der(v) = a,  0 = a + omega^2 x
// With x(0) = 1, v(0) = 0: x = cos(omega t), v = -omega sin(omega t).
//
// The model declares itself as inline-integrated (INFO(1) = 3) with one algebraic unknown
// (DIM(12) = 1), so that the kernel's derivative corrections cover the first two. While the
// kernel's inline residual evaluates it (the inline context's status is -1 then), the
// chain receives the predicted Y and YPRIME as X and XD, and the inline area after XD:
// the predictor terms p = Y - CJI YPRIME of x and v, then CJI and the error weights. With
// der(x) = (x - p_x) / CJI and der(v) = (v - p_v) / CJI it solves the three equations for
// x, v and a by reverse communication with the inline Newton routine and hands back the
// corrected Y (in X) and YPRIME (in XD). Any other call computes the derivatives.
#include "common/simulator_state.h"
#include "integration/kernels/dassl.h"
#include "integration/kernels/kernel_state.h"
#include "common/model_kinds.h"
#include "model/interface/model_descriptor.h"
#include "model/interface/variable_table.h"

namespace {

constexpr int unknowns = 3;
constexpr int algebraicUnknowns = 1;
constexpr double omegaStart = 2.0;

const VariableEntry variables[] = {
    parameterEntry("omega", "angular frequency", omegaStart, 0),
    stateEntry("x", "position", 1.0, 0),
    derivativeEntry("der(x)", "der(position)"),
    stateEntry("v", "velocity", 0.0, 1),
    derivativeEntry("der(v)", "der(velocity)"),
    stateEntry("a", "acceleration", -omegaStart * omegaStart, 2),
    derivativeEntry("der(a)", "der(acceleration)"),
};

// The inline Newton routine's iteration matrix and work vectors live from step to step:
// the kernel says when the matrix is to be formed again.
struct InlineSolveWork {
  double matrix[unknowns * unknowns];
  int pivots[unknowns];
  double residual[unknowns];
  double base[unknowns];
};
InlineSolveWork solveWork;
const int unknownIndex[unknowns] = {1, 2, 3};   // each unknown updates its Y element

// The residuals of the discretised equations at the unknowns y.
void discretisedResiduals(const double* y, const double* p, double cji, double omega2,
                          double* r) {
  r[0] = y[0] - p[0] - cji * y[1];
  r[1] = y[1] - p[1] - cji * y[2];
  r[2] = y[2] + omega2 * y[0];
}

// One step's corrector: Y (X) and YPRIME (XD) from the prediction they hold on entry.
void solveStep(ModelCall& c, InlineDasslContext& ctx, double omega2) {
  double* y = c.X;
  double* yprime = c.XD;
  double* area = c.XD + unknowns;   // the iteration area follows XD
  const double* p = area;           // predictor terms of the differential unknowns
  const double cji = area[ctx.scalarPosition - 1];
  const double algebraicPredicted = y[2], algebraicSlopePredicted = yprime[2];
  InlineNewtonWork w{unknowns, unknownIndex, y, yprime, area, solveWork.residual,
                     solveWork.base, solveWork.matrix, solveWork.pivots};
  InlineNewtonResult result{};
  ctx.request = inlineRequestFinished;
  for (int request = inlineNewton(ctx, w, result); request != inlineRequestFinished;
       request = inlineNewton(ctx, w, result))
    discretisedResiduals(y, p, cji, omega2, solveWork.residual);
  yprime[0] = (y[0] - p[0]) / cji;
  yprime[1] = (y[1] - p[1]) / cji;
  yprime[2] = algebraicSlopePredicted + (y[2] - algebraicPredicted) / cji;
}

void chain(ModelCall& c) {
  const double omega2 = c.DP[0] * c.DP[0];
  InlineDasslContext& ctx = currentState().kernels.inlineDassl;
  if (*c.requestLevel == 2 && ctx.status == -1) solveStep(c, ctx, omega2);
  c.F[0] = c.X[1];
  c.F[1] = c.X[2];
  c.F[2] = -omega2 * c.X[1];
}

// inline-integrated, with one algebraic unknown
const ModelKind kind = {3, algebraicUnknowns, 0, {0, 0, 0}, unknowns, nullptr, nullptr};

const ModelDescriptor inlineoscillator = {
    .variables = {variables, sizeof variables / sizeof variables[0]},
    .chain = chain,
    .blockDefinition = defineBlockOfKind<kind>,
};

}  // namespace

const ModelDescriptor& thisModel() { return inlineoscillator; }
