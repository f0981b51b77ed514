// The draw-off part of a layer block: the layer's draw-off mass flow from its table at the
// current time, and the heat that the draw-off and the inlet mixing bring into the layer.
// Link 61, the layer-15 draw-off block, is built on it; the other layer blocks reuse it.
#pragma once

#include "model/builtin/equation_chain.h"

// One layer k: the W elements it reads and writes, and its texts.
struct DrawOffLayer {
  int k;
  int u;          // combiTable1Ds[k].u
  int tableId;    // combiTable1Ds[k].tableID (an Integer held as a Real)
  int massFlow;   // tan.m_flow_in[k]
  int heatFlow;   // tan.draHeaTra.draHeaTra[k]
  int mixZone;    // tan.draHeaTra.mixZon[k]
  int T;          // T_k, the layer's port temperature
  int Tnext;      // T_next, the port temperature of layer k + 1 (-1 for layer 20)
  const char* tableCallText;   // "Modelica.Blocks.Tables.CombiTable1Ds.tableIpo(...)"
  const char* tableIdName;     // "combiTable1Ds[k].tableID", for the conversion message
  const char* mixingText;      // the numerator text of the mixing heat
};

// The member of layer k with its texts (built once per call; keep the result). T and Tnext
// are the port temperatures of layers k and k + 1 (portTemperatureElement; layer 20 has no
// T_next), the other
// elements are given.
DrawOffLayer drawOffLayer(int k, int u, int tableId, int massFlow, int heatFlow, int mixZone);

// Steps 1 and 2: u := time; under the table call text, the table id converted by
// truncation (checked) and m_flow_in := tableIpo(id, 2, u).
void readDrawOffFlow(ChainPass& p, const DrawOffLayer& m);

// Step 3, the mixing heat: (TIn - T_k)·(mixZon·m_flow_in·c_p) / (21 - topMix), the
// division guarded with the layer's numerator text and "21-tan.draHeaTra.topMix".
double drawOffMixingHeat(ChainPass& p, const DrawOffLayer& m);

// Steps 3 and 4 of a regular layer: draHeaTra := m_flow_in·c_p·(T_next - T_k) + Qmix +
// mixZon·mDotMix·c_p·(T_next - T_k), summed left to right.
void storeDrawOffHeat(ChainPass& p, const DrawOffLayer& m);

// Link 61's statement run: layer 15's draw-off flow, the port temperature of volume 16,
// layer 15's draw-off heat, the port temperature of volume 1.
int runLayer15DrawOff(ChainPass& p);
