// FixedConvectionBlock: the heat flow of the convection element tan.heaWatFit[k] between
// the ambient temperature TDryBul.k (its solid side) and water layer k (its fluid side),
// with the fixed coefficient 0.2 W/(m2 K).
#pragma once

#include "model/builtin/equation_chain.h"

// One element: the W elements it reads and writes.
struct FixedConvectionMember {
  int portTemperature;   // the layer's port temperature (T_sensor.T for layer 15)
  int area;              // tan.heaWatFit[k].A
  int dT;                // tan.heaWatFit[k].dT, "= solid.T - fluid.T"
  int q_flow;            // tan.heaWatFit[k].q_flow, W/m2
  int Q_flow;            // tan.heaWatFit[k].Q_flow, W
};

// dT := TDryBul.k - T; q_flow := 0.2 dT; Q_flow := A q_flow.
void runFixedConvectionBlock(ChainPass& p, const FixedConvectionMember& m);
