// The built-in model's 246 links: where the blocks open, and the statement runs between
// the openings. Only links 1, 21, 28, 35, 36, 58 and 246 open blocks; every other link is
// one statement run in the block still open, or none (link 131 holds no statement).
//
// The links: the structural constants (1 to 21), the bound-parameter block (21 to 28),
// link 28's start states and storeAcceptedValues, the repetition of the bound-parameter
// block (28 to 34), the boundary media, state start values, draw-off tables and controller
// start value (35, 36), the initial surface heat-loss systems (37 to 57), the section switch
// (58), and in the derivatives section the layer-15 draw-off (61), the volume temperatures
// and stratification indicators (63), the films, layer interfaces, outer surfaces, wall
// derivatives, stratification weights and convection elements, the layer blocks and the
// volume energy-balance systems, the controller, burner and flue (128 to 133), and link
// 246: the last wall derivatives, the all-variables section, storeAcceptedValues in its
// always block and the release of the work memory.
#include <array>
#include <cstddef>

#include "model/builtin/all_variables.h"
#include "model/builtin/bound_parameters_links.h"
#include "model/builtin/burner_controller.h"
#include "model/builtin/burner_exchange.h"
#include "model/builtin/draw_off.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/flue_chain.h"
#include "model/builtin/initial_equations.h"
#include "model/builtin/initial_surface_losses.h"
#include "model/builtin/initialization_hand_over.h"
#include "model/builtin/layer_blocks.h"
#include "model/builtin/section_switch.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/stratification_layers.h"
#include "model/builtin/structural_constants.h"
#include "model/builtin/volume_systems.h"
#include "model/builtin/wall_algebra_links.h"
#include "model/interface/model_state.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"

namespace {

constexpr ChainSegment statements(StatementRun run = nullptr) { return {noOpening, run}; }
constexpr ChainSegment opens(int kind) { return {kind, nullptr}; }

// Link 246, always block: the acceptance of the pass's values, then the work memory back
// to its base and the trace cleared.
int acceptAtChainEnd(ChainPass& p) {
  storeAcceptedNow(p.call, 1);
  resetModelCall();
  return statementsDone;
}

constexpr ChainSegment plainLink[] = {statements()};

// Link 1: the always opening (no statement), then the initialization block of the
// structural constants and the first of them.
constexpr ChainSegment link1[] = {opens(blockAlways), opens(blockInitialization),
                                  statements(storeStructuralConstants)};

// Links 2 to 20: further structural constants in the block that link 1 opened.
constexpr ChainSegment structuralLink[] = {statements(storeStructuralConstants)};

// Link 21: the last structural constants, then the bound-parameter block.
constexpr ChainSegment link21[] = {statements(storeStructuralConstants),
                                   opens(blockBoundParameters),
                                   statements(runBoundParameterStatements)};

// Links 22 to 27: the bound-parameter block.
constexpr ChainSegment boundParameterLink[] = {statements(runBoundParameterStatements)};


// Link 28: the tail of the bound-parameter block; blocks B to H. Block F holds nothing.
constexpr ChainSegment link28[] = {
    statements(runBoundParameterTail),                                // A: bound parameters
    opens(blockInitialization),                                       // B
    opens(blockInitialEquations),   statements(storeStartStates),     // C: start states
    opens(blockInitialization),                                       // D
    opens(blockAlways),             statements(acceptAtLink28),       // E
    opens(blockInitialization),                                       // F
    opens(blockInitialization),                                       // G
    opens(blockInitialEquations),   statements(runInitialRepetition), // H: the repetition
};

// Links 29 to 34: the repetition in the block that link 28 opened last.
constexpr ChainSegment repetitionLink[] = {statements(runInitialRepetition)};

// Links 37 to 57: one initial surface heat-loss system each.
constexpr ChainSegment surfaceLossLink[] = {statements(solveInitialSurfaceLoss)};

// Link 58: the section switch and the outputs section; the level-2 block that links 59 to
// 245 continue.
constexpr ChainSegment link58[] = {
    opens(blockInitialEquations), statements(restoreControllerOutput),
    opens(blockInitialization),   statements(endInitialization),
    opens(blockLevel1),           statements(checkBoundaries),
    opens(blockLevel2),           statements(openDerivativesSection)};

// Link 61: the layer-15 draw-off block; link 63: the volume temperatures at the boundary
// pressures and the stratification indicators.
constexpr ChainSegment link61[] = {statements(runLayer15DrawOff)};
constexpr ChainSegment link63[] = {statements(runVolumeTemperaturesAndLayers)};

// Links 59 to 245 of the walls and surfaces: films, layer interfaces, outer surfaces, wall
// derivatives, stratification weights and convection elements.
constexpr ChainSegment wallAlgebraLink[] = {statements(runWallAlgebraLink)};

// Link 128: jacket 19's derivatives, the on-off controller and the burner's gas flow;
// link 129: the burner's heat-exchange system; link 130: the flue inlet temperature; link
// 131 holds nothing; link 132: linear system 1 of the flue; link 133: the flue walls' ports,
// means and heat flows.
constexpr ChainSegment link128[] = {statements(runBurnerControllerLink)};
constexpr ChainSegment link129[] = {statements(runBurnerSystemLink)};
constexpr ChainSegment link130[] = {statements(runBurnerGainLink)};
constexpr ChainSegment link132[] = {statements(runFlueSystemLink)};
constexpr ChainSegment link133[] = {statements(runFlueAveragingLink)};

// Links 102 to 198: a layer block; links 103 to 199: the volume system after it.
int runLayerBlockLink(ChainPass& p) { return runLayerBlock(p, layerBlockOfLink(p.link)); }
int runVolumeSystemLink(ChainPass& p) { return solveVolumeSystem(p, volumeSystemOfLink(p.link)); }
constexpr ChainSegment layerBlockLink[] = {statements(runLayerBlockLink)};
constexpr ChainSegment volumeSystemLink[] = {statements(runVolumeSystemLink)};

// Link 246: the last wall derivatives (level 2), the all-variables section, the end of the
// chain.
constexpr ChainSegment link246[] = {statements(runWallAlgebraLink), opens(blockLevel3),
                                    statements(runAllVariablesSection), opens(blockAlways),
                                    statements(acceptAtChainEnd)};

// The links that differ from a plain link.
struct LinkBody {
  int link;
  ChainLink body;
};
template <std::size_t N>
constexpr ChainLink bodyOf(const ChainSegment (&s)[N]) {
  return {s, static_cast<int>(N)};
}
const LinkBody linkBodies[] = {
    {1, bodyOf(link1)},
    {21, bodyOf(link21)},
    {28, bodyOf(link28)},
    {35, link35Body()},
    {36, link36Body()},
    {58, bodyOf(link58)},
    {61, bodyOf(link61)},
    {63, bodyOf(link63)},
    {burnerControllerLink, bodyOf(link128)},
    {burnerSystemLink, bodyOf(link129)},
    {burnerGainLink, bodyOf(link130)},
    {flueSystemLink, bodyOf(link132)},
    {flueAveragingLink, bodyOf(link133)},
    {246, bodyOf(link246)},
};

std::array<ChainLink, chainLinkCount> buildLinks() {
  std::array<ChainLink, chainLinkCount> links;
  links.fill(bodyOf(plainLink));
  for (int link = structuralFirstLink + 1; link < structuralLastLink; ++link)
    links[link - 1] = bodyOf(structuralLink);
  for (int link = boundParameterFirstLink + 1; link <= boundParameterLastLink; ++link)
    links[link - 1] = bodyOf(boundParameterLink);
  for (int link = initialRepetitionFirstLink + 1; link <= initialRepetitionLastLink; ++link)
    links[link - 1] = bodyOf(repetitionLink);
  for (const SurfaceLossMember& m : surfaceLossTable) links[m.link - 1] = bodyOf(surfaceLossLink);
  for (int link = 1; link <= chainLinkCount; ++link)
    if (isWallAlgebraLink(link)) links[link - 1] = bodyOf(wallAlgebraLink);
  for (const LayerBlockRow& r : layerBlockTable) links[r.link - 1] = bodyOf(layerBlockLink);
  for (const VolumeSystemRow& r : volumeSystemTable) links[r.link - 1] = bodyOf(volumeSystemLink);
  for (const LinkBody& b : linkBodies) links[b.link - 1] = b.body;
  return links;
}

}  // namespace

const ChainLink* builtinChainLinks() {
  static const std::array<ChainLink, chainLinkCount> links = buildLinks();
  return links.data();
}

void runBuiltinChain(ModelCall& c) { runChainPass(c, builtinChainLinks(), chainLinkCount); }
