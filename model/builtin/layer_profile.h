// The start temperature profiles of the wall layers: in the initial equations every layer
// of a wall construction gets the temperatures at its two ports from a linear profile
// through the construction, the temperature falling in proportion to the resistance
// passed. Layer j of construction E (n layers) with Sa(j) = lay[j].R + ... + lay[n].R and
// Sb(j) = lay[1].R + ... + lay[j].R, each sum formed from the layers' own resistances:
//
//   E.opa._T_a_start[j] := E.opa.T_b_start + ((E.opa.T_a_start - E.opa.T_b_start)*Sa(j)) / E.opa.R
//   E.opa.lay[j].T_a_start := E.opa._T_a_start[j]
//   E.opa._T_b_start[j] := E.opa.T_a_start + ((E.opa.T_b_start - E.opa.T_a_start)*Sb(j)) / E.opa.R
//   E.opa.lay[j].T_b_start := E.opa._T_b_start[j]
//
// evaluated as sum, difference, product, guarded quotient, addition. The four stores stand
// between the layer's conductance (UA, U) and its heat capacity (C, UAnSta, UAnSta2).
#pragma once

#include "model/builtin/equation_chain.h"

constexpr int maxConstructionLayers = 2;

// One wall construction E: the W elements that its profiles read and write, and the texts
// of their divisions. Arrays are indexed by layer j - 1.
struct ProfileConstruction {
  int layers;                                // n: 1 or 2
  int portA;                                 // E.opa.T_a_start
  int portB;                                 // E.opa.T_b_start
  int resistance;                            // E.opa.R
  int layerR[maxConstructionLayers];         // E.opa.lay[j].R
  int profileA[maxConstructionLayers];       // E.opa._T_a_start[j]
  int layerA[maxConstructionLayers];         // E.opa.lay[j].T_a_start
  int profileB[maxConstructionLayers];       // E.opa._T_b_start[j]
  int layerB[maxConstructionLayers];         // E.opa.lay[j].T_b_start
  const char* numeratorA[maxConstructionLayers];   // numerator text of _T_a_start[j]
  const char* numeratorB[maxConstructionLayers];   // numerator text of _T_b_start[j]
  const char* divisor;                       // "E.opa.R"
};

// Sets the texts of e (its layers already set) from the construction's name E, e.g.
// "(tan.tanJac[1].opa.T_a_start-tan.tanJac[1].opa.T_b_start)*(tan.tanJac[1].opa.lay[1].R+
// tan.tanJac[1].opa.lay[2].R)" over "tan.tanJac[1].opa.R"; kept for the program's life.
void setProfileTexts(ProfileConstruction& e, const char* name);

// The four profile stores of layer j (1..e.layers) of e, numbered 1 to 4 in the order
// above; only stores from..to are made (either bound may lie outside 1..4).
constexpr int profileStores = 4;
void storeLayerProfile(ChainPass& p, const ProfileConstruction& e, int j, int from = 1,
                       int to = profileStores);
