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
