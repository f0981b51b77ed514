// LayerDerivativeBlock: the derivatives of the wall-layer temperatures, each the net heat
// flow into the layer over the layer's heat capacity, guarded against a zero capacity. In a
// link the quotients run outer layer, inner layer, flue wall, then, in the last link of the
// derivatives, the base and a second flue wall; each is guarded and stored before the next
// begins.
#pragma once

#include <string>

#include "model/builtin/equation_chain.h"

// One quotient: F[derivative] := (W[first] +/- W[second]) / W[capacity].
struct LayerQuotient {
  int first, second;
  bool subtract;
  int capacity;
  int derivative;            // F element
  const char* numeratorText; // "tan.tanJac[15].opa.Q_flow[2]+tan.tanJac[15].opa_b.Q_flow"
  const char* capacityText;  // "tan.tanJac[15].opa.lay[2].C"
};

constexpr int layerQuotientCapacity = 5;
struct LayerDerivativeMember {
  int link;
  LayerQuotient quotients[layerQuotientCapacity];
  int count;
};

// A block over wall (a two-layer construction such as "tan.tanJac[15]"; empty for none)
// and flue wall flue (1..20; 0 for none): outer, inner, flue in that order. Names the
// resolver cannot find are kept in it for the start-up check.
struct NameResolver;
LayerDerivativeMember layerDerivativeMember(int link, const std::string& wall, int flue,
                                            NameResolver& names);

void runLayerDerivativeBlock(ChainPass& p, const LayerDerivativeMember& m);

// The links of the wall-derivative rows in chain order, built once; the member of a link
// (null if none).
struct LayerDerivativeRow {
  int firstLink, linkStep;
  int kFirst, kLast;
  const char* wall;   // pattern with {k}, or null
  bool flue;          // with flue wall k
  bool base;          // then the base, which gives heat to the burner's hot gas (burn.Q_B)
  int furtherFlue;    // then this flue wall (0 for none)
};
constexpr int layerDerivativeRowCount = 7;
extern const LayerDerivativeRow layerDerivativeRows[layerDerivativeRowCount];
constexpr int layerDerivativeLinkCount = 21;
const LayerDerivativeMember* layerDerivativeMembers();
const LayerDerivativeMember* layerDerivativeOfLink(int link);

// Start-up check: 21 links, each once, every name in the variable table. 0, or 1.
int checkLayerDerivativeMembers();
