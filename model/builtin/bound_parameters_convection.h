// The tank's convective surfaces with fixed coefficients (flue wall to water, base to
// water, the top, water to jacket) and the two tank-level convection coefficients. Plain
// assignments: the areas are computed from the data records again, not copied from the
// wall elements.
#pragma once

#include "model/builtin/equation_chain.h"

// Members, in the order of the block.
constexpr int surfaceOfFlueWater(int k) { return k - 1; }   // tan.heaFluWat[k]: A, hFixed
constexpr int coefficientFlueToWater = 20;                   // tan.h_WF_cons
constexpr int coefficientGasToFlue = 21;                     // tan.h_cv_F
constexpr int surfaceOfBaseWater = 22;                       // tan.heaBasWat: A, hFixed
constexpr int surfaceOfTopWater = 23;                        // tan.convConBou3: A, hFixed
constexpr int surfaceOfWaterJacket(int k) { return 23 + k; } // tan.heaWatJac[k]: A, hFixed
constexpr int convectiveSurfaceMembers = 44;

// Assignments from..to of member (its area, then its coefficient; one for a coefficient).
void runConvectiveSurfaces(ChainPass& pass, int member, int from, int to);
