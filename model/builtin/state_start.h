// The start states of the initial equations: each water volume's balance start state and
// the start value of every one of the 83 states.
//
// Volume k (link 28):
//   tan.vol[k].dynBal.medium.d := tan.vol[k].dynBal.rho_nominal
//   q := 101325 / tan.vol[k].state_start.d                      (guarded, "101325.0")
//   tan.vol[k].dynBal.U := (V*rho_nominal)*(state_start.h - q)
//   tan.vol[k].dynBal.m := V*rho_nominal
//
// State of wall layer L (links 28 and 36):
//   n := (L.T_b_start - L.T_a_start)*L.UA;  L.T[1] := L.T_a_start + n / L.UAnSta2 (guarded)
// The two placements compute alike and differ only in how the numerator's text is written.
// State of volume k: tan.vol[k].dynBal.medium.h := the start enthalpy (volumeStartEnthalpy),
// a property call folded into a constant and stored under its call text.
#pragma once

#include "model/builtin/equation_chain.h"

// The numerator text of a layer's state start: link 28 writes
// L.UA*(L.T_b_start-L.T_a_start), link 36 (L.T_b_start-L.T_a_start)*L.UA.
enum StateStartPlacement {
  stateStartAtLink28 = 0,
  stateStartAtLink36 = 1,
  stateStartPlacements
};

// One of the 83 states and what its start value reads.
struct StateStartMember {
  int state;       // X element
  bool volume;     // true: a volume's enthalpy (the folded constant); the rest is unused
  int UA;          // W elements of L.UA, L.UAnSta2, L.T_a_start, L.T_b_start
  int UAnSta2;
  int startA;
  int startB;
  const char* numerator[stateStartPlacements];
  const char* denominator;   // "L.UAnSta2"
};

// Sets m's texts from the layer's name L ("tan.flueWall[1].opa.lay[1]"); kept storage.
void setStateStartTexts(StateStartMember& m, const char* layer);

// The start value of m's state, its numerator text that of placement.
void storeStateStart(ChainPass& p, const StateStartMember& m, int placement);

// The call text of the folded start enthalpy (the same for all 20 volumes).
const char* volumeStartEnthalpyText();

// One volume's balance start state: W elements read and written, and the divisor's text.
struct VolumeStartMember {
  int balanceRhoNominal;   // tan.vol[k].dynBal.rho_nominal
  int startDensity;        // tan.vol[k].state_start.d
  int volume;              // tan.vol[k].V
  int rhoNominal;          // tan.vol[k].rho_nominal
  int startEnthalpy;       // tan.vol[k].state_start.h
  int density;             // tan.vol[k].dynBal.medium.d   (written)
  int energy;              // tan.vol[k].dynBal.U          (written)
  int mass;                // tan.vol[k].dynBal.m          (written)
  const char* denominator; // "tan.vol[k].state_start.d"
};

// The balance start state of one volume.
void storeVolumeStart(ChainPass& p, const VolumeStartMember& v);
