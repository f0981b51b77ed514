// The data handed down besides the wall layers: (A) the draw-off mixing settings, (B) the
// areas and fixed coefficients of the convection and radiation elements between the tank
// and the room or the flue gas, (C) the default density and enthalpy of the 20 boundary
// sources, (D) the start data of the 20 volumes' dynamic balances. Plain copies, scalings
// and folded constants; nothing can fail.
#pragma once

#include "model/builtin/equation_chain.h"

// IAPWS-IF97 region 1 at 101325 Pa and 293.15 K, as the model stores them for the
// boundary sources: density (kg/m3) and specific enthalpy (J/kg).
constexpr double boundaryDefaultDensity = 998.206092467947;
constexpr double boundaryDefaultEnthalpy = 84013.0581525969;

// (A) tan.draHeaTra.topMix := tan.topMix, tan.draHeaTra.mDotMix := tan.mDotMix (member
// ignored).
void runDrawOffMixing(ChainPass& pass, int member, int from, int to);

// (B) Members: the water-to-fitting, jacket-to-room convection, jacket radiation and
// gas-to-flue convection elements of segment k, then the top's elements.
constexpr int elementOfWaterFitting(int k) { return k - 1; }    // A, hFixed
constexpr int elementOfJacketAmbient(int k) { return 19 + k; }  // A, hFixed
constexpr int elementOfJacketRadiation(int k) { return 39 + k; }  // A
constexpr int elementOfGasFlue(int k) { return 59 + k; }         // A, hFixed
constexpr int elementsOfTop = 80;   // convTopAmb.A, convTopAmb.hFixed, radTopAmb.A
void runSurfaceElements(ChainPass& pass, int member, int from, int to);

// (C) Boundary source k (1..20): d, then h, each folded under its call text.
void runBoundaryDefaults(ChainPass& pass, int k, int from, int to);
const char* boundaryDensityCallText();
const char* boundaryEnthalpyCallText();

// (D) Volume k (1..20): dynBal.X_start[1] := X_start[1], then dynBal.rho_nominal folded
// under its call text.
void runBalanceStartData(ChainPass& pass, int k, int from, int to);
const char* balanceDensityCallText(int k);
