// The draw-off of a layer and the layer-15 draw-off block.
#include "model/builtin/draw_off.h"

#include <string>

#include "builtin_variables.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/volume_temperature.h"
#include "model/functions/combi_table_1ds.h"

// Reduces a layer to a record of W indices and ready-made texts, then evaluates its draw-off
// through that record. In a pass readDrawOffFlow must come first, because drawOffMixingHeat and
// storeDrawOffHeat read the mass flow that it stores. runLayer15DrawOff shows the order, with one
// port temperature stored between the two steps and another after them.
DrawOffLayer drawOffLayer(int k, int u, int tableId, int massFlow, int heatFlow, int mixZone) {
  DrawOffLayer m{};
  m.k = k;
  m.u = u;
  m.tableId = tableId;
  m.massFlow = massFlow;
  m.heatFlow = heatFlow;
  m.mixZone = mixZone;
  m.T = portTemperatureElement(k);
  m.Tnext = k < 20 ? portTemperatureElement(k + 1) : -1;
  m.tableCallText = memberText(
      "Modelica.Blocks.Tables.CombiTable1Ds.tableIpo(combiTable1Ds[{k}].tableID, 2, "
      "combiTable1Ds[{k}].u)", k);
  m.tableIdName = memberText("combiTable1Ds[{k}].tableID", k);
  m.mixingText = keepCallText(
      std::string(memberText("tan.draHeaTra.mixZon[{k}]*tan.m_flow_in[{k}]*tan.draHeaTra.c_p*",
                             k)) +
      "(tan.draHeaTra.TIn-" + portTemperatureName(k) + ")");
  return m;
}

void readDrawOffFlow(ChainPass& p, const DrawOffLayer& m) {
  // The time goes into u first, since the table call below looks up W[m.u].
  storeW(p, m.u, *p.call.time);
  const double flow = framedCall(m.tableCallText, [&] {
    const int id = checkedInteger(p.call.W[m.tableId], m.tableIdName);
    return Modelica::Blocks::Tables::CombiTable1Ds::tableIpo(id, 2, p.call.W[m.u]);
  });
  storeW(p, m.massFlow, flow);
}

double drawOffMixingHeat(ChainPass& p, const DrawOffLayer& m) {
  const double* W = p.call.W;
  const double numerator = (W[slot::tan_draHeaTra_TIn] - W[m.T]) *
                           (W[m.mixZone] * W[m.massFlow] * W[slot::tan_draHeaTra_c_p]);
  // Zero when topMix is 21, so the quotient goes through guardedDivide. With TIn 290, T 330,
  // mixZon 1, flow 0.1, c_p 4000 and topMix 16 the result is -40 * 400 / 5 = -3200.
  const double denominator = 21 - W[slot::tan_draHeaTra_topMix];
  return guardedDivide(m.mixingText, numerator, "21-tan.draHeaTra.topMix", denominator);
}

// Needs a real Tnext: layer 20 carries -1 there, which would index before W.
void storeDrawOffHeat(ChainPass& p, const DrawOffLayer& m) {
  const double mixing = drawOffMixingHeat(p, m);
  const double* W = p.call.W;
  const double c_p = W[slot::tan_draHeaTra_c_p];
  storeW(p, m.heatFlow,
         W[m.massFlow] * c_p * (W[m.Tnext] - W[m.T]) + mixing +
             W[m.mixZone] * W[slot::tan_draHeaTra_mDotMix] * c_p * (W[m.Tnext] - W[m.T]));
}

int runLayer15DrawOff(ChainPass& p) {
  static const DrawOffLayer layer15 =
      drawOffLayer(15, slot::combiTable1Ds_15_u, slot::combiTable1Ds_k_tableID[15],
                   slot::tan_m_flow_in_15, slot::tan_draHeaTra_draHeaTra_15,
                   slot::tan_draHeaTra_mixZon_15);
  readDrawOffFlow(p, layer15);
  // Layer 15's Tnext is the port temperature of 16, so it has to be current before the heat is
  // stored.
  storeVolumeTemperature(p, 16);
  storeDrawOffHeat(p, layer15);
  storeVolumeTemperature(p, 1);
  return statementsDone;
}
