// The weights of the draw-off mixing zone: segment k's weight tan.draHeaTra.mixZon[k] is
// 1 for a segment of the zone (k at least tan.draHeaTra.topMix), 0 below it, with a
// smooth transition of width 0.0001 given by spliceFunction.
#pragma once

#include "model/builtin/equation_chain.h"

// The transition width in tan.draHeaTra.topMix.
constexpr double mixingTransitionWidth = 0.0001;

// Instance k (1..20), one statement: under the call text
// "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, K.0001-tan.draHeaTra.topMix,
// 0.0001)", x := c_k - tan.draHeaTra.topMix (c_k the double nearest to the decimal
// "K.0001"), tan.draHeaTra.mixZon[k] := spliceFunction(1, 0, x, 0.0001).
void runMixingWeight(ChainPass& pass, int k, int from, int to);

// The call text of instance k.
const char* mixingWeightCallText(int k);
