// Region determination of the IAPWS-IF97 water-property library
// (Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions): the region of a (p, T) or
// (p, h) state, the region boundaries and enthalpy limits as explicit functions of
// pressure, the saturated states on the boiling and dew curves, the near-critical
// approximations of the saturated enthalpies and densities, and the explicit densities
// of regions 1 and 2. Units: Pa, K, J/kg, kg/m3.
#pragma once

#include "model/functions/records.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions {

// Region 1, 2, 3 or 5 of (p, T); a nonzero mode is returned as the region.
int region_pT(double p, double T, int mode);
// Region 1 to 5 of (p, h), -1 outside the formulation, -2 above region 5; phase 2
// gives 4, phase 1 skips the saturation test; a nonzero mode is returned as the region.
int region_ph(double p, double h, int phase, int mode);

// The region 2/3 boundary (IAPWS-IF97, B23 equation).
double boundary23ofT(double t);
double boundary23ofp(double p);

// Enthalpy limits of regions 1 (273.15 and 623.15 K), 2 (the 2/3 boundary and
// 1073.15 K) and 5 (1073.15 and 2273.15 K).
double hlowerofp1(double p);
double hupperofp1(double p);
double hlowerofp2(double p);
double hupperofp2(double p);
double hlowerofp5(double p);
double hupperofp5(double p);

// Saturated liquid and vapour at p (evaluated at 22063999.9999999 Pa at most).
BoundaryCurveProperties* boilingcurve_p(BoundaryCurveProperties* bpro, double p);
BoundaryCurveProperties* dewcurve_p(BoundaryCurveProperties* bpro, double p);
double hvl_p(double p, BoundaryCurveProperties bpro);
double hl_p(double p);
double hv_p(double p);

// Approximations of the saturated enthalpies and densities near the critical point.
double hl_p_R4b(double p);
double hv_p_R4b(double p);
double rhol_p_R4b(double p);
double rhov_p_R4b(double p);

// Densities of regions 1 and 2 at (p, T), without range checks.
double d1n(double p, double T);
double d2n(double p, double T);

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions
