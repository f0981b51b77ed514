// The explicit IAPWS-IF97 equations of the water-property library
// (Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic): the fundamental equations of
// regions 1, 2, 3 and 5, the saturation line, and the backward equations T(p,h) of
// regions 1 and 2 and T(p,h), v(p,h) of region 3. Units: Pa, K, J/kg, kg/m3.
#pragma once

#include "model/functions/records.h"

namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic {

// Fundamental equations; the record is written through the first argument, which is
// returned.
GibbsDerivativeRecord* g1(GibbsDerivativeRecord* g, double p, double T);
GibbsDerivativeRecord* g2(GibbsDerivativeRecord* g, double p, double T);
GibbsDerivativeRecord* g5(GibbsDerivativeRecord* g, double p, double T);
HelmholtzDerivativeRecord* f3(HelmholtzDerivativeRecord* f, double d, double T);

// Saturation line (region 4).
double psat(double T);
double dptofT(double T);
double tsat(double p);

// Backward equations.
double tph1(double p, double h);
double tph2(double p, double h);
double T3a_ph(double p, double h);
double T3b_ph(double p, double h);
double v3a_ph(double p, double h);
double v3b_ph(double p, double h);
double h3ab_p(double p);

}  // namespace Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic
