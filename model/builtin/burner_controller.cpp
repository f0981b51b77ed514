// The on-off controller and the burner's gas-flow quantities.
#include "model/builtin/burner_controller.h"

#include <cmath>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/builtin/wall_derivatives.h"
#include "model/interface/model_statics.h"

// Evaluates the on-off controller and turns its output into the burner's heat input, gas flows and
// gas-side heat-transfer coefficient. After the jacket derivatives, each result goes into W and
// the next statements read it from there, so their order matters. Intermediate values sit in the
// burner slots of Chain.ChainTemporaries, where the flame tangent outlives the pass. System 31 and
// the gain link then read the gas heat-capacity flow from W.
const RelationBlock controllerUpperRelation{
    76, "T_sensor.T < T_switch.k+0.5*onOffController.bandwidth",
    "(T_sensor.T)-(T_switch.k+0.5*onOffController.bandwidth)", 1};
const RelationBlock controllerLowerRelation{
    77, "T_sensor.T < T_switch.k-0.5*onOffController.bandwidth",
    "(T_sensor.T)-(T_switch.k-0.5*onOffController.bandwidth)", 1};

namespace {

// 2 pi as the model writes it.
constexpr double fullTurn = 6.28318530717959;

// Position of onOffController.y among the model's discrete variables.
constexpr int controllerDiscrete = 0;

struct ControllerRecords {
  LayerDerivativeMember jacket19;
  NameResolver names;
};

// Built on the first call and shared by the link and the start-up check, so the lookup runs once
// and names stays available for the check's report.
const ControllerRecords& records() {
  static const ControllerRecords built = [] {
    ControllerRecords r;
    r.jacket19 = layerDerivativeMember(burnerControllerLink, "tan.tanJac[19]", 0, r.names);
    return r;
  }();
  return built;
}

// The offset is a BurnerOffset and is not range-checked; those from burnerT1 on belong to system
// 31's residual.
double& kept(int offset) { return Chain.ChainTemporaries[chainSlot::burnerFirst + offset]; }

// y = (pre(y) and T < T_switch.k + bandwidth/2) or (T < T_switch.k - bandwidth/2), left to
// right with short cuts: relation 76 runs only while pre(y) is nonzero.
double controllerOutput(ChainPass& p) {
  const double* W = p.call.W;
  const double T = W[slot::T_sensor_T];
  // With a set point of 330 and a bandwidth of 10 the limits are 335 and 325. At T = 330 a
  // previous output of 1 passes 330 < 335 and stays 1; a previous 0 goes straight to 330 < 325 and
  // stays 0.
  if (Model.DiscretePreValues[controllerDiscrete] != 0) {
    const double upper = 0.5 * W[slot::onOffController_bandwidth] + W[slot::T_switch_k];
    if (evaluateRelation(controllerUpperRelation, T - upper, T, p.call.Z,
                         p.call.ModelControl) != 0)
      return 1.0;
  }
  const double lower = W[slot::T_switch_k] - 0.5 * W[slot::onOffController_bandwidth];
  return evaluateRelation(controllerLowerRelation, T - lower, T, p.call.Z,
                          p.call.ModelControl) != 0
             ? 1.0
             : 0.0;
}

}  // namespace

int runBurnerControllerLink(ChainPass& p) {
  runLayerDerivativeBlock(p, records().jacket19);
  storeW(p, slot::onOffController_y, controllerOutput(p));

  const double* DP = p.call.DP;
  const double* W = p.call.W;
  storeW(p, slot::booleanToInteger_y,
         W[slot::onOffController_y] != 0 ? DP[slot::booleanToInteger_realTrue]
                                         : DP[slot::booleanToInteger_realFalse]);
  storeW(p, slot::product_y, W[slot::booleanToInteger_y] * W[slot::QBurner_k]);
  storeW(p, slot::add_y,
         DP[slot::add_k1] * W[slot::product_y] + DP[slot::add_k2] * W[slot::QPilot_k]);
  storeW(p, slot::burn_T_F0_add_u1, W[slot::burn_T_F0_gain1_k] * W[slot::add_y]);
  storeW(p, slot::burn_cdot_G_division_y,
         guardedDivide("add.y", W[slot::add_y], "burn.cdot_G.add.y", W[slot::burn_cdot_G_add_y]));
  // With add.y at 0 only the constant guard term is left. The next statement and system 31's
  // residual both use this flow, the latter as a divisor.
  storeW(p, slot::burn_h_CB_C_dotG,
         DP[slot::burn_cdot_G_add1_k1] * W[slot::burn_cdot_G_division_y] +
             DP[slot::burn_cdot_G_add1_k2] * DP[slot::burn_cdot_G_guard_k]);
  storeW(p, slot::burn_h_CB_mdot_G,
         guardedDivide("burn.h_CB.C_dotG", W[slot::burn_h_CB_C_dotG], "burn.h_CB.cp_G",
                       DP[slot::burn_h_CB_cp_G]));

  // The tangent of the flame cone's half angle changes only with the parameters.
  double& t = kept(chainSlot::burnerTangent);
  // The slot must keep its value between passes. After resetChainStatics it is 0, and so is D
  // below, until a pass with ParametersChanged set fills it again.
  if (Model.ParametersChanged) t = std::tan(0.5 * DP[slot::burn_h_CB_alphaF]);
  double& D = kept(chainSlot::burnerDiameter);
  double& Re = kept(chainSlot::burnerReynolds);
  double& rMu = kept(chainSlot::burnerViscosityInverse);
  double& rXn = kept(chainSlot::burnerLengthInverse);
  D = fullTurn * W[slot::burn_h_CB_DM] * t;
  Re = guardedDivide("burn.h_CB.mdot_G*burn.h_CB.Xn",
                     W[slot::burn_h_CB_mdot_G] * W[slot::burn_h_CB_Xn],
                     "6.28318530717959*(burn.h_CB.DM*tan(0.5*burn.h_CB.alphaF))", D);
  rMu = guardedDivide("1.0", 1.0, "burn.h_CB.muF_G", DP[slot::burn_h_CB_muF_G]);
  rXn = guardedDivide("1.0", 1.0, "burn.h_CB.Xn", W[slot::burn_h_CB_Xn]);
  // The coefficient is 0.51 * k_g / Xn * (Re / muF_G)^0.62, since Re does not yet contain the
  // viscosity. For rMu * Re = 1000 the power is about 72.4, giving about 37 * k_g / Xn.
  storeW(p, slot::burn_hotGasTemp_h_CB,
         checkedPower("burn.h_CB.mdot_G*burn.h_CB.Xn/(6.28318530717959*(burn.h_CB.DM*tan(0.5*"
                      "burn.h_CB.alphaF)))/burn.h_CB.muF_G",
                      rMu * Re, "0.62", 0.62) *
             (rXn * 0.51 * DP[slot::burn_h_CB_k_g]));
  return statementsDone;
}

int checkBurnerControllerNames() { return reportMissingName(records().names, "controller"); }
