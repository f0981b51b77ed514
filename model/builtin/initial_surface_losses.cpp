// The initial surface heat-loss systems: the member table, the binding of each member to
// its variables and texts (made once), the residual and Jacobian, the links' statement run
// and the start-up check.
#include "model/builtin/initial_surface_losses.h"

#include <string>

#include "builtin_variables.h"
#include "common/messages.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "shell/model_services.h"

// Each row gives system, link and section, where section 0 is the top and 1 to 20 are jacket
// sections. Systems and links rise by one from row to row because solveInitialSurfaceLoss finds
// its row by subtracting the first link; the sections follow no such order. Link 40, for instance,
// is row index 3: system 4, jacket section 18.
const SurfaceLossMember surfaceLossTable[surfaceLossMemberCount] = {
    {1, 37, 0},   {2, 38, 15},  {3, 39, 19},  {4, 40, 18},  {5, 41, 17},  {6, 42, 16},
    {7, 43, 14},  {8, 44, 13},  {9, 45, 12},  {10, 46, 11}, {11, 47, 10}, {12, 48, 9},
    {13, 49, 8},  {14, 50, 7},  {15, 51, 6},  {16, 52, 5},  {17, 53, 4},  {18, 54, 3},
    {19, 55, 2},  {20, 56, 1},  {21, 57, 20},
};

namespace {

// The simplified (linear) law's coefficients: the actual flux over dT at dT = 2.
constexpr double topLinear = 0.957517874304026;
// Being flux per unit of dT, a coefficient is multiplied by dT in the residual and stands alone as
// the slope in the Jacobian. At dT = 2 this one gives a flux of about 3.276.
constexpr double jacketLinear = 1.63785952183583;

// A variable of a member: its name on the top and on jacket section {k}, its vector, and
// whether it is an input that the bound-parameter section provides (it may still be
// missing from the table).
enum SlotVector { inW = 0, inX = 1 };
// The pointer to member lets one table drive the binding, the count of missing inputs and the
// start-up check, so a new slot needs only a field and a row.
struct SlotRole {
  int SurfaceLossSlots::*field;
  const char* top;
  const char* jacket;
  int vector;
  bool input;
};
// The first two rows must remain the difference and the temperature: bindSurfaceLoss takes the
// system's name and its message texts from them by position. The other rows are reached only
// through their fields.
const SlotRole slotRoles[] = {
    {&SurfaceLossSlots::difference, "tan.convTopAmb.dT", "tan.convJacAmb[{k}].dT", inW, false},
    {&SurfaceLossSlots::temperature, "tan.tanTop.opa_b.T", "tan.tanJac[{k}].opa_b.T", inW, false},
    {&SurfaceLossSlots::radiationArea, "tan.radTopAmb.A", "tan.radJacAmb[{k}].A", inW, true},
    {&SurfaceLossSlots::radiatedFlow, "tan.radTopAmb.port.Q_flow",
     "tan.radJacAmb[{k}].port.Q_flow", inW, false},
    {&SurfaceLossSlots::convectionArea, "tan.convTopAmb.A", "tan.convJacAmb[{k}].A", inW, true},
    {&SurfaceLossSlots::convectiveFlux, "tan.convTopAmb.q_flow", "tan.convJacAmb[{k}].q_flow",
     inW, false},
    {&SurfaceLossSlots::convectiveFlow, "tan.convTopAmb.Q_flow", "tan.convJacAmb[{k}].Q_flow",
     inW, false},
    {&SurfaceLossSlots::layerTemperature, "tan.tanTop.opa.lay[2].T[1]",
     "tan.tanJac[{k}].opa.lay[2].T[1]", inX, false},
    {&SurfaceLossSlots::conductance, "tan.tanTop.opa.lay[2].UAnSta2",
     "tan.tanJac[{k}].opa.lay[2].UAnSta2", inW, true},
    {&SurfaceLossSlots::conductedFlow, "tan.tanTop.opa_b.Q_flow", "tan.tanJac[{k}].opa_b.Q_flow",
     inW, false},
    {&SurfaceLossSlots::dryBulb, "TDryBul.k", "TDryBul.k", inW, true},
    {&SurfaceLossSlots::radiant, "TRadMea.k", "TRadMea.k", inW, true},
};

const char* roleName(const SlotRole& role, int k) {
  return k == 0 ? role.top : memberText(role.jacket, k);
}

// The element of the variable named name in W (an auxiliary) or X (a state); -1 when the
// table has no such variable.
int tableElement(const char* name, int vector) {
  return vector == inX ? xElementNamed(name) : wElementNamed(name);
}

// The cast holds only for members made by surfaceLossMember, which puts a binding's address in
// data.
const SurfaceLossBinding& bindingOf(const NonlinearMember& m) {
  return *static_cast<const SurfaceLossBinding*>(m.data);
}

// The bindings and member rows of the 21 systems, made on first use.
struct SurfaceLossRecords {
  SurfaceLossBinding bindings[surfaceLossMemberCount];
  NonlinearMember members[surfaceLossMemberCount];
  int pendingInputs = 0;
};

const SurfaceLossRecords& records() {
  static const SurfaceLossRecords built = [] {
    SurfaceLossRecords r;
    for (int m = 0; m < surfaceLossMemberCount; ++m) {
      r.bindings[m] = bindSurfaceLoss(surfaceLossTable[m]);
      // Counted per system, so a shared input such as TDryBul.k adds 21 when it is absent. Only
      // whether the total is zero matters to the solve.
      for (const SlotRole& role : slotRoles)
        if (role.input && r.bindings[m].slots.*role.field < 0) ++r.pendingInputs;
      r.members[m] = surfaceLossMember(r.bindings[m]);
    }
    return r;
  }();
  return built;
}

}  // namespace

// A name missing from the table leaves -1 in its slot and raises no error here. For inputs that
// postpones the solve; for the other variables checkSurfaceLossMembers reports it.
SurfaceLossBinding bindSurfaceLoss(const SurfaceLossMember& row) {
  SurfaceLossBinding b{};
  const int k = row.k;
  b.row = row;
  b.name = roleName(slotRoles[0], k);
  b.texts.temperature = roleName(slotRoles[1], k);
  b.texts.difference = b.name;
  b.texts.negatedDifference =
      keepCallText(std::string(" -") + b.name);   // the text begins with a blank
  b.law = k == 0 ? topConvection : jacketConvection;
  b.linear = k == 0 ? topLinear : jacketLinear;
  for (const SlotRole& role : slotRoles)
    b.slots.*role.field = tableElement(roleName(role, k), role.vector);
  b.temporaries = chainSlot::surfaceLossFirst(row.system);
  return b;
}

const SurfaceLossBinding* surfaceLossBindings() { return records().bindings; }

int surfaceLossPendingInputs() { return records().pendingInputs; }

// The member stores the address of b, not a copy, so b must stay in place for as long as the
// member is used.
NonlinearMember surfaceLossMember(const SurfaceLossBinding& b) {
  return NonlinearMember{b.row.system,        variantHomotopy,
                         startFromZero,       unknownInW,
                         b.slots.difference,  -1,
                         b.name,              0.0,
                         surfaceLossResidual, surfaceLossJacobian,
                         &b};
}

// Evaluates the heat balance at the outer surface for the dT now in W, storing every intermediate
// on the way. The temperature goes first because the radiated and conducted flows read it back
// from W. With a dry bulb of 293.15 and dT = 2 the surface is at 295.15; a layer at 300 and a
// conductance of 2 give a conducted flow of -9.7, so the residual vanishes when convection and
// radiation add up to 9.7.
void surfaceLossResidual(const NonlinearMember& m, ModelCall& call, double* f) {
  const SurfaceLossBinding& b = bindingOf(m);
  const SurfaceLossSlots& s = b.slots;
  ChainPass p{call, b.row.link};
  double* W = call.W;
  double* temporaries = Chain.ChainTemporaries + b.temporaries;
  const double dT = W[s.difference];
  storeW(p, s.temperature, dT + W[s.dryBulb]);
  storeW(p, s.radiatedFlow,
         radiatedHeatFlow(b.texts.temperature, W[s.temperature], "TRadMea.k", W[s.radiant],
                          W[s.radiationArea]));
  // The branch is kept in the chain's temporaries because the Jacobian differentiates the same
  // branch without choosing it again.
  temporaries[temporaryBranch] = convectionBranch(dT);
  const double actual = convectiveHeatFlux(b.law, temporaries[temporaryBranch], b.texts, dT);
  // The homotopy operator receives the actual law and the linear one. Both give the same flux at
  // dT = 2, where the linear coefficient was taken.
  storeW(p, s.convectiveFlux, homotopyOperator(actual, b.linear * dT));
  storeW(p, s.convectiveFlow, W[s.convectionArea] * W[s.convectiveFlux]);
  storeW(p, s.conductedFlow, (W[s.temperature] - call.X[s.layerTemperature]) * W[s.conductance]);
  // The two sums differ only in the order of their terms. Floating-point addition is not
  // associative, so merging the branches could change the last digits of the residual.
  if (b.row.k == 0)
    *f = W[s.conductedFlow] + W[s.convectiveFlow] + W[s.radiatedFlow];
  else
    *f = W[s.convectiveFlow] + W[s.radiatedFlow] + W[s.conductedFlow];
}

// Gives the derivative of the residual with respect to dT, the ambient, radiant and layer
// temperatures being held fixed. It needs a residual evaluation at the same dT first, since it
// reads the surface temperature from W and the convection branch from the temporaries that the
// residual stored.
void surfaceLossJacobian(const NonlinearMember& m, ModelCall& call, double* J) {
  const SurfaceLossBinding& b = bindingOf(m);
  const SurfaceLossSlots& s = b.slots;
  const double* W = call.W;
  double* t = Chain.ChainTemporaries + b.temporaries;
  // The cube comes from differentiating the fourth-power radiation law; the surface temperature
  // changes one for one with dT, so no further factor arises.
  t[temporaryT1] =
      checkedPower(b.texts.temperature, W[s.temperature], "3", 3) * W[s.radiationArea];
  // Where the operator returns zero for two zeros, this term is 0 and the next is 1, and the slope
  // reduces to convection, radiation and conductance. Both values still enter the final
  // expression.
  t[temporaryT2] = homotopyOperator(0, 0) * W[s.convectionArea];
  t[temporaryT3] = 1 + t[temporaryT2];
  const double slope = convectiveFluxSlope(b.law, t[temporaryBranch], b.texts, W[s.difference]);
  *J = homotopyOperator(slope, b.linear) * W[s.convectionArea] +
       (((surfaceRadiationSlopeConstant * t[temporaryT1]) * t[temporaryT3] + t[temporaryT2]) +
        W[s.conductance]);
}

// With inputs pending it reports the statements as done without touching W, so the chain carries
// on.
int solveInitialSurfaceLoss(ChainPass& p) {
  const SurfaceLossRecords& r = records();
  // Until the bound-parameter section provides the inputs the systems are not solved.
  if (r.pendingInputs > 0) return statementsDone;
  // Valid only for links 37 to 57, since the index is not checked: link 57 gives 20, the last row.
  const int m = p.link - surfaceLossTable[0].link;
  return runMemberBlock(r.members[m], p);
}

// The tests build on each other: first the table's order, then the names, then the homotopy
// unknowns, which are compared with slots already known to exist.
int checkSurfaceLossMembers(const int* homotopyUnknowns, int homotopyUnknownCount) {
  bool seen[21] = {};
  for (int m = 0; m < surfaceLossMemberCount; ++m) {
    const SurfaceLossMember& row = surfaceLossTable[m];
    const bool inOrder = row.system == m + 1 && row.link == surfaceLossTable[0].link + m;
    // The range of k is tested before seen[row.k] is read, which keeps the index within the array.
    // With 21 rows and 21 possible values, the absence of repeats means that every section is
    // covered.
    if (!inOrder || row.k < 0 || row.k > 20 || seen[row.k]) {
      printMessageFormat(messageError,
                         "Surface systems: row %d (system %d, link %d, section %d) out of "
                         "order or repeated.\n",
                         m + 1, row.system, row.link, row.k);
      return 1;
    }
    seen[row.k] = true;
  }
  const SurfaceLossBinding* bindings = surfaceLossBindings();
  for (int m = 0; m < surfaceLossMemberCount; ++m) {
    for (const SlotRole& role : slotRoles) {
      // Missing inputs are passed over here, because they only postpone the solve.
      if (!role.input && bindings[m].slots.*role.field < 0) {
        printMessageFormat(messageError, "Surface systems: %.200s is not in the variable table.\n",
                           roleName(role, bindings[m].row.k));
        return 1;
      }
    }
  }
  // The counts must agree before the next loop, which reads one homotopy unknown per system and
  // would otherwise run past a shorter list.
  if (homotopyUnknownCount != surfaceLossMemberCount) {
    printMessageFormat(messageError, "Surface systems: %d homotopy unknowns for %d systems.\n",
                       homotopyUnknownCount, surfaceLossMemberCount);
    return 1;
  }
  for (int m = 0; m < surfaceLossMemberCount; ++m) {
    // The caller's list must be in system order: its second entry, for example, has to be the dT
    // of jacket section 15.
    if (homotopyUnknowns[m] != bindings[m].slots.difference) {
      printMessageFormat(messageError,
                         "Surface systems: homotopy unknown %d is not %.200s of system %d.\n",
                         m + 1, bindings[m].name, bindings[m].row.system);
      return 1;
    }
  }
  return 0;
}
