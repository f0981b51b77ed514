// The 42 wall elements of the tank (20 flue-wall segments, 20 jacket segments, the top
// and the base) and their element step: areas, start temperatures, layer resistances,
// the construction's resistance, conductance and U-value, from the element's data record
// (parameters) and its layer materials (structural constants).
#pragma once

#include <string>
#include <vector>

#include "model/builtin/equation_chain.h"

constexpr int wallElementCount = 42;

// Members, in table order.
constexpr int elementOfFlueWall(int k) { return k - 1; }   // k = 1..20
constexpr int elementOfJacket(int k) { return 19 + k; }    // k = 1..20
constexpr int elementOfTop = 40;
constexpr int elementOfBase = 41;

// One element: its name, its data record, its area factor (0.05 for a segment, which takes
// one twentieth of the record's area; none for the top and the base) and its layers.
struct WallElement {
  std::string name;
  std::string record;
  bool scaled;       // area := segmentAreaFactor * record area, else the record's area
  int layers;        // 1 or 2
};
constexpr double segmentAreaFactor = 0.05;

// The 42 elements in the order above.
const std::vector<WallElement>& wallElements();

// One layer's resistance: its area and resistance, and the material data the layer rule
// reads, with the text of the thickness-over-conductivity quotient.
struct LayerResistanceSlots {
  int A, R;
  int materialR, materialX, materialK;
  std::string xOverKText;   // "L.material.x/L.material.k"
};

// An element's W elements (and its record's DP elements).
struct ElementSlots {
  int A, AOpa, T_a_start, T_b_start;
  int opaA, opaR, opaUA, opaU, opaT_a_start, opaT_b_start;
  int recordA, recordT_a_start, recordT_b_start;   // DP
  bool scaled;
  int layers;
  LayerResistanceSlots layer[2];
};

// The elements' slots, resolved by name once.
const std::vector<ElementSlots>& elementSlots();

// Start-up check: every name resolved. 0, or 1 after "Variable table: no variable ...".
int checkWallElementNames();

// The layer rule: L.material.R / L.A, or, when L.material.R is zero,
// (L.material.x / L.material.k) / L.A; each division guarded.
double layerResistance(const double* W, const LayerResistanceSlots& layer);

// Assignments from..to of the element step of member: 12 for a one-layer element, 14 for
// a two-layer element (A, AOpa, T_a_start, T_b_start, opa.A, per layer its A and R,
// opa.R, opa.UA, opa.U, opa.T_a_start, opa.T_b_start).
void runElementStep(ChainPass& pass, int member, int from, int to);
