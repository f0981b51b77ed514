// The surface heat-balance systems of the derivative level: the member table, the bindings
// made once, the residual and the Jacobian.
#include "model/builtin/surface_systems.h"

#include <string>
#include <vector>

#include "builtin_variables.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/interface/model_descriptor.h"

// Finds the outer-surface temperature of the tank top and of each jacket section at which
// conduction, convection and radiation balance. The table rows are turned once into bindings,
// which hold the resolved variable indices, and into member rows for the nonlinear solver. The
// solver calls the residual with a trial temperature in W; the residual stores the flows and the
// convection branch, and the Jacobian reads these back. The Jacobian therefore has to follow a
// residual at the same temperature. Rows stay in rising system and link order, which the start-up
// check enforces.
const SurfaceSystemRow surfaceSystemTable[surfaceSystemCount] = {
    {22, 64, 0, 3, 2338},      {24, 105, 15, 25, 2399},   {30, 127, 19, 37, 2509},
    {32, 136, 18, 80, 2658},   {33, 139, 17, 82, 2660},   {34, 142, 16, 84, 2662},
    {49, 201, 14, 115, 2973},  {50, 204, 13, 117, 2975},  {51, 207, 12, 119, 2977},
    {52, 210, 11, 121, 2979},  {53, 213, 10, 123, 2981},  {54, 216, 9, 125, 2983},
    {55, 219, 8, 127, 2985},   {56, 222, 7, 129, 2987},   {57, 225, 6, 131, 2989},
    {58, 228, 5, 133, 2991},   {59, 231, 4, 135, 2993},   {60, 234, 3, 137, 2995},
    {61, 237, 2, 139, 2997},   {62, 240, 1, 141, 2999},   {63, 245, 20, 144, 3002},
};

namespace {

// The resolver is kept with the results so that the start-up check can later report a name that
// was not found.
struct SurfaceRecords {
  SurfaceSystemBinding bindings[surfaceSystemCount];
  NonlinearMember members[surfaceSystemCount];
  NameResolver names;
};

// Resolves one row's variables by name. The top has names of its own, while the jacket sections
// share patterns in which {k} is replaced: k = 15 gives tan.tanJac[15].opa_b.T.
SurfaceSystemBinding bind(const SurfaceSystemRow& row, NameResolver& names) {
  const int k = row.k;
  const bool top = k == 0;
  auto named = [k, top](const char* topName, const char* jacketPattern) {
    return std::string(top ? topName : memberText(jacketPattern, k));
  };
  SurfaceSystemBinding b{};
  b.row = row;
  const std::string temperature = named("tan.tanTop.opa_b.T", "tan.tanJac[{k}].opa_b.T");
  const std::string difference = named("tan.convTopAmb.dT", "tan.convJacAmb[{k}].dT");
  // The std::string objects end with this function, while the binding goes on holding plain
  // pointers, so the texts must come from keepCallText.
  b.name = keepCallText(temperature);
  b.texts = {b.name, keepCallText(difference), keepCallText(" -" + difference)};
  b.law = top ? topConvection : jacketConvection;
  b.temperature = names.w(temperature);
  // The node temperature is looked up in X, unlike the other variables here, so its index must be
  // used with call.X only.
  b.nodeTemperature = names.x(named("tan.tanTop.opa.lay[2].T[1]", "tan.tanJac[{k}].opa.lay[2].T[1]"));
  b.conductance = names.w(named("tan.tanTop.opa.lay[2].UAnSta2", "tan.tanJac[{k}].opa.lay[2].UAnSta2"));
  b.conductedFlow = names.w(named("tan.tanTop.opa_b.Q_flow", "tan.tanJac[{k}].opa_b.Q_flow"));
  b.difference = names.w(difference);
  b.convectiveFlux = names.w(named("tan.convTopAmb.q_flow", "tan.convJacAmb[{k}].q_flow"));
  b.convectionArea = names.w(named("tan.convTopAmb.A", "tan.convJacAmb[{k}].A"));
  b.convectiveFlow = names.w(named("tan.convTopAmb.Q_flow", "tan.convJacAmb[{k}].Q_flow"));
  b.radiationArea = names.w(named("tan.radTopAmb.A", "tan.radJacAmb[{k}].A"));
  b.radiatedFlow = names.w(named("tan.radTopAmb.port.Q_flow", "tan.radJacAmb[{k}].port.Q_flow"));
  return b;
}

// Built on the first call; later calls return the same records, so the indices and texts stay
// fixed for the run.
const SurfaceRecords& records() {
  static const SurfaceRecords built = [] {
    SurfaceRecords r;
    for (int m = 0; m < surfaceSystemCount; ++m) {
      const SurfaceSystemBinding& b = r.bindings[m] = bind(surfaceSystemTable[m], r.names);
      r.members[m] = NonlinearMember{b.row.system,        variantPlain,
                                     startExtrapolated,   unknownInW,
                                     b.temperature,       b.row.slot,
                                     b.name,              0.0,
                                     surfaceSystemResidual, surfaceSystemJacobian,
                                     &r.bindings[m]};
    }
    return r;
  }();
  return built;
}

// The data pointer is untyped, so the cast holds only for members whose data was set to a
// SurfaceSystemBinding, as records() does.
const SurfaceSystemBinding& bindingOf(const NonlinearMember& m) {
  return *static_cast<const SurfaceSystemBinding*>(m.data);
}

}  // namespace

const SurfaceSystemBinding* surfaceSystemBindings() { return records().bindings; }
const NonlinearMember* surfaceSystemMembers() { return records().members; }

void surfaceSystemResidual(const NonlinearMember& m, ModelCall& call, double* f) {
  const SurfaceSystemBinding& b = bindingOf(m);
  ChainPass p{call, b.row.link};
  const double* W = call.W;
  // The branch lives in a chain temporary rather than a local so that the Jacobian can use the
  // same side of the convection law.
  double& branch = Chain.ChainTemporaries[b.row.entry];
  const double T = W[b.temperature];
  // One kept power serves all the members, because they all radiate to the same TRadMea.k element;
  // a change of its bits causes a new computation.
  static KeptPower surroundings{};
  storeW(p, b.radiatedFlow,
         radiatedHeatFlow(b.texts.temperature, T, "TRadMea.k", W[slot::TRadMea_k],
                          W[b.radiationArea], &surroundings));
  // The difference is stored before the branch and the flux are computed, since both read it back
  // from W.
  storeW(p, b.difference, T - W[slot::TDryBul_k]);
  branch = convectionBranch(W[b.difference]);
  // For a jacket, dT = 8 gives about 1.3 * 16 = 20.8 and dT = -8 about -20.8. The top gives about
  // 12.2 and -24.2, so its law is not symmetric. The sign is that of heat leaving the surface.
  storeW(p, b.convectiveFlux, convectiveHeatFlux(b.law, branch, b.texts, W[b.difference]));
  storeW(p, b.convectiveFlow, W[b.convectionArea] * W[b.convectiveFlux]);
  storeW(p, b.conductedFlow, (T - call.X[b.nodeTemperature]) * W[b.conductance]);
  // The top and the jackets add the same three flows in different orders. Floating-point sums
  // depend on the order, so merging the two forms could change the last bits of the residual.
  const double Qc = W[b.convectiveFlow], Qr = W[b.radiatedFlow], Qb = W[b.conductedFlow];
  *f = b.row.k == 0 ? (Qc + Qb) + Qr : (Qc + Qr) + Qb;
}

// The derivative of the residual with respect to the surface temperature: 4 times the radiation
// constant times area times T cubed, plus the convective slope times its area, plus the
// conductance. The node and surroundings temperatures count as fixed.
void surfaceSystemJacobian(const NonlinearMember& m, ModelCall& call, double* J) {
  const SurfaceSystemBinding& b = bindingOf(m);
  const double* W = call.W;
  const double branch = Chain.ChainTemporaries[b.row.entry];
  // The slope uses the stored branch and difference, so it belongs to the flux of the latest
  // residual.
  const double dq = convectiveFluxSlope(b.law, branch, b.texts, W[b.difference]);
  const double factor = surfaceRadiationSlopeConstant * W[b.radiationArea];
  *J = checkedPower(b.texts.temperature, W[b.temperature], "3", 3.0) * factor +
       dq * W[b.convectionArea] + W[b.conductance];
}

// The result is an index into the table, not a system number: link 105 gives 1, whose system is
// 24. A caller must rule out -1 before solving.
int surfaceSystemOfLink(int link) {
  for (int m = 0; m < surfaceSystemCount; ++m)
    if (surfaceSystemTable[m].link == link) return m;
  return -1;
}

// The member indexes the records without a range check, so it must lie in 0 to 20.
int solveSurfaceSystem(ChainPass& p, int member) {
  return runMemberBlock(records().members[member], p);
}

int checkSurfaceSystemMembers() {
  const SurfaceRecords& r = records();
  // Names are checked first, because the slot comparison below relies on the resolved indices.
  if (reportMissingName(r.names, "surface systems") != 0) return 1;
  const ModelDescriptor& model = thisModel();
  // Index 0 is the top and 1 to 20 are the jackets. With 21 rows and no repeats, each section is
  // covered exactly once.
  bool section[21] = {};
  std::vector<int> slotUse(model.snapshotSlots, 0), entryUse(chainTemporarySlots, 0);
  for (int m = 0; m < surfaceSystemCount; ++m) {
    const SurfaceSystemRow& row = surfaceSystemTable[m];
    const bool rising = m == 0 || (row.system > surfaceSystemTable[m - 1].system &&
                                   row.link > surfaceSystemTable[m - 1].link);
    const bool inRange = row.k >= 0 && row.k <= 20 && row.slot >= 0 &&
                         row.slot < model.snapshotSlots && row.entry >= 0 &&
                         row.entry < chainTemporarySlots && row.system <= nonlinearSystemCapacity;
    // The range test must come before the array accesses, as || stops at the first true operand.
    // The post-increments return the earlier count, so a first use gives 0 and passes while a
    // second gives 1 and fails.
    if (!rising || !inRange || section[row.k] || slotUse[row.slot]++ || entryUse[row.entry]++) {
      printMessageFormat(messageError,
                         "Surface systems: system %d (link %d, section %d, slot %d, entry %d) "
                         "out of order, out of range or repeated.\n",
                         row.system, row.link, row.k, row.slot, row.entry);
      return 1;
    }
    section[row.k] = true;
    const SnapshotSource& source = model.snapshots[row.slot];
    // The snapshot slot must refer to this member's unknown in W; otherwise the solver's kept
    // solution would belong to another variable.
    if (source.vector != snapshotOfW || source.index != r.bindings[m].temperature) {
      printMessageFormat(messageError, "Surface systems: slot %d does not hold %.200s.\n",
                         row.slot, r.bindings[m].name);
      return 1;
    }
  }
  return 0;
}
