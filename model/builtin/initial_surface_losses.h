// The initial surface heat-loss systems (systems 1 to 21, links 37 to 57): for the top and
// each jacket section, the temperature difference dT between the outer surface and the air
// at which conduction from the outer layer's node, convection (written with the homotopy
// operator, the linear law c*dT as its simplified form) and radiation balance. Members of
// the homotopy variant of the nonlinear-system block.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/surface_heat_laws.h"
#include "model/interface/nonlinear_system_block.h"

// One row of the member table, in chain order.
struct SurfaceLossMember {
  int system;   // 1 ... 21
  int link;     // 37 ... 57
  int k;        // jacket section 1 ... 20; 0 for the top
};
constexpr int surfaceLossMemberCount = 21;
extern const SurfaceLossMember surfaceLossTable[surfaceLossMemberCount];

// The four ChainTemporaries of a member (from chainSlot::surfaceLossFirst(system)): the
// convection branch s and the Jacobian terms t1, t2, t3.
enum SurfaceLossTemporary { temporaryBranch = 0, temporaryT1, temporaryT2, temporaryT3 };

// Where a member's variables are: elements of W, the layer temperature an element of X;
// -1 while the variable is not in the variable table.
struct SurfaceLossSlots {
  int difference;         // tan.convTopAmb.dT: the unknown
  int temperature;        // tan.tanTop.opa_b.T
  int radiationArea;      // tan.radTopAmb.A
  int radiatedFlow;       // tan.radTopAmb.port.Q_flow
  int convectionArea;     // tan.convTopAmb.A
  int convectiveFlux;     // tan.convTopAmb.q_flow
  int convectiveFlow;     // tan.convTopAmb.Q_flow
  int layerTemperature;   // tan.tanTop.opa.lay[2].T[1] (X)
  int conductance;        // tan.tanTop.opa.lay[2].UAnSta2
  int conductedFlow;      // tan.tanTop.opa_b.Q_flow
  int dryBulb;            // TDryBul.k
  int radiant;            // TRadMea.k
};

// A member with everything its routines read: texts (kept for the program's life), law
// and coefficients, slots and temporaries.
struct SurfaceLossBinding {
  SurfaceLossMember row;
  const char* name;          // the unknown's name, "tan.convJacAmb[15].dT"
  SurfaceTexts texts;        // "tan.tanJac[15].opa_b.T", "tan.convJacAmb[15].dT", " -..."
  ConvectionLaw law;
  double linear;             // c: the simplified law's coefficient
  SurfaceLossSlots slots;
  int temporaries;           // the first of the member's four ChainTemporaries
};

// The binding of a row: its texts, law and temporaries, and its slots as the variable table
// gives them (-1 for a name not in it).
SurfaceLossBinding bindSurfaceLoss(const SurfaceLossMember& row);

// The 21 bindings, made once; and the number of their inputs still missing from the
// variable table (set by the bound-parameter section): while any is missing, the links
// leave the systems unsolved.
const SurfaceLossBinding* surfaceLossBindings();
int surfaceLossPendingInputs();

// The block's member over a binding (the binding must outlive it).
NonlinearMember surfaceLossMember(const SurfaceLossBinding& binding);

// The member's residual and Jacobian (data: its SurfaceLossBinding).
void surfaceLossResidual(const NonlinearMember& m, ModelCall& call, double* f);
void surfaceLossJacobian(const NonlinearMember& m, ModelCall& call, double* J);

// The statement run of links 37 to 57: the link's member block.
int solveInitialSurfaceLoss(ChainPass& p);

// Start-up check: systems 1 to 21 on links 37 to 57 in order, the top and each jacket
// section once, the written and solved variables in the table, and the descriptor's
// homotopy unknowns the members' unknowns in system order. 0, or 1 after a message.
int checkSurfaceLossMembers(const int* homotopyUnknowns, int homotopyUnknownCount);
