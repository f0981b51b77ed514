// The wall elements' table, its resolution and the element step.
#include "model/builtin/bound_parameters_elements.h"

#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "common/messages.h"

namespace {

// One row stands for count elements that differ only in their number. The record is a name prefix
// to which the field names are appended; scaled elements take segmentAreaFactor times the record's
// area. Only one or two layers work, because runElementStep sums at most two resistances.
struct ElementFamily {
  const char* pattern;   // name, "{k}" for the segment number
  int count;
  const char* record;
  bool scaled;
  int layers;
};

// The row order fixes the member numbers of runElementStep: 0..19 flue walls, 20..39 jacket
// segments, 40 the top, 41 the base.
constexpr ElementFamily elementFamilies[] = {
    {"tan.flueWall[{k}]", 20, "tan.datFlueWall", true, 1},
    {"tan.tanJac[{k}]", 20, "tan.datTanEnv", true, 2},
    {"tan.tanTop", 1, "tan.datTanEnvTop", false, 2},
    {"tan.tanBas", 1, "tan.datTanEnvBot", false, 1},
};

// Replaces the first "{k}" only: "tan.tanJac[{k}]" with 7 gives "tan.tanJac[7]". A pattern without
// it, such as the top's, comes back unchanged.
std::string withIndex(const char* pattern, int k) {
  std::string text = pattern;
  const std::size_t at = text.find("{k}");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(k));
  return text;
}

// The resolver is kept beside the slots so that checkWallElementNames can report missing names
// after the slots are built.
struct ResolvedElements {
  std::vector<ElementSlots> slots;
  NameResolver resolver;
};

// Resolves the names once, on first use, so the element step works with indices alone. The slots
// stand in the order of wallElements().
const ResolvedElements& resolved() {
  static const ResolvedElements r = [] {
    ResolvedElements out;
    NameResolver& n = out.resolver;
    for (const WallElement& e : wallElements()) {
      ElementSlots s{};
      s.A = n.w(e.name + ".A");
      s.AOpa = n.w(e.name + ".AOpa");
      s.T_a_start = n.w(e.name + ".T_a_start");
      s.T_b_start = n.w(e.name + ".T_b_start");
      s.opaA = n.w(e.name + ".opa.A");
      s.opaR = n.w(e.name + ".opa.R");
      s.opaUA = n.w(e.name + ".opa.UA");
      s.opaU = n.w(e.name + ".opa.U");
      s.opaT_a_start = n.w(e.name + ".opa.T_a_start");
      s.opaT_b_start = n.w(e.name + ".opa.T_b_start");
      // The record's fields are resolved as DP indices, all the others as W indices; the two must
      // not be mixed when reading.
      s.recordA = n.dp(e.record + ".A");
      s.recordT_a_start = n.dp(e.record + ".T_a_start");
      s.recordT_b_start = n.dp(e.record + ".T_b_start");
      s.scaled = e.scaled;
      s.layers = e.layers;
      for (int j = 0; j < e.layers; ++j) {
        // Layers count from 1 in the names and from 0 in the array: j = 0 is "lay[1]".
        const std::string L = e.name + ".opa.lay[" + std::to_string(j + 1) + "]";
        LayerResistanceSlots& l = s.layer[j];
        l.A = n.w(L + ".A");
        l.R = n.w(L + ".R");
        l.materialR = n.w(L + ".material.R");
        l.materialX = n.w(L + ".material.x");
        l.materialK = n.w(L + ".material.k");
        l.xOverKText = L + ".material.x/" + L + ".material.k";
      }
      out.slots.push_back(s);
    }
    return out;
  }();
  return r;
}

}  // namespace

const std::vector<WallElement>& wallElements() {
  static const std::vector<WallElement> elements = [] {
    std::vector<WallElement> list;
    for (const ElementFamily& f : elementFamilies)
      for (int k = 1; k <= f.count; ++k)
        list.push_back({withIndex(f.pattern, k), f.record, f.scaled, f.layers});
    return list;
  }();
  return elements;
}

const std::vector<ElementSlots>& elementSlots() { return resolved().slots; }

// Returns nonzero on failure. A wrong element count is reported first and ends the check before
// any names are looked at.
int checkWallElementNames() {
  const int count = static_cast<int>(wallElements().size());
  if (count != wallElementCount) {
    printMessageFormat(messageError, "Variable table: %d wall elements, expected %d.\n", count,
                       wallElementCount);
    return 1;
  }
  return reportMissingName(resolved().resolver, "wall elements");
}

// A material resistance of exactly zero means it is to be derived from thickness and conductivity:
// x = 0.05, k = 0.04 and A = 2 give 1.25 / 2 = 0.625. Any other value is divided by the area
// directly, and x and k are not read.
double layerResistance(const double* W, const LayerResistanceSlots& L) {
  const double materialR = W[L.materialR];
  if (materialR == 0.0) {
    const double q = guardedDivide(wName(L.materialX), W[L.materialX], wName(L.materialK),
                                   W[L.materialK]);
    return guardedDivide(L.xOverKText.c_str(), q, wName(L.A), W[L.A]);
  }
  return guardedDivide(wName(L.materialR), materialR, wName(L.A), W[L.A]);
}

// Each window.take() stands for one assignment, 12 for a one-layer element and 14 for a two-layer
// one. Adding or moving one shifts the numbers that from and to refer to. A range starting midway
// reads the W values earlier assignments left.
void runElementStep(ChainPass& p, int member, int from, int to) {
  const ElementSlots& e = elementSlots()[static_cast<std::size_t>(member)];
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  const double* W = p.call.W;

  // Areas and start temperatures.
  if (window.take())
    storeW(p, e.A, e.scaled ? segmentAreaFactor * DP[e.recordA] : DP[e.recordA]);
  if (window.take()) storeW(p, e.AOpa, W[e.A]);
  if (window.take()) storeW(p, e.T_a_start, DP[e.recordT_a_start]);
  if (window.take()) storeW(p, e.T_b_start, DP[e.recordT_b_start]);
  if (window.take()) storeW(p, e.opaA, W[e.AOpa]);

  // Each layer's area, then its resistance.
  for (int j = 0; j < e.layers; ++j) {
    const LayerResistanceSlots& L = e.layer[j];
    if (window.take()) storeW(p, L.A, W[e.opaA]);
    // The layer's area has to be stored first, as layerResistance divides by it.
    if (window.take()) storeW(p, L.R, layerResistance(W, L));
  }

  // The construction: resistance, conductance, U-value.
  if (window.take())
    storeW(p, e.opaR, e.layers == 1 ? W[e.layer[0].R] : W[e.layer[0].R] + W[e.layer[1].R]);
  // Layers in series add: 0.625 and 0.375 give R = 1, so UA = 1, and an area of 2 gives U = 0.5.
  if (window.take()) storeW(p, e.opaUA, guardedDivide("1", 1.0, wName(e.opaR), W[e.opaR]));
  if (window.take())
    storeW(p, e.opaU, guardedDivide(wName(e.opaUA), W[e.opaUA], wName(e.opaA), W[e.opaA]));

  // Start temperatures handed down to the construction.
  if (window.take()) storeW(p, e.opaT_a_start, W[e.T_a_start]);
  // Taken from the element's W values stored near the top, not from the record again.
  if (window.take()) storeW(p, e.opaT_b_start, W[e.T_b_start]);
}
