// The fixed-coefficient convection block.
#include "model/builtin/fixed_convection.h"

#include "builtin_variables.h"
#include "model/builtin/statement_helpers.h"

// Turns a temperature difference into a heat flow, each store feeding the next: 10 K over 2 m2
// gives 4 W.
void runFixedConvectionBlock(ChainPass& p, const FixedConvectionMember& m) {
  const double* W = p.call.W;
  storeW(p, m.dT, W[slot::TDryBul_k] - W[m.portTemperature]);
  storeW(p, m.q_flow, 0.2 * W[m.dT]);
  storeW(p, m.Q_flow, W[m.area] * W[m.q_flow]);
}
