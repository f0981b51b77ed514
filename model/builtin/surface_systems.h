// The derivative level's surface heat-balance systems (systems 22, 24, 30, 32 to 34 and 49
// to 63): for the top and each jacket section, the outer-surface temperature at which the
// heat conducted from the outer layer's node balances convection to the air and radiation
// to the surroundings. Members of the plain variant of the nonlinear-system block.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/surface_heat_laws.h"
#include "model/interface/nonlinear_system_block.h"

// One row of the member table, in chain order.
struct SurfaceSystemRow {
  int system;   // 22, 24, 30, 32 ... 34, 49 ... 63
  int link;
  int k;        // jacket section 1 ... 20; 0 for the top
  int slot;     // LastSolution entry
  int entry;    // ChainTemporaries entry of the convection branch
};
constexpr int surfaceSystemCount = 21;
extern const SurfaceSystemRow surfaceSystemTable[surfaceSystemCount];

// A member's variables (W elements; the node temperature an X element) and texts.
struct SurfaceSystemBinding {
  SurfaceSystemRow row;
  const char* name;         // the iteration variable, "tan.tanJac[15].opa_b.T"
  SurfaceTexts texts;
  ConvectionLaw law;
  int temperature;          // tan.tanTop.opa_b.T: the unknown
  int nodeTemperature;      // tan.tanTop.opa.lay[2].T[1] (X)
  int conductance;          // tan.tanTop.opa.lay[2].UAnSta2
  int conductedFlow;        // tan.tanTop.opa_b.Q_flow
  int difference;           // tan.convTopAmb.dT
  int convectiveFlux;       // tan.convTopAmb.q_flow
  int convectionArea;       // tan.convTopAmb.A
  int convectiveFlow;       // tan.convTopAmb.Q_flow
  int radiationArea;        // tan.radTopAmb.A
  int radiatedFlow;         // tan.radTopAmb.port.Q_flow
};

// The 21 bindings in table order (built once) and the member block rows over them.
const SurfaceSystemBinding* surfaceSystemBindings();
const NonlinearMember* surfaceSystemMembers();

// Residual steps 1 to 7 and Jacobian steps 1 and 2 (data: the member's binding).
void surfaceSystemResidual(const NonlinearMember& m, ModelCall& call, double* f);
void surfaceSystemJacobian(const NonlinearMember& m, ModelCall& call, double* J);

// The member of a link (-1 if none), and its block in the link's pass.
int surfaceSystemOfLink(int link);
int solveSurfaceSystem(ChainPass& p, int member);

// Start-up check: the systems in rising order, the top and each jacket once, every slot and
// entry once, the names in the table, each slot naming the unknown in the snapshot table.
int checkSurfaceSystemMembers();
