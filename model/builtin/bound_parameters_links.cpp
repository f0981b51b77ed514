// The placement tables of links 21 to 27 and of the head of link 28.
#include "model/builtin/bound_parameters_links.h"

#include <iterator>

#include "model/builtin/bound_parameters_convection.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/bound_parameters_handdown.h"
#include "model/builtin/bound_parameters_layers.h"
#include "model/builtin/bound_parameters_surface_data.h"
#include "model/builtin/bound_parameters_volumes.h"
#include "model/builtin/flame_terms.h"
#include "model/builtin/medium_states.h"
#include "model/builtin/mixing_weights.h"

namespace {

// Within an element: its last layer resistance of a one-layer element (step 6), its
// opa.T_a_start of a two-layer element, and its opa.UA of a two-layer element.
constexpr int flueWallLayerResistance = 7;
constexpr int jacketConstructionStartA = 13;
constexpr int jacketConductance = 11;

// The parameter hand-down, then the flue-wall elements 1 to 3 and the fourth up to its
// layer resistance.
constexpr FamilyRun link21[] = {
    {runParameterHandDown, 0, 0},
    {runElementStep, elementOfFlueWall(1), elementOfFlueWall(4), 1, flueWallLayerResistance},
};

// The rest of the fourth flue-wall element and the others; the flue-to-water surfaces;
// the first jacket element up to its construction's start temperature at port a.
constexpr FamilyRun link22[] = {
    {runElementStep, elementOfFlueWall(4), elementOfFlueWall(20), flueWallLayerResistance + 1},
    {runConvectiveSurfaces, surfaceOfFlueWater(1), surfaceOfFlueWater(20)},
    {runElementStep, elementOfJacket(1), elementOfJacket(1), 1, jacketConstructionStartA},
};

// Jacket elements 1 (its last assignment) to 19 (up to its conductance).
constexpr FamilyRun link23[] = {
    {runElementStep, elementOfJacket(1), elementOfJacket(19), jacketConstructionStartA + 1,
     jacketConductance},
};

// The last jacket elements, the volumes, the top and the base, the convection
// coefficients and surfaces, the recirculation flows and the inlet temperature.
constexpr FamilyRun link24[] = {
    {runElementStep, elementOfJacket(19), elementOfJacket(20), jacketConductance + 1},
    {runVolumeStep, 1, 20},
    {runElementStep, elementOfTop, elementOfBase},
    {runConvectiveSurfaces, coefficientFlueToWater, coefficientFlueToWater},
    {runSecondaryRecirculation, 1, 20},
    {runConvectiveSurfaces, coefficientGasToFlue, surfaceOfWaterJacket(20)},
    {runDrawOffInletTemperature, 0, 0},
};

// Groups A to C of the surface data, then the first 13 flue-wall layers.
constexpr FamilyRun link25[] = {
    {runDrawOffMixing, 0, 0},
    {runSurfaceElements, elementOfWaterFitting(1), elementsOfTop},
    {runBoundaryDefaults, 1, 20},
    {runLayerStep, layerOfFlueWall(1), layerOfFlueWall(13)},
};

// The other flue-wall layers and the jacket layers; the balances' start data of volumes
// 1 to 7 and the start mass fraction of volume 8.
constexpr FamilyRun link26[] = {
    {runLayerStep, layerOfFlueWall(14), layerOfJacket(20, 2)},
    {runBalanceStartData, 1, 8, 1, 1},
};

// Link 27, in twelve rows: (1) the nominal density of volume 8 and the balances of
// volumes 9 to 20; (2) the top and base layers; (3) the pressure of volume 15, the
// convection input of segment 15, the flame temperature, segment 20's input and weight;
// (4) the draw-off default heat capacity; (5) segments 1 to 14; (6) the inflow states of
// sources 14 down to 1; (7) segments 16 to 19; (8) sources 19 down to 16, then 20; (9) the
// burner's flame-minus-ambient, radiation factor and floor radiation; (10) segment 15's
// weight and the rest of source 15's inflow state; (11) the tank's default heat capacity;
// (12) the media of sources 1 to 13.
constexpr FamilyRun link27[] = {
    {runBalanceStartData, 8, 20, 2},
    {runLayerStep, layerOfTop(1), layerOfBase},
    {runInflowState, 15, 15, inflowPressure, inflowPressure},
    {runFlueInputAndWeight, 15, 15, pairInput, pairInput},
    {runBurnerTerm, flameTemperature, flameTemperature},
    {runFlueInputAndWeight, 20, 20},
    {runDefaultState, defaultStateDrawOff, defaultStateDrawOff},
    {runFlueInputAndWeight, 1, 14},
    {runInflowState, 14, 1},
    {runFlueInputAndWeight, 16, 19},
    {runInflowState, 19, 16},
    {runInflowState, 20, 20},
    {runBurnerTerm, flameMinusAmbient, floorRadiation},
    {runFlueInputAndWeight, 15, 15, pairWeight, pairWeight},
    {runInflowState, 15, 15, inflowRecordStep},
    {runDefaultState, defaultStateTank, defaultStateTank},
    {runBoundaryMedium, 1, 13},
};

// Link 28, block A (the tail of the bound-parameter block): the media of sources 14 to 20,
// then the saturation data of the 20 volumes.
constexpr FamilyRun link28Head[] = {
    {runBoundaryMedium, 14, 20},
    {runVolumeSaturation, 1, 20},
};

constexpr FamilyPlacement placements[] = {placementOf(link21), placementOf(link22),
                                    placementOf(link23), placementOf(link24),
                                    placementOf(link25), placementOf(link26),
                                    placementOf(link27)};

}  // namespace

const FamilyRun* boundParameterPlacement(int link, int* count) {
  return placementRows(placements, static_cast<int>(std::size(placements)), boundParameterFirstLink, link,
                       count);
}

int runBoundParameterStatements(ChainPass& pass) {
  int count = 0;
  const FamilyRun* rows = boundParameterPlacement(pass.link, &count);
  runFamilies(pass, rows, count);
  return statementsDone;
}

int runBoundParameterTail(ChainPass& pass) {
  runFamilies(pass, link28Head, static_cast<int>(std::size(link28Head)));
  return statementsDone;
}

int checkBoundParameterTables() {
  if (checkWallElementNames() != 0 || checkWallLayerNames() != 0) return 1;
  // The call texts, built now into their stable storage.
  boundaryDensityCallText();
  boundaryEnthalpyCallText();
  for (int k = 1; k <= 20; ++k) {
    volumeEnthalpyCallText(k);
    volumeDensityCallText(k);
    balanceDensityCallText(k);
    mixingWeightCallText(k);
  }
  buildMediumCallTexts();
  return 0;
}
