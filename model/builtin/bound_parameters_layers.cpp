// The layers' table, its resolution and the five assignments of a layer.
#include "model/builtin/bound_parameters_layers.h"

#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "common/messages.h"

namespace {

// Keeps the slots beside the resolver that looked them up, because the start-up check asks this
// same resolver about missing names once the table is built.
struct ResolvedLayers {
  std::vector<LayerSlots> slots;
  NameResolver resolver;
};

// The table is built on the first call and the same object is returned afterwards, so references
// to its slots stay valid.
const ResolvedLayers& resolved() {
  static const ResolvedLayers r = [] {
    ResolvedLayers out;
    NameResolver& n = out.resolver;
    // The push order fixes the member numbers: elements in wallElements() order, and layer 1
    // before layer 2 within each. Layer 2 of jacket segment 7 must therefore land at 20 + 2 * 6 +
    // 1 = 33, as layerOfJacket computes it.
    for (const WallElement& e : wallElements()) {
      for (int j = 1; j <= e.layers; ++j) {
        LayerSlots s{};
        const std::string L = e.name + ".opa.lay[" + std::to_string(j) + "]";
        s.prefix = L;
        s.R = n.w(L + ".R");
        s.A = n.w(L + ".A");
        s.UA = n.w(L + ".UA");
        s.U = n.w(L + ".U");
        s.C = n.w(L + ".C");
        s.UAnSta = n.w(L + ".UAnSta");
        s.UAnSta2 = n.w(L + ".UAnSta2");
        s.materialX = n.w(L + ".material.x");
        s.materialD = n.w(L + ".material.d");
        s.materialC = n.w(L + ".material.c");
        s.materialNSta = n.w(L + ".material.nSta");
        s.nSta = n.w(L + ".nSta");
        s.productText = L + ".A*" + L + ".material.x*" + L + ".material.d*" + L + ".material.c";
        out.slots.push_back(s);
      }
    }
    return out;
  }();
  return r;
}

}  // namespace

const std::vector<LayerSlots>& layerSlots() { return resolved().slots; }

// The count is tested first because runLayerStep indexes the table by member without a bounds
// test.
int checkWallLayerNames() {
  const int count = static_cast<int>(layerSlots().size());
  if (count != wallLayerCount) {
    printMessageFormat(messageError, "Variable table: %d wall layers, expected %d.\n", count,
                       wallLayerCount);
    return 1;
  }
  return reportMissingName(resolved().resolver, "wall layers");
}

// Each assignment reads its inputs back from W, so a window that starts late relies on the earlier
// assignments having been stored already. With R = 0.5, A = 2 and nSta = 3, UA is 2, U is 1,
// UAnSta is 6 and UAnSta2 is 12.
void runLayerStep(ChainPass& p, int member, int from, int to) {
  const LayerSlots& L = layerSlots()[static_cast<std::size_t>(member)];
  AssignmentWindow window{from, to};
  const double* W = p.call.W;

  if (window.take()) storeW(p, L.UA, guardedDivide("1", 1.0, wName(L.R), W[L.R]));
  if (window.take()) storeW(p, L.U, guardedDivide(wName(L.UA), W[L.UA], wName(L.A), W[L.A]));
  if (window.take()) {
    // Keep this grouping: floating-point products depend on their order in the last digits.
    const double product = ((W[L.A] * W[L.materialX]) * W[L.materialD]) * W[L.materialC];
    // The divisor is the material's nSta, a different slot from the layer's own nSta used for
    // UAnSta.
    storeW(p, L.C, guardedDivide(L.productText.c_str(), product, wName(L.materialNSta),
                                 W[L.materialNSta]));
  }
  if (window.take()) storeW(p, L.UAnSta, W[L.UA] * W[L.nSta]);
  if (window.take()) storeW(p, L.UAnSta2, 2.0 * W[L.UAnSta]);
}
