// A water layer's IF97 property record kept in ChainTemporaries: its 16 fields in the
// record's field order (R, T, cp, cv, dpT, h, p, pd, phase, pt, region, rho, s, vp, vt, x),
// the Integer fields phase and region held as doubles.
#pragma once

#include "model/functions/records.h"

// The record's fields into ChainTemporaries[first .. first + 15].
void keepLayerRecord(int first, const IF97BaseTwoPhase& aux);

// The record rebuilt from ChainTemporaries[first ..]; phase and region are truncated toward
// zero through the checked conversion (a NaN or out-of-range value is the conversion's
// model error naming phaseName or regionName).
IF97BaseTwoPhase rebuildLayerRecord(int first, const char* phaseName, const char* regionName);

struct NameResolver;

// The medium variables of water volume k: h (its X element), p, d, u, m and V (W elements).
struct LayerMedium {
  int h, p, d, u, m, V;
};
LayerMedium layerMedium(int k, NameResolver& names);

// The call that gives layer k's record, kept: "Modelica.Media.Water.IF97_Utilities.
// waterBaseProp_ph(tan.vol[k].dynBal.medium.p, tan.vol[k].dynBal.medium.h,
// tan.vol[k].dynBal.medium.state.phase, 0)".
const char* layerRecordCallText(int k);
