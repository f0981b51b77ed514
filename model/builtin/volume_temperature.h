// The temperature of water volume k at its boundary pressure: the IF97 record of
// (tan.boundary[k].p, tan.vol[k].dynBal.medium.h), phase and region found by the function,
// and its T field. It serves T_sensor.T (volume 15, in the level-2 opening), the port
// temperatures of volumes 16 and 1 (the layer-15 draw-off block) and those of volumes 2 to
// 14 and 17 to 20 (the level-2 media properties). Every use computes the record afresh.
#pragma once

#include "model/builtin/equation_chain.h"

// The name and the W element of volume k's port temperature: T_sensor.T for volume 15
// (tan.heaPor[15].T is its alias), tan.heaPor[k].T for the others.
const char* portTemperatureName(int k);
int portTemperatureElement(int k);

// Under the call text "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.boundary[k].p,
// tan.vol[k].dynBal.medium.h, 0, 0)" the record; with recordSlot >= 0 its 16 fields are
// kept in ChainTemporaries from there (phase and region as doubles). Then, under the text
// of T_props_ph, W[portTemperatureElement(k)] := its T. Returns that temperature. A failing
// property function is its model error, with the call text at the bottom of the stack.
double storeVolumeTemperature(ChainPass& p, int k, int recordSlot = -1);

// The two call texts of volume k (1..20), built once.
const char* volumeRecordCallText(int k);
const char* volumeTemperatureCallText(int k);
