// The layer blocks of the derivative level: for water layer k its draw-off flow and heat,
// the buoyancy heat flow to layer k + 1 through two splice weights, the net heat flow into
// its volume, its phase through the bubble-point and dew-point relations, and its IF97
// property record with density, specific internal energy and mass. One routine over a
// member table; layer 15 first forms the stratification totals, layer 20 has the inlet and
// base terms and no splices, layer 1 the top terms.
#pragma once

#include "model/builtin/equation_chain.h"

enum LayerBlockVariant {
  layerRegular = 0,   // draw-off, splices, heat balance, phase, record
  layerTotals = 1,    // layer 15: no draw-off (link 61 made it); totals first
  layerBase = 2,      // layer 20: inlet draw-off term, base terms, no splices
  layerTop = 3,       // layer 1: top terms
};

// One row of the member table, in chain order.
struct LayerBlockRow {
  int link;
  int k;
  int variant;          // LayerBlockVariant
  int bubbleRelation;   // the dew-point relation is the next one
  int firstZ;           // the bubble relation's pair; the dew relation's follows
};
constexpr int layerBlockCount = 20;
extern const LayerBlockRow layerBlockTable[layerBlockCount];

// The member of a link (-1 if none) and the block's statements in the link's pass.
int layerBlockOfLink(int link);
int runLayerBlock(ChainPass& p, int member);

// The phase decision: 1 when the bubble relation holds, else 1 when the dew relation holds
// (dew is asked only then), else 1 above the critical pressure 22064000 Pa, else 2.
template <class Bubble, class Dew>
int layerPhase(Bubble&& bubble, Dew&& dew, double p) {
  if (bubble()) return 1;
  if (dew()) return 1;
  return p > 22064000 ? 1 : 2;
}

// The relation block of a layer relation (64 to 75, 78 to 105), null for any other number.
struct RelationBlock;
const RelationBlock* layerRelation(int relation);

// The cut denominator text of tan.buoHeaTra.qIn.QIn[20] (400 characters).
const char* strataDenominatorText();

// Start-up check: each layer once, in chain order, relations 64 to 75 and 78 to 105 each
// once with their pairs, links free of other blocks, every name in the variable table.
int checkLayerBlockMembers();
