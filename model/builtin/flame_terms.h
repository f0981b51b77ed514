// The convection inputs of the flue-to-water elements and the burner's flame and
// floor-radiation terms: products and sums of parameters and stored values, three guarded
// divisions and two checked powers.
#pragma once

#include "model/builtin/equation_chain.h"

// Flue segment k (1..20), one statement: its water-side convection input :=
// tan.gain2[k].k * tan.h_WF_cons, stored in tan.heaFluWat[k].u (for k = 1 in
// tan.convConBou3.u, which tan.heaFluWat[1].u and tan.gain2[1].y stand for).
void runFlueWaterInput(ChainPass& pass, int k, int from, int to);

// Segment k's convection input, then its mixing weight (two statements): the pairs in
// which the chain interleaves the two families.
enum FluePairStatement { pairInput = 1, pairWeight = 2 };
void runFlueInputAndWeight(ChainPass& pass, int k, int from, int to);

// The burner's terms, one statement each.
enum BurnerTerm {
  flameTemperature = 1,    // burn.T_AD_flame.y := k1 * const.k + k2 * TDryBul.k
  flameMinusAmbient = 2,   // burn.cdot_G.add.y := k1 * burn.T_AD_flame.y + k2 * TDryBul.k
  radiationFactor = 3,     // burn.radGasFlr.u := 1 / (1.22222222222222 + (1 + 1 /
                           //   (absIR_Fla * fv)) / absIR_FS), three guarded divisions
  floorRadiation = 4,      // TBCBot.port.Q_flow := (TFloor.k^4 - burn.T_AD_flame.y^4) *
                           //   (-5.6704e-8 * burn.radGasFlr.u * burn.radGasFlr.A)
};
void runBurnerTerm(ChainPass& pass, int term, int from, int to);

// The radiation factor's constant as the model stores it (the double nearest to this
// decimal, not 11/9) and the negated Stefan-Boltzmann constant (W/(m2 K4)).
constexpr double radiationFactorConstant = 1.22222222222222;
constexpr double negatedStefanBoltzmann = -5.6704e-8;
