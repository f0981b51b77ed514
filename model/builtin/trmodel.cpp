// The built-in model's descriptor: its variable table (generated from
// model/data/variables.tsv), its equation chain, its sizes, the sources of the
// iteration-variable snapshot, the homotopy unknowns, its discrete variable and its
// Jacobian column groups (generated from model/data/jacobian_pattern.tsv).
#include <array>

#include "builtin_column_groups.h"
#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/draw_off_tables.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/table_checks.h"
#include "model/interface/model_descriptor.h"

namespace {

constexpr int builtinRelations = 106;           // relations with hysteresis
constexpr int builtinAnticipatedPairs = 105;    // crossing pairs of event anticipation
constexpr int builtinNonlinearSystems = 63;
constexpr int builtinSnapshotSlots = 145;
constexpr int builtinHomotopyUnknowns = 21;

constexpr SnapshotSource w(int element) { return {snapshotOfW, element}; }
// The derivative of volume k's specific enthalpy (F).
constexpr SnapshotSource volumeDerivative(int k) {
  return {snapshotOfF, slot::tan_vol_k_dynBal_medium_der_h[k]};
}

// The iteration variables in the order of their LastSolution slots.
constexpr std::array<SnapshotSource, builtinSnapshotSlots> snapshotSources = [] {
  std::array<SnapshotSource, builtinSnapshotSlots> s{};
  int n = 0;
  auto jacket = [&](int k) {   // a jacket's inner layer surface, then its outer surface
    s[n++] = w(slot::tan_tanJac_k_opa_lay_1_port_b_T[k]);
    s[n++] = w(slot::tan_tanJac_k_opa_b_T[k]);
  };
  s[n++] = w(slot::tan_heaFluWat_k_dT[15]);
  s[n++] = w(slot::tan_heaWatJac_k_dT[15]);
  s[n++] = w(slot::tan_heaFluWat_k_dT[1]);
  s[n++] = w(slot::tan_tanTop_opa_b_T);
  for (int k = 2; k <= 14; ++k) s[n++] = w(slot::tan_heaFluWat_k_dT[k]);
  for (int k = 16; k <= 20; ++k) s[n++] = w(slot::tan_heaFluWat_k_dT[k]);
  s[n++] = w(slot::tan_heaBasWat_dT);
  s[n++] = volumeDerivative(15);
  jacket(15);
  s[n++] = w(slot::tan_heaWatJac_k_dT[20]);
  s[n++] = volumeDerivative(20);
  for (int k = 16; k <= 19; ++k) {
    s[n++] = w(slot::tan_heaWatJac_k_dT[k]);
    s[n++] = volumeDerivative(k);
  }
  jacket(19);
  s[n++] = w(slot::burn_heaGasBas_dT);
  for (int k = 20; k >= 2; --k) s[n++] = w(slot::tan_T_F_k[k]);
  s[n++] = w(slot::tan_heaGasFlu_k_dT[20]);
  for (int k = 18; k >= 1; --k) s[n++] = w(slot::tan_heaGasFlu_k_dT[k]);
  s[n++] = w(slot::tan_T_F_k[1]);
  s[n++] = w(slot::tan_heaGasFlu_k_dT[19]);
  for (int k = 18; k >= 16; --k) jacket(k);
  s[n++] = w(slot::tan_convConBou3_dT);
  for (int k = 1; k <= 14; ++k) {
    s[n++] = w(slot::tan_heaWatJac_k_dT[k]);
    s[n++] = volumeDerivative(k);
  }
  for (int k = 14; k >= 1; --k) jacket(k);
  s[n++] = w(slot::tan_tanTop_opa_lay_1_port_b_T);
  jacket(20);
  if (n != builtinSnapshotSlots) throw "the snapshot table does not fill its slots";
  return s;
}();

// The unknowns of the 21 homotopy systems in system order: the top's heat-loss temperature
// difference, then the jacket sections' in the order of their systems.
constexpr int homotopyJacketOrder[builtinHomotopyUnknowns - 1] = {
    15, 19, 18, 17, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 20};
constexpr std::array<int, builtinHomotopyUnknowns> homotopyUnknowns = [] {
  std::array<int, builtinHomotopyUnknowns> u{};
  u[0] = slot::tan_convTopAmb_dT;
  for (int i = 1; i < builtinHomotopyUnknowns; ++i)
    u[i] = slot::tan_convJacAmb_k_dT[homotopyJacketOrder[i - 1]];
  return u;
}();

const DiscreteVariable discretes[] = {{"onOffController.y", slot::onOffController_y}};

constexpr const char* tableFiles[] = {drawOffFileName, nullptr};

const ModelDescriptor builtinModel = {
    .variables = {builtin::variableEntries, builtin::variableRows},
    .chain = runBuiltinChain,
    .crossingFunctions = 2 * builtinRelations,
    .relations = builtinRelations,
    .anticipatedPairs = builtinAnticipatedPairs,
    .nonlinearSystems = builtinNonlinearSystems,
    .snapshots = snapshotSources.data(),
    .snapshotSlots = builtinSnapshotSlots,
    .discretes = discretes,
    .discreteCount = 1,
    .homotopyUnknowns = homotopyUnknowns.data(),
    .homotopyUnknownCount = builtinHomotopyUnknowns,
    .chainTemporaries = chainTemporarySlots,
    .resetState = resetChainStatics,
    .selfCheck = builtinSelfCheck,
    .columnGroups = builtin::columnGroups,
    .columnGroupsLength = builtin::columnGroupsLength,
    .tableFiles = tableFiles,
};

}  // namespace

const ModelDescriptor& thisModel() { return builtinModel; }
