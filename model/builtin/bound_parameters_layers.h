// The 63 wall layers' conductances and heat capacities: for every layer L its thermal
// conductance UA, its U-value U, the heat capacity C of each of its temperature states,
// and the conductances UAnSta (between the layer's nodes) and UAnSta2 (between a node and
// the layer's surface). Five assignments per layer; the repetition among the initial
// equations inserts the layer's start temperature profile after the second.
#pragma once

#include <string>
#include <vector>

#include "model/builtin/equation_chain.h"

constexpr int wallLayerCount = 63;

// Members, in the order of evaluation: the flue-wall layers, the jacket layers (layer 1
// before layer 2 of each segment), the top's two layers, the base layer.
constexpr int layerOfFlueWall(int k) { return k - 1; }                          // k = 1..20
constexpr int layerOfJacket(int k, int j) { return 20 + 2 * (k - 1) + (j - 1); }  // j = 1, 2
constexpr int layerOfTop(int j) { return 59 + j; }
constexpr int layerOfBase = 62;

// The assignments of a layer.
enum LayerAssignment {
  layerConductance = 1,     // UA := 1 / R
  layerUValue = 2,          // U := UA / A
  layerHeatCapacity = 3,    // C := (((A * x) * d) * c) / material.nSta
  layerNodeConductance = 4,     // UAnSta := UA * nSta
  layerSurfaceConductance = 5,  // UAnSta2 := 2.0 * UAnSta
};

// One layer's W elements and the text of its heat-capacity product.
struct LayerSlots {
  std::string prefix;   // "tan.tanJac[7].opa.lay[2]"
  int R, A, UA, U, C, UAnSta, UAnSta2;
  int materialX, materialD, materialC, materialNSta, nSta;
  std::string productText;   // "L.A*L.material.x*L.material.d*L.material.c"
};

// The layers' slots, resolved by name once from the wall elements.
const std::vector<LayerSlots>& layerSlots();

// Start-up check: every name resolved. 0, or 1 after "Variable table: no variable ...".
int checkWallLayerNames();

// Assignments from..to (LayerAssignment) of layer member. The divisions of UA, U and C
// are guarded; UAnSta and UAnSta2 are not.
void runLayerStep(ChainPass& pass, int member, int from, int to);
