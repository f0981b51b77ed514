// Link 28's start states and acceptance, and the placement tables of the repetition of
// the bound-parameter block in links 28 to 34.
#include "model/builtin/initial_equations.h"

#include <iterator>

#include "model/builtin/bound_parameters_convection.h"
#include "model/builtin/bound_parameters_elements.h"
#include "model/builtin/bound_parameters_handdown.h"
#include "model/builtin/bound_parameters_layers.h"
#include "model/builtin/bound_parameters_surface_data.h"
#include "model/builtin/bound_parameters_volumes.h"
#include "model/builtin/flame_terms.h"
#include "model/builtin/initial_equations_members.h"
#include "model/builtin/medium_states.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"

AcceptedValuesStore acceptedValuesAtLink28 = storeAcceptedValues;

int storeStartStates(ChainPass& p) {
  const InitialMembers& m = initialMembers();
  for (const VolumeStartMember& v : m.volumes) storeVolumeStart(p, v);
  for (const StateStartMember& s : m.states) storeStateStart(p, s, stateStartAtLink28);
  return statementsDone;
}

int acceptAtLink28(ChainPass& p) {
  storeAcceptedNow(p.call, 0, acceptedValuesAtLink28);
  return statementsDone;
}

namespace {

// Within an element (the numbering of the element step): a one-layer element's layer
// resistance, the end of its step 6; a two-layer element's area.
constexpr int flueWallLayerResistance = 7;
constexpr int jacketArea = 1;
// Within a volume: its start density, the assignment before its nominal density.
constexpr int volumeStartDensity = 6;

// Block H of link 28: the hand-down, the flue-wall elements 1 to 9 and the tenth up to its
// layer resistance.
constexpr FamilyRun link28[] = {
    {runParameterHandDown, 0, 0},
    {runElementStep, elementOfFlueWall(1), elementOfFlueWall(10), 1, flueWallLayerResistance},
};

// The rest of the tenth flue-wall element and the others; the flue-to-water surfaces; the
// jacket elements 1 to 6 and the seventh's area.
constexpr FamilyRun link29[] = {
    {runElementStep, elementOfFlueWall(10), elementOfFlueWall(20), flueWallLayerResistance + 1},
    {runConvectiveSurfaces, surfaceOfFlueWater(1), surfaceOfFlueWater(20)},
    {runElementStep, elementOfJacket(1), elementOfJacket(7), 1, jacketArea},
};

// The other jacket elements; the volumes 1 to 7 and the eighth up to its start density.
constexpr FamilyRun link30[] = {
    {runElementStep, elementOfJacket(7), elementOfJacket(20), jacketArea + 1},
    {runVolumeStepInitial, 1, 8, 1, volumeStartDensity},
};

// The eighth volume's nominal density and the volumes 9 to 20; the top and the base; the
// convection coefficients and surfaces, the recirculation flows and the inlet temperature;
// the draw-off mixing settings, the water-to-fitting elements and the jacket-to-room
// convection of segments 1 to 15.
constexpr FamilyRun link31[] = {
    {runVolumeStepInitial, 8, 20, volumeStartDensity + 1},
    {runElementStep, elementOfTop, elementOfBase},
    {runConvectiveSurfaces, coefficientFlueToWater, coefficientFlueToWater},
    {runSecondaryRecirculation, 1, 20},
    {runConvectiveSurfaces, coefficientGasToFlue, surfaceOfWaterJacket(20)},
    {runDrawOffInletTemperature, 0, 0},
    {runDrawOffMixing, 0, 0},
    {runSurfaceElements, elementOfWaterFitting(1), elementOfJacketAmbient(15)},
};

// The other surface elements; the boundary defaults; the flue-wall layers 1 to 15 with
// their profiles and the sixteenth's conductance and U-value.
constexpr FamilyRun link32[] = {
    {runSurfaceElements, elementOfJacketAmbient(16), elementsOfTop},
    {runBoundaryDefaults, 1, 20},
    {runInitialLayerStep, layerOfFlueWall(1), layerOfFlueWall(16), 1, layerUValue},
};

// The rest of the sixteenth flue-wall layer, the other flue-wall layers, the jacket layers
// up to the first layer of segment 12.
constexpr FamilyRun link33[] = {
    {runInitialLayerStep, layerOfFlueWall(16), layerOfJacket(12, 1), layerUValue + 1},
};

// The other jacket layers; the balances' start data; the top and base layers; then, as
// in link 27, the pressure of volume 15, the convection input of segment 15, the flame
// temperature, segment 20's input and weight, the draw-off default heat capacity (here
// evaluated afresh on every pass, not copied from the record cached on the start call),
// and the inputs and weights of segments 1 to 12.
constexpr FamilyRun link34[] = {
    {runInitialLayerStep, layerOfJacket(12, 2), layerOfJacket(20, 2)},
    {runBalanceStartData, 1, 20},
    {runInitialLayerStep, layerOfTop(1), layerOfBase},
    {runInflowState, 15, 15, inflowPressure, inflowPressure},
    {runFlueInputAndWeight, 15, 15, pairInput, pairInput},
    {runBurnerTerm, flameTemperature, flameTemperature},
    {runFlueInputAndWeight, 20, 20},
    {runDefaultStateDirect, defaultStateDrawOff, defaultStateDrawOff},
    {runFlueInputAndWeight, 1, 12},
};

constexpr FamilyPlacement placements[] = {placementOf(link28), placementOf(link29),
                                    placementOf(link30), placementOf(link31),
                                    placementOf(link32), placementOf(link33),
                                    placementOf(link34)};

}  // namespace

const FamilyRun* initialRepetitionPlacement(int link, int* count) {
  return placementRows(placements, static_cast<int>(std::size(placements)), initialRepetitionFirstLink, link,
                       count);
}

int runInitialRepetition(ChainPass& pass) {
  int count = 0;
  const FamilyRun* rows = initialRepetitionPlacement(pass.link, &count);
  runFamilies(pass, rows, count);
  return statementsDone;
}

int checkInitialEquationTables() { return checkInitialMembers(); }
