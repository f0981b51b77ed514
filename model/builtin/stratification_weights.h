// StratificationWeightBlock: the water-side heat flow of flue wall k weighted by a smooth
// switch of the layer's stratification indicator around 0.9 (1 below, 0 above), stored in
// tan.buoHeaTra.heaSum1.heaBelStr[k], k = 1..19; for k = 1 the top's outer-surface flow is
// added.
#pragma once

#include "model/builtin/equation_chain.h"

struct StratificationWeightRow {
  int k;
  int link;
  int entry;   // ChainTemporaries entry of the weight
};
constexpr int stratificationWeightCount = 19;
extern const StratificationWeightRow stratificationWeightTable[stratificationWeightCount];

// w := spliceFunction(1, 0, 0.9 - strLay[k], 0.0001) under the call's text, kept in the
// row's entry; heaBelStr[k] := QDotFlu[k] * w (+ tan.tanTop.opa_b.Q_flow for k = 1).
void runStratificationWeightBlock(ChainPass& p, const StratificationWeightRow& row);

// The call text of layer k (built once).
const char* stratificationWeightText(int k);
