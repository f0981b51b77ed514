// Flue-water convection inputs and the burner's flame and floor-radiation terms.
#include "model/builtin/flame_terms.h"

#include "builtin_variables.h"
#include "common/model_error.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/mixing_weights.h"
#include "model/builtin/statement_helpers.h"

// Stores the water-side convection inputs of the flue segments and four burner terms, one W
// element per statement. The from and to bounds let a placement leave a statement out without
// evaluating it. Among the burner terms, flameTemperature has to be stored before
// flameMinusAmbient and floorRadiation, and radiationFactor before floorRadiation, as these read
// the earlier results from W.
void runFlueWaterInput(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  if (!window.take()) return;
  const int input = k == 1 ? slot::tan_convConBou3_u : slot::tan_heaFluWat_k_u[k];
  storeW(p, input, p.call.DP[slot::tan_gain2_k_k[k]] * p.call.W[slot::tan_h_WF_cons]);
}

void runFlueInputAndWeight(ChainPass& p, int k, int from, int to) {
  // Translates the pair's window to the one-statement routines, which are both called with 1 to 1:
  // a window from 2 to 2 runs just the weight.
  if (from <= 1 && to >= 1) runFlueWaterInput(p, k, 1, 1);
  if (from <= 2 && to >= 2) runMixingWeight(p, k, 1, 1);
}

void runBurnerTerm(ChainPass& p, int term, int from, int to) {
  AssignmentWindow window{from, to};
  if (!window.take()) return;
  const double* DP = p.call.DP;
  const double* W = p.call.W;
  switch (term) {
    case flameTemperature: {
      const double rise = DP[slot::burn_T_AD_flame_add_k1] * W[slot::burn_T_AD_flame_const_k];
      const double ambient = DP[slot::burn_T_AD_flame_add_k2] * W[slot::TDryBul_k];
      storeW(p, slot::burn_T_AD_flame_y, rise + ambient);
      break;
    }
    case flameMinusAmbient: {
      const double flame = DP[slot::burn_cdot_G_add_k1] * W[slot::burn_T_AD_flame_y];
      const double ambient = DP[slot::burn_cdot_G_add_k2] * W[slot::TDryBul_k];
      storeW(p, slot::burn_cdot_G_add_y, flame + ambient);
      break;
    }
    case radiationFactor: {
      const double a = DP[slot::burn_absIR_Fla] * DP[slot::burn_fv];
      // With absIR_Fla * fv = 0.5 and absIR_FS = 0.75: r = 2, n = 3, q = 4, d = 5.2222 and the
      // stored factor is 0.1915.
      const double r = guardedDivide("1", 1, "burn.absIR_Fla*burn.fv", a);
      const double n = 1 + r;
      const double q = guardedDivide("1+1/(burn.absIR_Fla*burn.fv)", n, "burn.absIR_FS",
                                     DP[slot::burn_absIR_FS]);
      const double d = radiationFactorConstant + q;
      storeW(p, slot::burn_radGasFlr_u,
             guardedDivide("1", 1,
                           "1.22222222222222+(1+1/(burn.absIR_Fla*burn.fv))/burn.absIR_FS", d));
      break;
    }
    case floorRadiation: {
      const double f =
          negatedStefanBoltzmann * W[slot::burn_radGasFlr_u] * W[slot::burn_radGasFlr_A];
      const double floor4 = checkedPower("TFloor.k", W[slot::TFloor_k], "4", 4);
      const double flame4 = checkedPower("burn.T_AD_flame.y", W[slot::burn_T_AD_flame_y], "4", 4);
      // A flame hotter than the floor makes the difference negative, and the negative constant in
      // f turns the flow positive for a positive factor and area.
      storeW(p, slot::TBCBot_port_Q_flow, (floor4 - flame4) * f);
      break;
    }
    default:
      break;
  }
}
