// The burner's heat-exchange system and its gain link.
#include "model/builtin/burner_exchange.h"

#include "builtin_variables.h"
#include "common/messages.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/statement_helpers.h"
#include "model/interface/model_descriptor.h"

namespace {

// Twice the Stefan-Boltzmann constant as the model writes it (flame and base radiating to
// each other), W/(m2 K4).
constexpr double radiationCoefficient = 2.8352e-8;

const NonlinearMember burnerMember{burnerSystemNumber,  variantPlain,
                                   startExtrapolated,   unknownInW,
                                   slot::burn_heaGasBas_dT, burnerSystemSlot,
                                   "burn.heaGasBas.dT", 0.0,
                                   burnerSystemResidual, burnerSystemJacobian,
                                   nullptr};

// The flue gas's heat flow between the flame and the flue (burn.T_F0.QLoss, negative when the
// gas gives off heat) from the base's and the floor's demand on it. The gas enters at the
// room air's temperature and carries above it only the heat its fuel releases
// (burn.T_F0.add.k1 * burn.T_F0.add.u1); it cannot give off more than that, so a larger
// demand is cut to what the gas carries and the flue inlet comes out at the room air's
// temperature instead of below it (a pilot or a burner too small for the floor's radiation,
// or only the guard's gas flow). Without a heat demand there is no gas and no heat flow.
// Wherever the gas keeps heat the demand is returned unchanged, to the bit.
double flueGasLoss(const double* DP, double heatDemand, double fuelHeat, double lossDemanded) {
  if (heatDemand == 0.0) return 0.0;
  const double released = DP[slot::burn_T_F0_add_k1] * fuelHeat;
  const double given = DP[slot::burn_T_F0_add_k2] * lossDemanded;
  if (given < 0.0 && released + given < 0.0) return -released / DP[slot::burn_T_F0_add_k2];
  return lossDemanded;
}

// The residual's values that the Jacobian of the same iterate reads.
double& scratch(int offset) { return Chain.ChainTemporaries[chainSlot::burnerFirst + offset]; }

}  // namespace

const NonlinearMember& burnerSystemMember() { return burnerMember; }

void burnerSystemResidual(const NonlinearMember&, ModelCall& call, double* f) {
  ChainPass p{call, burnerSystemLink};
  const double* W = call.W;
  const double* DP = call.DP;
  double& t1 = scratch(chainSlot::burnerT1);
  double& t2 = scratch(chainSlot::burnerT2);
  double& t3 = scratch(chainSlot::burnerT3);
  double& t4 = scratch(chainSlot::burnerT4);
  double& t5 = scratch(chainSlot::burnerT5);
  double& t6 = scratch(chainSlot::burnerT6);
  double& t7 = scratch(chainSlot::burnerT7);
  const double flame = W[slot::burn_T_AD_flame_y];
  storeW(p, slot::burn_heaGasBas_q_flow, W[slot::burn_h_GB] * W[slot::burn_heaGasBas_dT]);
  storeW(p, slot::burn_Q_B, -W[slot::burn_heaGasBas_A] * W[slot::burn_heaGasBas_q_flow]);
  t1 = guardedDivide("1.0", 1.0, "tan.tanBas.opa.lay[1].UAnSta2",
                     W[slot::tan_tanBas_opa_lay_1_UAnSta2]);
  storeW(p, slot::burn_heaPorTop_T,
         call.X[slot::tan_tanBas_opa_lay_1_T_1] - t1 * W[slot::burn_Q_B]);
  t2 = checkedPower("burn.T_AD_flame.y", flame, "3", 3.0) * DP[slot::burn_h_RB_absIR_flame] *
       (1.0 + DP[slot::burn_h_RB_absIR_tan]);
  t3 = guardedDivide("1.0", 1.0, "burn.T_AD_flame.y", flame);
  storeW(p, slot::burn_h_RB_y, radiationCoefficient * t2 * (t3 * W[slot::burn_heaPorTop_T] + 1.0));
  t4 = guardedDivide("1.0", 1.0, "burn.h_CB.C_dotG", W[slot::burn_h_CB_C_dotG]);
  storeW(p, slot::burn_hotGasTemp_Ntu_B,
         (W[slot::burn_h_RB_y] + W[slot::burn_hotGasTemp_h_CB]) * t4 *
             W[slot::burn_hotGasTemp_A_B]);
  const double Ntu = W[slot::burn_hotGasTemp_Ntu_B];
  t5 = Ntu * W[slot::burn_heaPorTop_T] + flame;
  t6 = 1.0 + Ntu;
  t7 = guardedDivide("1.0", 1.0, "1+burn.hotGasTemp.Ntu_B", t6);
  storeW(p, slot::burn_heaGasBas_solid_T, t7 * t5);
  *f = W[slot::burn_heaGasBas_dT] - W[slot::burn_heaGasBas_solid_T] + W[slot::burn_heaPorTop_T];
}

void burnerSystemJacobian(const NonlinearMember&, ModelCall& call, double* J) {
  const double* W = call.W;
  const double t1 = scratch(chainSlot::burnerT1), t2 = scratch(chainSlot::burnerT2);
  const double t3 = scratch(chainSlot::burnerT3), t4 = scratch(chainSlot::burnerT4);
  const double t5 = scratch(chainSlot::burnerT5), t6 = scratch(chainSlot::burnerT6);
  const double t7 = scratch(chainSlot::burnerT7);
  const double t8 = t6 * t6;
  const double t9 = guardedDivide("1.0", 1.0, "(1+burn.hotGasTemp.Ntu_B)^2", t8);
  const double t10 = t7 * W[slot::burn_heaPorTop_T] - t9 * t5;
  const double t11 = t4 * t3 * (-radiationCoefficient) * t2 * W[slot::burn_hotGasTemp_A_B] * t10 +
                     t7 * (-1.0) * W[slot::burn_hotGasTemp_Ntu_B];
  *J = t1 * W[slot::burn_heaGasBas_A] * (1.0 + t11) * W[slot::burn_h_GB] + 1.0;
}

int runBurnerSystemLink(ChainPass& p) { return runMemberBlock(burnerMember, p); }

int runBurnerGainLink(ChainPass& p) {
  const double* W = p.call.W;
  const double* DP = p.call.DP;
  // The floor's radiation is evaluated at the full flame; a flame at the same temperature but
  // of a smaller fuel flow radiates in proportion to its size. The full-flame demand is formed
  // as add.y is formed while firing, so that the fraction is exactly 1 then. With no heat
  // demand there is no flame and nothing radiates: the fraction is 0 without a division, so
  // that a tank with neither burner nor pilot (full flame 0 too) runs.
  const double fullFlame = DP[slot::add_k1] * (DP[slot::booleanToInteger_realTrue] * W[slot::QBurner_k]) +
                           DP[slot::add_k2] * W[slot::QPilot_k];
  const double flameFraction =
      W[slot::add_y] == 0.0
          ? 0.0
          : guardedDivide("add.y", W[slot::add_y],
                          "add.k1*booleanToInteger.realTrue*QBurner.k+add.k2*QPilot.k", fullFlame);
  storeW(p, slot::burn_T_F0_QLoss,
         flueGasLoss(DP, W[slot::add_y], W[slot::burn_T_F0_add_u1],
                     DP[slot::burn_add_k1] * W[slot::burn_Q_B] -
                         DP[slot::burn_add_k2] * W[slot::TBCBot_port_Q_flow] * flameFraction));
  storeW(p, slot::burn_T_F0_add_y,
         DP[slot::burn_T_F0_add_k1] * W[slot::burn_T_F0_add_u1] +
             DP[slot::burn_T_F0_add_k2] * W[slot::burn_T_F0_QLoss]);
  storeW(p, slot::burn_T_F0_gain2_y, DP[slot::burn_T_F0_gain2_k] * W[slot::burn_h_CB_C_dotG]);
  storeW(p, slot::burn_T_F0_add1_u2,
         guardedDivide("burn.T_F0.add.y", W[slot::burn_T_F0_add_y], "burn.T_F0.gain2.y",
                       W[slot::burn_T_F0_gain2_y]));
  storeW(p, slot::burn_T_F0_y,
         DP[slot::burn_T_F0_add1_k1] * W[slot::TDryBul_k] +
             DP[slot::burn_T_F0_add1_k2] * W[slot::burn_T_F0_add1_u2]);
  return statementsDone;
}

int checkBurnerSystemMember() {
  const ModelDescriptor& model = thisModel();
  const SnapshotSource& source = model.snapshots[burnerSystemSlot];
  if (burnerMember.number < 1 || burnerMember.number > model.nonlinearSystems ||
      source.vector != snapshotOfW || source.index != burnerMember.element) {
    printMessageFormat(messageError, "Burner system: slot %d does not hold %.200s.\n",
                       burnerSystemSlot, burnerMember.name);
    return 1;
  }
  return 0;
}
