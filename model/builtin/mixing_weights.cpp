// The draw-off mixing weights.
#include "model/builtin/mixing_weights.h"

#include <cstdlib>
#include <string>

#include "builtin_variables.h"
#include "common/model_error.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/functions/utility_functions.h"

namespace {

// Computes a draw-off mixing weight per segment as a smooth step in the distance between the
// segment's threshold and topMix. Thresholds and call texts come from a table shared by all calls.
constexpr int segmentCount = 20;

// The literal of instance k and its call text.
struct WeightInstance {
  double top;   // c_k: the double nearest to "k.0001", not k + 0.0001
  const char* callText;
};

const WeightInstance& instance(int k) {
  // Built once, on first use; k must lie in 1..20, as entry 0 stays zero with a null text.
  static const auto instances = [] {
    struct Table {
      WeightInstance at[segmentCount + 1];
    } t{};
    for (int i = 1; i <= segmentCount; ++i) {
      const std::string literal = std::to_string(i) + ".0001";
      t.at[i].top = std::strtod(literal.c_str(), nullptr);
      t.at[i].callText = keepCallText("Buildings.Utilities.Math.Functions.spliceFunction(1, 0, " +
                                      literal + "-tan.draHeaTra.topMix, 0.0001)");
    }
    return t;
  }();
  return instances.at[k];
}

}  // namespace

const char* mixingWeightCallText(int k) { return instance(k).callText; }

void runMixingWeight(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  if (!window.take()) return;
  const WeightInstance& w = instance(k);
  EquationCallScope scope(w.callText);
  // With topMix = 3, segment 3 gets x of about 0.0001 and segment 2 gets -0.9999, so the splice
  // gives about 1 and 0.
  const double x = w.top - p.call.W[slot::tan_draHeaTra_topMix];
  storeW(p, slot::tan_draHeaTra_mixZon_k[k],
         Buildings::Utilities::Math::Functions::spliceFunction(1, 0, x, mixingTransitionWidth));
}
