// The stratification weight blocks.
#include "model/builtin/stratification_weights.h"

#include <array>
#include <string>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/statement_helpers.h"
#include "model/functions/utility_functions.h"

// Fades out the water-side heat flow of a flue layer as its stratification indicator passes 0.9. A
// table row ties the layer to its link and to the entry that keeps the weight, and the block first
// computes the weight and then stores flow times weight. The indicators and flows must be in W
// beforehand. Layers 14 and 15 share link 91 but keep separate entries.
const StratificationWeightRow stratificationWeightTable[stratificationWeightCount] = {
    {1, 65, 2339},   {2, 67, 2341},   {3, 69, 2343},   {4, 71, 2345},   {5, 73, 2347},
    {6, 75, 2349},   {7, 77, 2351},   {8, 79, 2353},   {9, 81, 2355},   {10, 83, 2357},
    {11, 85, 2359},  {12, 87, 2361},  {13, 89, 2363},  {14, 91, 2365},  {15, 91, 2366},
    {16, 93, 2368},  {17, 95, 2370},  {18, 97, 2372},  {19, 99, 2374},
};

const char* stratificationWeightText(int k) {
  static const std::array<const char*, stratificationWeightCount + 1> texts = [] {
    std::array<const char*, stratificationWeightCount + 1> t{};
    for (int k = 1; k <= stratificationWeightCount; ++k)
      t[k] = memberText(
          "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, "
          "0.9-tan.buoHeaTra.strLay.strLay[{k}], 0.0001)",
          k);
    return t;
  }();
  // A k outside 1 to 19 gets an empty text instead of an access outside the array.
  return k >= 1 && k <= stratificationWeightCount ? texts[k] : "";
}

void runStratificationWeightBlock(ChainPass& p, const StratificationWeightRow& row) {
  const int k = row.k;
  const double* W = p.call.W;
  double& weight = Chain.ChainTemporaries[row.entry];
  framedCall(stratificationWeightText(k), [&] {
    // An indicator of 0 gives x = 0.9 and weight 1, an indicator of 1 gives x = -0.1 and weight 0.
    // The weight lies in between only within 0.0001 of 0.9.
    weight = Buildings::Utilities::Math::Functions::spliceFunction(
        1.0, 0.0, 0.9 - W[slot::tan_buoHeaTra_strLay_strLay_k[k]], 0.0001);
    return 0;
  });
  const int target = slot::tan_buoHeaTra_heaSum1_heaBelStr_k[k];
  if (k == 1)
    storeW(p, target,
           W[slot::tan_buoHeaTra_QDotFlu_k[k]] * weight + W[slot::tan_tanTop_opa_b_Q_flow]);
  else
    storeW(p, target, W[slot::tan_buoHeaTra_QDotFlu_k[k]] * weight);
}
