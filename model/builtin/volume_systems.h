// The derivative level's volume energy-balance systems (systems 23, 25 to 29 and 35 to
// 48): for water volume k the enthalpy derivative der(h) at which the volume's energy
// balance closes, its mass changing with its density and the difference flowing through
// its port with the boundary's enthalpy (inflow) or its own (outflow). Members of the
// plain variant of the nonlinear-system block, on the property record of the layer block.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/builtin/layer_record.h"
#include "model/interface/nonlinear_system_block.h"

// One row of the member table, in chain order.
struct VolumeSystemRow {
  int system;
  int link;
  int k;
  int slot;        // LastSolution entry
  int savedSlot;   // SavedInitialValues entry of the boundary's outflow enthalpy
};
constexpr int volumeSystemCount = 20;
extern const VolumeSystemRow volumeSystemTable[volumeSystemCount];

// Volume k's variables (W elements; h an X element, der(h) the F element) and texts.
struct VolumeSystemBinding {
  VolumeSystemRow row;
  const char* name;              // "tan.vol[15].dynBal.medium.der(h)"
  const char* residualText;      // the rho_ph_der call of the residual
  const char* jacobianText;      // the rho_ph_der call of the Jacobian
  const char* squareText;        // "tan.vol[15].dynBal.medium.d^2"
  const char* phaseName;         // the record's phase and region, for the conversion
  const char* regionName;
  int derH;                      // F element (that of h)
  LayerMedium medium;            // h, p, d, u, m, V
  int Q;                         // tan.vol[k].heatPort.Q_flow
  int derD, derU, derM, Hb, derUU;   // der(d), der(u), der(m), Hb_flow, der(U)
};

// The 20 bindings in table order (built once) and the member block rows over them.
const VolumeSystemBinding* volumeSystemBindings();
const NonlinearMember* volumeSystemMembers();

// Residual steps 1 to 11 and Jacobian steps 1 to 6 (data: the member's binding).
void volumeSystemResidual(const NonlinearMember& m, ModelCall& call, double* f);
void volumeSystemJacobian(const NonlinearMember& m, ModelCall& call, double* J);

// The member of a link (-1 if none), and its block in the link's pass.
int volumeSystemOfLink(int link);
int solveVolumeSystem(ChainPass& p, int member);

// Start-up check: systems and links rising, each volume once, LastSolution slots naming
// der(h) in the snapshot table, SavedInitialValues slot k - 1, every name in the table.
int checkVolumeSystemMembers();
