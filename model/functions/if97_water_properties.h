// The water property functions of the IAPWS-IF97 library
// (Modelica.Media.Water.IF97_Utilities): the property record of a state given by
// (p, h) or (p, T), the time derivatives of temperature and density of a state moving
// in (p, h), and the thin functions built on them. Units: Pa, K, J/kg, kg/m3.
#pragma once

#include "model/functions/records.h"

namespace Modelica::Media::Water::IF97_Utilities {

// The record at (p, h); phase 0 to be determined, 1 one phase, 2 two phases; region 0
// determined from (p, h, phase), else taken as the region.
IF97BaseTwoPhase* waterBaseProp_ph(IF97BaseTwoPhase* aux, double p, double h, int phase,
                                   int region);
// The record at (p, T); region 0 determined from (p, T), else taken as the region.
IF97BaseTwoPhase* waterBaseProp_pT(IF97BaseTwoPhase* aux, double p, double T, int region);

// dT/dt and drho/dt of a state with record aux moving at dp/dt = p_der, dh/dt = h_der
// (p and h are not used).
double T_ph_der(double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der);
double rho_ph_der(double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der);

double h_pT(double p, double T, int region);
double h_props_pT(double p, double T, IF97BaseTwoPhase aux);
double rho_pT(double p, double T, int region);
double rho_props_pT(double p, double T, IF97BaseTwoPhase aux);

// Saturated liquid and vapour enthalpy at p, density at T.
double hl_p(double p);
double hv_p(double p);
double rhol_T(double T);
double rhov_T(double T);

}  // namespace Modelica::Media::Water::IF97_Utilities
