// The volume energy-balance systems: member table, bindings made once, residual and
// Jacobian.
#include "model/builtin/volume_systems.h"

#include <string>

#include "common/messages.h"
#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/layer_record.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/functions/if97_water_properties.h"
#include "model/interface/model_descriptor.h"

// Sets up and evaluates one scalar equation per water volume, with der(h) as the unknown. Each
// table row is bound once to element numbers and call texts, and becomes a block member carrying
// the residual and Jacobian functions. solveVolumeSystem hands such a member to the block solver,
// which works on the values in the model call. The residual leaves intermediate results in W and
// in the volume's scratch entries, and the Jacobian reads that scratch, so it needs a residual
// evaluation at the same point first.
const VolumeSystemRow volumeSystemTable[volumeSystemCount] = {
    {23, 103, 15, 23, 14},  {25, 109, 20, 27, 19},  {26, 113, 16, 29, 15},
    {27, 117, 17, 31, 16},  {28, 121, 18, 33, 17},  {29, 125, 19, 35, 18},
    {35, 147, 1, 87, 0},    {36, 151, 2, 89, 1},    {37, 155, 3, 91, 2},
    {38, 159, 4, 93, 3},    {39, 163, 5, 95, 4},    {40, 167, 6, 97, 5},
    {41, 171, 7, 99, 6},    {42, 175, 8, 101, 7},   {43, 179, 9, 103, 8},
    {44, 183, 10, 105, 9},  {45, 187, 11, 107, 10}, {46, 191, 12, 109, 11},
    {47, 195, 13, 111, 12}, {48, 199, 14, 113, 13},
};

namespace {

// Scratch entries of a volume: d^2, 1/d^2 and the port enthalpy hPort.
enum VolumeScratch { scratchSquare = 0, scratchInverse = 1, scratchPortEnthalpy = 2 };

struct VolumeRecords {
  VolumeSystemBinding bindings[volumeSystemCount];
  NonlinearMember members[volumeSystemCount];
  NameResolver names;
};

// Builds the text of a rho_ph_der call with a zero pressure derivative, matching the 0.0 passed in
// both real calls. The enthalpy derivative is a parameter, so one builder serves the residual (the
// der(h) text) and the Jacobian ("1.0").
const char* rhoDerivativeText(int k, const char* hDerivative) {
  const std::string vol = "tan.vol[{k}].dynBal.medium.";
  return memberText(
      ("Modelica.Media.Water.IF97_Utilities.rho_ph_der(\n" + vol + "p, \n" + vol + "h, \n"
       + layerRecordCallText(k) + ", \n0.0, \n" + hDerivative + ")").c_str(), k);
}

// Turns a row into element numbers and texts. A name that is not found does not stop the binding:
// it leaves element 0 and is noted in n, so the result may be relied on after
// checkVolumeSystemMembers has passed.
VolumeSystemBinding bind(const VolumeSystemRow& row, NameResolver& n) {
  const int k = row.k;
  auto w = [&n, k](const char* pattern) { return n.w(memberText(pattern, k)); };
  VolumeSystemBinding b{};
  b.row = row;
  b.name = memberText("tan.vol[{k}].dynBal.medium.der(h)", k);
  b.residualText = rhoDerivativeText(k, memberText("der(tan.vol[{k}].dynBal.medium.h)", k));
  b.jacobianText = rhoDerivativeText(k, "1.0");
  b.squareText = memberText("tan.vol[{k}].dynBal.medium.d^2", k);
  const std::string record = layerRecordCallText(k);
  b.phaseName = keepCallText(record + ".phase");
  b.regionName = keepCallText(record + ".region");
  b.medium = layerMedium(k, n);
  // A state and its derivative share one element number, h in X and der(h) in F, so no separate
  // lookup is needed.
  b.derH = b.medium.h;
  b.Q = w("tan.vol[{k}].heatPort.Q_flow");
  b.derD = w("tan.vol[{k}].dynBal.medium.der(d)");
  b.derU = w("tan.vol[{k}].dynBal.medium.der(u)");
  b.derM = w("tan.vol[{k}].dynBal.der(m)");
  b.Hb = w("tan.vol[{k}].dynBal.Hb_flow");
  b.derUU = w("tan.vol[{k}].dynBal.der(U)");
  return b;
}

const VolumeRecords& records() {
  static const VolumeRecords built = [] {
    VolumeRecords r;
    for (int m = 0; m < volumeSystemCount; ++m) {
      const VolumeSystemBinding& b = r.bindings[m] = bind(volumeSystemTable[m], r.names);
      // The unknown is an F element: the residual takes the trial value from F at derH. The slot
      // is the LastSolution entry that the start-up check compares with the snapshot table.
      r.members[m] = NonlinearMember{b.row.system,        variantPlain,
                                     startExtrapolated,   unknownInF,
                                     b.derH,              b.row.slot,
                                     b.name,              0.0,
                                     volumeSystemResidual, volumeSystemJacobian,
                                     &r.bindings[m]};
    }
    return r;
  }();
  return built;
}

const VolumeSystemBinding& bindingOf(const NonlinearMember& m) {
  return *static_cast<const VolumeSystemBinding*>(m.data);
}

// Takes the record from the chain's slots instead of computing it, so the layer block of volume k
// must have filled them before this system is evaluated.
IF97BaseTwoPhase layerRecordOf(const VolumeSystemBinding& b) {
  return rebuildLayerRecord(chainSlot::layerRecord(b.row.k), b.phaseName, b.regionName);
}

}  // namespace

const VolumeSystemBinding* volumeSystemBindings() { return records().bindings; }
const NonlinearMember* volumeSystemMembers() { return records().members; }

// The statements follow their dependencies: der(d), der(u), der(m), Hb_flow, der(U). Each reads
// back through W what storeW has just stored, so they cannot be reordered. The result in f is the
// energy stored minus the energy supplied by the port and the heat port.
void volumeSystemResidual(const NonlinearMember& m, ModelCall& call, double* f) {
  const VolumeSystemBinding& b = bindingOf(m);
  const LayerMedium& v = b.medium;
  ChainPass p{call, b.row.link};
  const double* W = call.W;
  double* scratch = Chain.ChainTemporaries + chainSlot::volumeScratch(b.row.k);
  const double x = call.F[b.derH];
  const double p0 = W[v.p], h = call.X[v.h];
  // Pressure is held constant (derivative 0.0), so the density changes with the trial enthalpy
  // derivative x alone.
  storeW(p, b.derD, framedCall(b.residualText, [&] {
           return Modelica::Media::Water::IF97_Utilities::rho_ph_der(p0, h, layerRecordOf(b),
                                                                      0.0, x);
         }));
  // The square and its inverse go to scratch and not to locals because the Jacobian needs the
  // inverse again.
  scratch[scratchSquare] = W[v.d] * W[v.d];
  scratch[scratchInverse] = guardedDivide("1.0", 1.0, b.squareText, scratch[scratchSquare]);
  // Follows from u = h - p/d at constant p: der(u) = der(h) + p/d^2 * der(d).
  storeW(p, b.derU, scratch[scratchInverse] * p0 * W[b.derD] + x);
  storeW(p, b.derM, W[v.V] * W[b.derD]);
  // Growing mass means inflow with the boundary's saved enthalpy; shrinking or constant mass uses
  // the volume's own h. With V = 0.1 and der(d) = -2, der(m) is -0.2, so h is chosen.
  scratch[scratchPortEnthalpy] =
      W[b.derM] > 0 ? Chain.SavedInitialValues[b.row.savedSlot] : h;
  storeW(p, b.Hb, W[b.derM] * scratch[scratchPortEnthalpy]);
  // The product rule for U = m * u.
  storeW(p, b.derUU, W[b.derM] * W[v.u] + W[v.m] * W[b.derU]);
  *f = W[b.derUU] - (W[b.Hb] + W[b.Q]);
}

// The analytic derivative of the residual with respect to der(h). The port enthalpy is treated as
// a constant, so the slope belongs to the flow direction the last residual evaluation chose.
void volumeSystemJacobian(const NonlinearMember& m, ModelCall& call, double* J) {
  const VolumeSystemBinding& b = bindingOf(m);
  const LayerMedium& v = b.medium;
  const double* W = call.W;
  const double* scratch = Chain.ChainTemporaries + chainSlot::volumeScratch(b.row.k);
  const double p0 = W[v.p], h = call.X[v.h];
  // Collects what multiplies der(d) in the residual: m * p/d^2 from der(u), and V * (u - hPort)
  // from the mass change and the port flow.
  const double a = scratch[scratchInverse] * p0 * W[v.m] -
                   (scratch[scratchPortEnthalpy] - W[v.u]) * W[v.V];
  *J = framedCall(b.jacobianText, [&] {
         // rho_ph_der is linear in the derivatives it is given, so a unit enthalpy derivative
         // yields the density slope itself. With slope -0.5, a = 2 and m = 10 the Jacobian is -0.5
         // * 2 + 10 = 9; the added m comes from the direct der(h) term in der(u).
         return Modelica::Media::Water::IF97_Utilities::rho_ph_der(p0, h, layerRecordOf(b),
                                                                    0.0, 1.0);
       }) * a + W[v.m];
}

int volumeSystemOfLink(int link) {
  for (int m = 0; m < volumeSystemCount; ++m)
    if (volumeSystemTable[m].link == link) return m;
  return -1;
}

// member is a position in the table, as volumeSystemOfLink returns it, not a system or link
// number. It is not range-checked here, so a -1 must be sorted out by the caller.
int solveVolumeSystem(ChainPass& p, int member) {
  return runMemberBlock(records().members[member], p);
}

int checkVolumeSystemMembers() {
  const VolumeRecords& r = records();
  // Names come first: an unresolved h would leave derH at 0, and the snapshot comparison below
  // would then blame the slot.
  if (reportMissingName(r.names, "volume systems") != 0) return 1;
  const ModelDescriptor& model = thisModel();
  // Indexed directly by volume number 1 to 20; entry 0 stays unused.
  bool volume[21] = {};
  for (int m = 0; m < volumeSystemCount; ++m) {
    const VolumeSystemRow& row = volumeSystemTable[m];
    // Both system and link must exceed those of the row before, so a new row has to be inserted at
    // its place in the chain.
    const bool rising = m == 0 || (row.system > volumeSystemTable[m - 1].system &&
                                   row.link > volumeSystemTable[m - 1].link);
    const bool inRange = row.k >= 1 && row.k <= 20 && row.slot >= 0 &&
                         row.slot < model.snapshotSlots &&
                         row.savedSlot == savedSlot::sourceOutflowEnthalpy(row.k) &&
                         row.system <= nonlinearSystemCapacity;
    // inRange is tested before volume[row.k] is read, which keeps an invalid k from indexing the
    // array.
    if (!rising || !inRange || volume[row.k]) {
      printMessageFormat(messageError,
                         "Volume systems: system %d (link %d, volume %d, slot %d) out of order, "
                         "out of range or repeated.\n",
                         row.system, row.link, row.k, row.slot);
      return 1;
    }
    volume[row.k] = true;
    // The slot was checked against snapshotSlots above. Its snapshot must be the F element of this
    // volume's der(h), or the start value would belong to another variable.
    const SnapshotSource& source = model.snapshots[row.slot];
    if (source.vector != snapshotOfF || source.index != r.bindings[m].derH) {
      printMessageFormat(messageError, "Volume systems: slot %d does not hold %.200s.\n",
                         row.slot, r.bindings[m].name);
      return 1;
    }
  }
  return 0;
}
