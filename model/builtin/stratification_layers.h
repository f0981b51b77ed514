// The level-2 media properties (link 63): the port temperatures of volumes 2 to 14 and 17
// to 20 at their boundary pressures, then the 19 stratification indicators
// tan.buoHeaTra.strLay.strLay[k] of the buoyancy model.
#pragma once

#include "model/builtin/equation_chain.h"

// For k = 19 down to 1, with T(j) the port temperature of volume j (T_sensor.T for 15):
// a := spliceFunction(1, 0, T(k) - T(k+1) - 0.0002, 0.0001); for k <= 18 also
// b := spliceFunction(1, 0, strLay[k+1] - 0.1, 0.0001) (for k = 19 b is 0: strLay[20] is
// the constant 0); strLay[k] := s > 1 ? 1 : s with s = a + b. Each call under its text.
void storeStratificationIndicators(ChainPass& p);

// The call texts of indicator k: its temperature step (k = 1..19) and its cascade from
// indicator k + 1 (k = 1..18). Built once.
const char* stratificationStepText(int k);
const char* stratificationCascadeText(int k);

// Link 63's statement run: the 17 volume temperatures in the order 2..14, 17..20, then
// the indicators.
int runVolumeTemperaturesAndLayers(ChainPass& p);
