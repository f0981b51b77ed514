// The layer blocks: member table, the names and texts of each layer resolved once, and
// the one routine with its variants.
#include "model/builtin/layer_blocks.h"

#include <array>
#include <string>

#include "builtin_variables.h"
#include "common/messages.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/draw_off.h"
#include "model/builtin/layer_record.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/builtin/volume_temperature.h"
#include "model/builtin/water_state_memo.h"
#include "model/builtin/wall_algebra_links.h"
#include "model/functions/if97_water_properties.h"
#include "model/functions/utility_functions.h"
#include "model/interface/relation_block.h"

// Computes, one water layer per chain link, the net heat flow into the layer's volume and then,
// from its enthalpy and pressure, the phase, density, internal energy and mass. records() resolves
// variable elements and texts once; runLayerBlock picks the row's variant, stores the heat flows
// and finishes with the properties. The steps hand values on through W, so each must be stored
// before a later step reads it. Rows stay in rising link order: layer 15 comes first and stores
// QIn[20], which the blocks of the other layers read.
const LayerBlockRow layerBlockTable[layerBlockCount] = {
    {102, 15, layerTotals, 64, 126},  {108, 20, layerBase, 66, 130},
    {112, 16, layerRegular, 68, 134}, {116, 17, layerRegular, 70, 138},
    {120, 18, layerRegular, 72, 142}, {124, 19, layerRegular, 74, 146},
    {146, 1, layerTop, 78, 154},      {150, 2, layerRegular, 80, 158},
    {154, 3, layerRegular, 82, 162},  {158, 4, layerRegular, 84, 166},
    {162, 5, layerRegular, 86, 170},  {166, 6, layerRegular, 88, 174},
    {170, 7, layerRegular, 90, 178},  {174, 8, layerRegular, 92, 182},
    {178, 9, layerRegular, 94, 186},  {182, 10, layerRegular, 96, 190},
    {186, 11, layerRegular, 98, 194}, {190, 12, layerRegular, 100, 198},
    {194, 13, layerRegular, 102, 202}, {198, 14, layerRegular, 104, 206},
};

namespace {

constexpr int layers = 20;

// Layer k's variables (W elements; h is the state's X element) and texts.
struct LayerBinding {
  DrawOffLayer drawOff;
  int inflow;            // tan.buoHeaTra.qIn.QIn[k]
  int exchange;          // tan.buoHeaTra.QDotFlu[k]
  int buoyancy;          // tan.buoHeaTra.buoHeaTra[k]
  int fitting;           // tan.heaWatFit[k].Q_flow
  int jacket;            // tan.tanJac[k].opa_a.Q_flow
  int heatFlow;          // tan.vol[k].heatPort.Q_flow
  int phase;             // tan.vol[k].dynBal.medium.state.phase
  LayerMedium medium;    // h, p, d, u, m, V
  // Null for layer 20, which has no layer below it to splice with; storeBuoyancy must therefore
  // not run on that layer.
  const char* fromNextText;    // the splice of w1
  const char* toNextText;      // the splice of w2
  RelationBlock bubble, dew;
  const char* phaseName;       // for the checked conversion
  const char* recordText;      // the waterBaseProp_ph call
  const char* densityText;     // the rho_props_ph use of the record
  const char* pressureText;    // "tan.vol[k].dynBal.medium.p"
  const char* densityName;     // "tan.vol[k].dynBal.medium.d"
};

struct LayerRecords {
  // Indexed by layer number k, not by table row, so that any block can reach layer 20's elements
  // as bindings[20]; element 0 stays unused.
  std::array<LayerBinding, layers + 1> bindings{};
  int heaBelStr[layers + 1] = {};   // tan.buoHeaTra.heaSum1.heaBelStr[1..20]
  int strLay[layers] = {};          // tan.buoHeaTra.strLay.strLay[1..19]
  int QBelStrTot = 0, baseFlow = 0, topInnerFlow = 0, topOuterFlow = 0;
  const char* denominatorText = nullptr;
  NameResolver names;
};

// Builds both texts of a relation from one operand, so they cannot drift apart: the condition, "h
// < curve(p)", and the difference, "(h)-(curve(p))". The argument less must agree with sign: 1
// with "<", 0 with ">".
RelationBlock relationOf(int number, int k, const char* curve, const char* sign, int less) {
  const std::string operand =
      "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p(\ntan.boundary[{k}].p, "
      "\nModelica.Media.Water.IF97_Utilities.BaseIF97.Regions." + std::string(curve) +
      "(tan.boundary[{k}].p))";
  const std::string h = "tan.vol[{k}].dynBal.medium.h";
  return {number, memberText((h + " " + sign + " " + operand).c_str(), k),
          memberText(("(" + h + ")-(" + operand + ")").c_str(), k), less};
}

// Looks up every name through the shared resolver n; a name that is missing does not stop the
// binding but is reported afterwards by checkLayerBlockMembers.
LayerBinding bind(const LayerBlockRow& row, NameResolver& n) {
  const int k = row.k;
  auto w = [&n, k](const char* pattern) { return n.w(memberText(pattern, k)); };
  LayerBinding b{};
  b.drawOff = drawOffLayer(k, w("combiTable1Ds[{k}].u"), w("combiTable1Ds[{k}].tableID"),
                           w("tan.m_flow_in[{k}]"), w("tan.draHeaTra.draHeaTra[{k}]"),
                           w("tan.draHeaTra.mixZon[{k}]"));
  b.inflow = w("tan.buoHeaTra.qIn.QIn[{k}]");
  b.exchange = w("tan.buoHeaTra.QDotFlu[{k}]");
  b.buoyancy = w("tan.buoHeaTra.buoHeaTra[{k}]");
  b.fitting = w("tan.heaWatFit[{k}].Q_flow");
  b.jacket = w("tan.tanJac[{k}].opa_a.Q_flow");
  b.heatFlow = w("tan.vol[{k}].heatPort.Q_flow");
  b.phase = w("tan.vol[{k}].dynBal.medium.state.phase");
  b.medium = layerMedium(k, n);
  if (k < layers) {
    const std::string splice = "Buildings.Utilities.Math.Functions.spliceFunction(1, 0, ";
    const std::string Tk = portTemperatureName(k), Tnext = portTemperatureName(k + 1);
    // The texts spell out the arguments that storeBuoyancy passes, so the constants 0.0099, 0.0101
    // and 0.0001 have to be changed in both places together.
    b.fromNextText = keepCallText(splice + "0.0099+" + Tnext + "-" + Tk + ", 0.0001)");
    b.toNextText = keepCallText(splice + Tk + "-" + Tnext + "-0.0101, 0.0001)");
  }
  b.bubble = relationOf(row.bubbleRelation, k, "boilingcurve_p", "<", 1);
  b.dew = relationOf(row.bubbleRelation + 1, k, "dewcurve_p", ">", 0);
  b.phaseName = memberText("tan.vol[{k}].dynBal.medium.state.phase", k);
  b.recordText = layerRecordCallText(k);
  // The record's call text is nested inside this one, so recordText has to be set first.
  b.densityText = keepCallText(
      memberText("Modelica.Media.Water.IF97_Utilities.rho_props_ph(\n"
                 "tan.vol[{k}].dynBal.medium.p, \ntan.vol[{k}].dynBal.medium.h, \n", k) +
      std::string(b.recordText) + ")");
  b.pressureText = memberText("tan.vol[{k}].dynBal.medium.p", k);
  b.densityName = memberText("tan.vol[{k}].dynBal.medium.d", k);
  return b;
}

// Built on the first call and kept for the program's life, which is why layerRelation may hand out
// pointers into it.
const LayerRecords& records() {
  static const LayerRecords built = [] {
    LayerRecords r;
    for (const LayerBlockRow& row : layerBlockTable) r.bindings[row.k] = bind(row, r.names);
    // Spells out the divisor of QIn[20] as "20-(strLay[1]+...+strLay[19])" with full variable
    // names, matching the sum formed in storeStratificationTotals.
    std::string denominator = "20-(";
    for (int k = 1; k <= layers; ++k) {
      r.heaBelStr[k] = r.names.w(memberText("tan.buoHeaTra.heaSum1.heaBelStr[{k}]", k));
      if (k < layers) {
        r.strLay[k] = r.names.w(memberText("tan.buoHeaTra.strLay.strLay[{k}]", k));
        denominator += memberText(k == 1 ? "tan.buoHeaTra.strLay.strLay[{k}]"
                                         : "+tan.buoHeaTra.strLay.strLay[{k}]", k);
      }
    }
    r.denominatorText = keepCallText(denominator + ")");
    r.QBelStrTot = r.names.w("tan.buoHeaTra.heaSum1.QBelStrTot");
    r.baseFlow = r.names.w("tan.tanBas.opa_a.Q_flow");
    r.topInnerFlow = r.names.w("tan.tanTop.opa_a.Q_flow");
    r.topOuterFlow = r.names.w("tan.tanTop.opa_b.Q_flow");
    return r;
  }();
  return built;
}

double splice(const char* text, double x) {
  return framedCall(text, [x] {
    return Buildings::Utilities::Math::Functions::spliceFunction(1, 0, x, 0.0001);
  });
}

// Layer 15's totals: heaBelStr[20], QBelStrTot and QIn[20].
void storeStratificationTotals(ChainPass& p, const LayerRecords& r) {
  const double* W = p.call.W;
  // Has to come before the sum below, which runs to element 20; elements 1 to 19 are only read
  // here and must already be in W.
  storeW(p, r.heaBelStr[20], W[r.bindings[20].exchange] + W[r.baseFlow]);
  double total = W[r.heaBelStr[1]];
  for (int k = 2; k <= layers; ++k) total = total + W[r.heaBelStr[k]];
  storeW(p, r.QBelStrTot, total);
  // Added from element 1 upwards; another order could change the last bits of the result.
  double stratified = W[r.strLay[1]];
  for (int k = 2; k < layers; ++k) stratified = stratified + W[r.strLay[k]];
  // Spreads the total over the layers not counted as stratified: with three strLay values of 1 and
  // the others 0, QBelStrTot is divided by 17.
  storeW(p, r.bindings[20].inflow,
         guardedDivide("tan.buoHeaTra.heaSum1.QBelStrTot", W[r.QBelStrTot], r.denominatorText,
                       20 - stratified));
}

// Steps 5 and 6: the splice weights, QIn[k] and buoHeaTra[k] (layer 1 adds the top's
// outer-surface flow).
void storeBuoyancy(ChainPass& p, const LayerRecords& r, const LayerBinding& b, bool top) {
  const double* W = p.call.W;
  const double Tk = W[b.drawOff.T], Tnext = W[b.drawOff.Tnext];
  // w1 is 1 while Tk exceeds Tnext by less than 0.0098, and w2 is 1 once it does so by more than
  // 0.0102; both fall smoothly to 0 at a difference of 0.0100, so they do not overlap. Equal
  // temperatures give w1 = 1, w2 = 0 and QIn[k] = QIn[20]; a layer 0.5 K warmer than the next
  // gives w1 = 0, w2 = 1 and QIn[k] = its own exchange flow, which leaves no buoyancy flow apart
  // from the top's term.
  const double w1 = splice(b.fromNextText, 0.0099 + Tnext - Tk);
  const double w2 = splice(b.toNextText, Tk - Tnext - 0.0101);
  storeW(p, b.inflow, W[r.bindings[20].inflow] * w1 + W[b.exchange] * w2);
  if (top)
    storeW(p, b.buoyancy, (W[b.inflow] - W[b.exchange]) + W[r.topOuterFlow]);
  else
    storeW(p, b.buoyancy, W[b.inflow] - W[b.exchange]);
}

// Step 7 of a layer without top or base terms: the net heat flow into the volume.
void storeHeatFlow(ChainPass& p, const LayerBinding& b) {
  const double* W = p.call.W;
  // Reads the buoyancy flow just stored. As that is QIn[k] minus the exchange flow, the exchange
  // cancels: with exchange 50, QIn[k] 20, jacket 5 and no other flows, buoyancy is -30 and the
  // result 0 - 50 - 5 + 0 + 30 = -25, which is -5 - 20.
  storeW(p, b.heatFlow, W[b.fitting] - W[b.exchange] - W[b.jacket] + W[b.drawOff.heatFlow] -
                            W[b.buoyancy]);
}

// Steps 8 to 14: the phase through the two relations, the record, d, u and m.
void storePhaseAndProperties(ChainPass& p, const LayerBinding& b, const LayerBlockRow& row) {
  ModelCall& c = p.call;
  const LayerMedium& v = b.medium;
  const double h = c.X[v.h];
  // The two saturation enthalpies are not computed here; they must already be in the layer's chain
  // temporaries for the current pressure.
  const double* bubbleCurve = Chain.ChainTemporaries + chainSlot::mediumFirst(row.k);
  const double hBubble = bubbleCurve[chainSlot::mediumLiquidEnthalpy];
  const double hDew = bubbleCurve[chainSlot::mediumVapourEnthalpy];
  // The relations are passed as callables so that the dew relation is evaluated only when the
  // bubble relation does not hold; evaluating both up front would change which relations are
  // asked.
  const int phase = layerPhase(
      [&] { return evaluateRelation(b.bubble, h - hBubble, h, c.Z, c.ModelControl) != 0; },
      [&] { return evaluateRelation(b.dew, h - hDew, h, c.Z, c.ModelControl) != 0; },
      c.W[v.p]);
  storeW(p, b.phase, phase);
  // One memo per table row, kept between calls so that layers do not overwrite each other's state.
  // The index is the row's distance from the table start, so row must refer to an element of
  // layerBlockTable itself, not to a copy.
  static WaterStateMemo kept[layerBlockCount];
  IF97BaseTwoPhase aux{};
  framedCall(b.recordText, [&] {
    // The phase is held in W as a double, so it is converted back to an integer for the property
    // call.
    return keptWaterBaseProp_ph(kept[&row - layerBlockTable], &aux, c.W[v.p], c.X[v.h],
                                checkedInteger(c.W[b.phase], b.phaseName), 0);
  });
  keepLayerRecord(chainSlot::layerRecord(row.k), aux);
  // Takes the density from the record just computed instead of evaluating the properties again. It
  // is stored before u and m because both read it from W.
  storeW(p, v.d, framedCall(b.densityText, [&] { return aux.rho; }));
  // u = h - p/d: with h = 251000, p = 300000 and d = 1000 the quotient is 300 and u is 250700.
  storeW(p, v.u, c.X[v.h] - guardedDivide(b.pressureText, c.W[v.p], b.densityName, c.W[v.d]));
  storeW(p, v.m, c.W[v.V] * c.W[v.d]);
}

}  // namespace

const char* strataDenominatorText() { return records().denominatorText; }

const RelationBlock* layerRelation(int relation) {
  for (const LayerBlockRow& row : layerBlockTable) {
    const LayerBinding& b = records().bindings[row.k];
    if (b.bubble.number == relation) return &b.bubble;
    if (b.dew.number == relation) return &b.dew;
  }
  return nullptr;
}

int layerBlockOfLink(int link) {
  for (int m = 0; m < layerBlockCount; ++m)
    if (layerBlockTable[m].link == link) return m;
  return -1;
}

// The index is used unchecked, so a caller must rule out the -1 that layerBlockOfLink returns for
// a link without a layer block.
int runLayerBlock(ChainPass& p, int member) {
  const LayerBlockRow& row = layerBlockTable[member];
  const LayerRecords& r = records();
  const LayerBinding& b = r.bindings[row.k];
  const double* W = p.call.W;
  switch (row.variant) {
    case layerTotals:
      // Must precede storeBuoyancy, which already uses the new QIn[20] for layer 15 itself.
      storeStratificationTotals(p, r);
      storeBuoyancy(p, r, b, false);
      storeHeatFlow(p, b);
      break;
    case layerBase: {
      readDrawOffFlow(p, b.drawOff);
      const double mixing = drawOffMixingHeat(p, b.drawOff);
      // The share outside the mixing zone is heated or cooled by the inlet water: with mixZone 0,
      // flow 0.1, c_p 4184, TIn 283 and T 303 it is -8368, to which the mixing heat is added. With
      // mixZone 1 only the mixing heat remains.
      storeW(p, b.drawOff.heatFlow,
             (1 - W[b.drawOff.mixZone]) * W[b.drawOff.massFlow] * W[slot::tan_draHeaTra_c_p] *
                     (W[slot::tan_draHeaTra_TIn] - W[b.drawOff.T]) +
                 mixing);
      // QIn[20] is not formed here but comes from layer 15's block. The base flow is subtracted
      // here and again in the balance below, where the two cancel, as it is already part of
      // heaBelStr[20].
      storeW(p, b.buoyancy, W[b.inflow] - W[b.exchange] - W[r.baseFlow]);
      storeW(p, b.heatFlow, W[b.fitting] - (W[r.baseFlow] + W[b.exchange]) - W[b.jacket] +
                                W[b.drawOff.heatFlow] - W[b.buoyancy]);
      break;
    }
    case layerTop:
      readDrawOffFlow(p, b.drawOff);
      storeDrawOffHeat(p, b.drawOff);
      storeBuoyancy(p, r, b, true);
      // The inner top flow is taken off here directly, while the outer one enters through the
      // buoyancy flow that storeBuoyancy extended for the top.
      storeW(p, b.heatFlow, W[b.fitting] - (W[r.topInnerFlow] + W[b.exchange]) - W[b.jacket] +
                                W[b.drawOff.heatFlow] - W[b.buoyancy]);
      break;
    default:
      readDrawOffFlow(p, b.drawOff);
      storeDrawOffHeat(p, b.drawOff);
      storeBuoyancy(p, r, b, false);
      storeHeatFlow(p, b);
      break;
  }
  storePhaseAndProperties(p, b, row);
  return statementsDone;
}

int checkLayerBlockMembers() {
  const LayerRecords& r = records();
  if (reportMissingName(r.names, "layer blocks") != 0) return 1;
  bool layer[layers + 1] = {};
  bool relation[107] = {};
  for (int m = 0; m < layerBlockCount; ++m) {
    const LayerBlockRow& row = layerBlockTable[m];
    const int bubble = row.bubbleRelation;
    // Leaves out the gap at 76 and 77 between the two relation ranges. A bubble number of 77 still
    // passes this test and is caught by the coverage loop at the end.
    const bool inRange = row.k >= 1 && row.k <= layers && bubble >= 64 && bubble + 1 <= 105 &&
                         bubble != 76 && bubble + 1 != 76 && bubble + 1 != 77;
    const bool rising = m == 0 || row.link > layerBlockTable[m - 1].link;
    // Each comparison works both ways: layer 15 must have the totals variant, and no other layer
    // may have it; likewise for layers 20 and 1.
    const bool variantFits = (row.variant == layerTotals) == (row.k == 15) &&
                             (row.variant == layerBase) == (row.k == 20) &&
                             (row.variant == layerTop) == (row.k == 1);
    // inRange is tested first so that the array lookups after it stay within bounds. The Z rule
    // gives two elements per relation: bubble relation 64 starts at 2 * 64 - 2 = 126, dew relation
    // 65 at 128.
    if (!inRange || !rising || !variantFits || layer[row.k] || relation[bubble] ||
        relation[bubble + 1] || row.firstZ != 2 * bubble - 2 || isWallAlgebraLink(row.link)) {
      printMessageFormat(messageError,
                         "Layer blocks: layer %d (link %d, relations %d and %d, Z %d) out of "
                         "order, out of range or repeated.\n",
                         row.k, row.link, bubble, bubble + 1, row.firstZ);
      return 1;
    }
    layer[row.k] = relation[bubble] = relation[bubble + 1] = true;
  }
  // Fails when a relation from 64 to 105 was not claimed by a row, or when 76 or 77 was.
  for (int i = 64; i <= 105; ++i)
    if (relation[i] == (i == 76 || i == 77)) {
      printMessageFormat(messageError, "Layer blocks: relation %d not covered.\n", i);
      return 1;
    }
  return 0;
}
