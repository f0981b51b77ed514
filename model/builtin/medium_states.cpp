// Families B, C and D of the media and the volumes' saturation data.
#include "model/builtin/medium_states.h"

#include <string>

#include "builtin_variables.h"
#include "common/model_error.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/checked_conversion.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"
#include "model/functions/if97_basic.h"
#include "model/functions/if97_regions.h"
#include "model/functions/if97_water_properties.h"
#include "model/functions/medium_state.h"
#include "model/interface/model_statics.h"
#include "runtime/real_arrays.h"

namespace {

namespace IF97 = Modelica::Media::Water::IF97_Utilities;
namespace Regions = Modelica::Media::Water::IF97_Utilities::BaseIF97::Regions;
namespace Basic = Modelica::Media::Water::IF97_Utilities::BaseIF97::Basic;
namespace WaterIF97 = Modelica::Media::Water::WaterIF97_ph;

constexpr int sourceCount = 20;

// The mass fractions of pure water, passed to the state function by a wrap over this
// storage (never written).
double pureWaterMassFractions[1] = {1.0};

// The default state's pressure (Pa) and temperature (K).
constexpr double defaultPressure = 101325;
constexpr double defaultTemperature = 293.15;

// The call texts of one source, k written in every bracket of the source's own names.
struct SourceTexts {
  const char* inflowRecord;     // waterBaseProp_pT(p, T, 0)
  const char* inflowEnthalpy;   // h_props_pT
  const char* boilingCurve;
  const char* liquidEnthalpy;   // hvl_p of the boiling curve
  const char* dewCurve;
  const char* vapourEnthalpy;   // hvl_p of the dew curve
  const char* mediumRecord;     // waterBaseProp_ph(p, h, phase, 0)
  const char* mediumDensity;    // rho_props_ph
  const char* mediumTemperature;   // T_props_ph
  const char* pressure;         // operand texts of medium.u
  const char* density;
  const char* saturation;       // tsat(p)
  const char* stateDensity;     // rho_props_pT
  const char* volumeSaturation;   // tsat of the volume's pressure
};

struct MediumTexts {
  SourceTexts source[sourceCount + 1];
  const char* defaultRecord;         // the cached default state's call
  const char* defaultHeatCapacity;   // cp_props_ph, cut to 400 characters
};

const MediumTexts& texts() {
  static const MediumTexts kept = [] {
    MediumTexts t{};
    const std::string recordPT =
        "Modelica.Media.Water.IF97_Utilities.waterBaseProp_pT(tan.boundary[{k}].p, "
        "tan.boundary[{k}].T, 0)";
    const std::string recordPH =
        "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.boundary[{k}].p, "
        "tan.boundary[{k}].ports[1].h_outflow, tan.boundary[{k}].medium.state.phase, 0)";
    const std::string boiling =
        "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.boilingcurve_p(tan.boundary[{k}].p)";
    const std::string dew =
        "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.dewcurve_p(tan.boundary[{k}].p)";
    const std::string hvl = "Modelica.Media.Water.IF97_Utilities.BaseIF97.Regions.hvl_p(\n"
                            "tan.boundary[{k}].p, \n";
    const std::string propsPT = "(\ntan.boundary[{k}].p, \ntan.boundary[{k}].T, \n" + recordPT + ")";
    const std::string propsPH =
        "(\ntan.boundary[{k}].p, \ntan.boundary[{k}].ports[1].h_outflow, \n" + recordPH + ")";
    for (int k = 1; k <= sourceCount; ++k) {
      SourceTexts& s = t.source[k];
      s.inflowRecord = memberText(recordPT.c_str(), k);
      s.inflowEnthalpy =
          memberText(("Modelica.Media.Water.IF97_Utilities.h_props_pT" + propsPT).c_str(), k);
      s.boilingCurve = memberText(boiling.c_str(), k);
      s.liquidEnthalpy = memberText((hvl + boiling + ")").c_str(), k);
      s.dewCurve = memberText(dew.c_str(), k);
      s.vapourEnthalpy = memberText((hvl + dew + ")").c_str(), k);
      s.mediumRecord = memberText(recordPH.c_str(), k);
      s.mediumDensity =
          memberText(("Modelica.Media.Water.IF97_Utilities.rho_props_ph" + propsPH).c_str(), k);
      s.mediumTemperature =
          memberText(("Modelica.Media.Water.IF97_Utilities.T_props_ph" + propsPH).c_str(), k);
      s.pressure = memberText("tan.boundary[{k}].p", k);
      s.density = memberText("tan.boundary[{k}].medium.d", k);
      s.saturation = memberText(
          "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat(tan.boundary[{k}].p)", k);
      s.stateDensity =
          memberText(("Modelica.Media.Water.IF97_Utilities.rho_props_pT" + propsPT).c_str(), k);
      s.volumeSaturation = memberText(
          "Modelica.Media.Water.IF97_Utilities.BaseIF97.Basic.tsat(tan.vol[{k}].dynBal.medium.p)",
          k);
    }
    const std::string state =
        "Modelica.Media.Water.WaterIF97_ph.setState_pTX_Unique'\"3E1352A0\"'(101325, 293.15, "
        "{1.0}, 0)";
    t.defaultRecord = keepCallText("Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(" +
                                   state + ".p, " + state + ".h, " + state + ".phase, 0)");
    // The translator wrote the folded record of the state at (p, T) into the call; the
    // text is longer than 400 characters and kept cut (only its first 397 characters
    // count).
    t.defaultHeatCapacity = keepCallText(
        "Modelica.Media.Water.IF97_Utilities.cp_props_ph(\n101325, \n"
        "Modelica.Media.Water.IF97_Utilities.h_props_pT(\n101325, \n293.15, \n"
        "Modelica.Media.Common.IF97BaseTwoPhase(\nphase = 1, \nregion = 1, \np = 101325, \n"
        "T = 293.15, \nh = 84013.0581525969, \nR = 461.526, \ncp = 4184.79409477555, \n"
        "cv = 4157.43685131455, \nrho = 998.206092467947, \ns = 296.48264655725, \n"
        "pt = 0.0, \npd = 0.0, \nvt = 2.0698144861508E-007, \n"
        "vp = -4.59071579951415E-013, \nx = 0.0, \ndpT = 0.0\n)))");
    return t;
  }();
  return kept;
}

// The record's fields into consecutive slots from first, in stored order.
void cacheRecord(int first, const IF97BaseTwoPhase& r) {
  const double fields[if97RecordSlots] = {
      r.R, r.T, r.cp, r.cv, r.dpT, r.h, r.p, r.pd, static_cast<double>(r.phase), r.pt,
      static_cast<double>(r.region), r.rho, r.s, r.vp, r.vt, r.x};
  for (int f = 0; f < if97RecordSlots; ++f) Chain.ChainTemporaries[first + f] = fields[f];
}

void cacheCurve(int first, const BoundaryCurveProperties& c) {
  const double fields[curveRecordSlots] = {
      c.R, c.T, c.cp, c.cv, c.d, c.dpT, c.h, c.pd, c.pt, static_cast<double>(c.region3boundary),
      c.s, c.vp, c.vt};
  for (int f = 0; f < curveRecordSlots; ++f) Chain.ChainTemporaries[first + f] = fields[f];
}

double cached(int slot) { return Chain.ChainTemporaries[slot]; }

// The stored phase as the Integer argument of waterBaseProp_ph: only 1.0 and 2.0 are
// converted; anything else (NaN among it) ends in the conversion's model error.
int phaseArgument(double phase, const char* name) {
  if (phase == 1.0) return 1;
  if (phase == 2.0) return 2;
  reportIntegerConversion(name, phase);
}

// The default state's record: three states at (101325 Pa, 293.15 K), each with its own
// wrap of the mass fractions, give phase, h and p in that order; then waterBaseProp_ph.
IF97BaseTwoPhase defaultStateRecord() {
  ThermodynamicState state;
  RealArray X = RealArrayWrap(pureWaterMassFractions, 1, 1);
  const int phase =
      WaterIF97::setState_pTX_Unique3E1352A0(&state, defaultPressure, defaultTemperature, X, 0)
          ->phase;
  X = RealArrayWrap(pureWaterMassFractions, 1, 1);
  const double h =
      WaterIF97::setState_pTX_Unique3E1352A0(&state, defaultPressure, defaultTemperature, X, 0)->h;
  X = RealArrayWrap(pureWaterMassFractions, 1, 1);
  const double p =
      WaterIF97::setState_pTX_Unique3E1352A0(&state, defaultPressure, defaultTemperature, X, 0)->p;
  IF97BaseTwoPhase record;
  IF97::waterBaseProp_ph(&record, p, h, phase, 0);
  return record;
}

struct DefaultStateInstanceData {
  int slots;      // first ChainTemporaries slot of the cached record
  int variable;   // W element
};

DefaultStateInstanceData defaultInstance(int instance) {
  if (instance == defaultStateDrawOff)
    return {chainSlot::drawOffDefaultState, slot::tan_draHeaTra_c_p};
  return {chainSlot::tankDefaultState, slot::tan_c_p};
}

// The statements that both forms of the medium family share, for source k.

// The phase from fresh curve calls: under the boiling curve's hvl_p text, phase 1 when the
// saturated-liquid enthalpy is above h; otherwise, under the dew curve's text, 1 when the
// saturated-vapour enthalpy is below h or p is above the critical pressure, else 2.
void phaseStatement(ChainPass& p, int k) {
  const SourceTexts& t = texts().source[k];
  EquationCallScope scope(t.liquidEnthalpy);
  const double pressure = p.call.DP[slot::tan_boundary_k_p[k]];
  const double h = p.call.W[slot::tan_boundary_k_ports_1_h_outflow[k]];
  BoundaryCurveProperties c;
  double phase;
  if (Regions::boilingcurve_p(&c, pressure)->h > h) {
    phase = 1;
  } else {
    EquationCallFrame.name = t.vapourEnthalpy;
    if (Regions::dewcurve_p(&c, pressure)->h < h) phase = 1;
    else if (pressure > criticalPressure) phase = 1;
    else phase = 2;
  }
  storeW(p, slot::tan_boundary_k_medium_state_phase[k], phase);
}

// waterBaseProp_ph(p, h, phase, 0) of source k, the stored phase converted.
IF97BaseTwoPhase mediumRecordOf(const ChainPass& p, int k) {
  const int phase = slot::tan_boundary_k_medium_state_phase[k];
  IF97BaseTwoPhase r;
  IF97::waterBaseProp_ph(&r, p.call.DP[slot::tan_boundary_k_p[k]],
                         p.call.W[slot::tan_boundary_k_ports_1_h_outflow[k]],
                         phaseArgument(p.call.W[phase], wName(phase)), 0);
  return r;
}

// waterBaseProp_pT(p, T, 0) of source k.
IF97BaseTwoPhase inflowRecordOf(const ChainPass& p, int k) {
  IF97BaseTwoPhase r;
  IF97::waterBaseProp_pT(&r, p.call.DP[slot::tan_boundary_k_p[k]],
                         p.call.DP[slot::tan_boundary_k_T[k]], 0);
  return r;
}

// Statements of the internal energy (h - p / medium.d, guarded), the Celsius temperature,
// the pressure in bar and the saturation temperature, numbered 1 to 4.
void mediumConversion(ChainPass& p, int k, int statement) {
  const SourceTexts& t = texts().source[k];
  const double* W = p.call.W;
  const double pressure = p.call.DP[slot::tan_boundary_k_p[k]];
  switch (statement) {
    case 1: {
      const double h = W[slot::tan_boundary_k_ports_1_h_outflow[k]];
      storeW(p, slot::tan_boundary_k_medium_u[k],
             h - guardedDivide(t.pressure, pressure, t.density, W[slot::tan_boundary_k_medium_d[k]]));
      break;
    }
    case 2:
      storeW(p, slot::tan_boundary_k_medium_T_degC[k], W[slot::tan_boundary_k_medium_T[k]] - 273.15);
      break;
    case 3:
      storeW(p, slot::tan_boundary_k_medium_p_bar[k], 1e-05 * pressure);
      break;
    default: {
      EquationCallScope scope(t.saturation);
      storeW(p, slot::tan_boundary_k_medium_sat_Tsat[k], Basic::tsat(pressure));
      break;
    }
  }
}
constexpr int mediumConversions = 4;

}  // namespace

void runInflowState(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const SourceTexts& t = texts().source[k];
  const double* DP = p.call.DP;
  const int record = chainSlot::inflowRecord(k);
  const int outflow = slot::tan_boundary_k_ports_1_h_outflow[k];
  if (window.take()) storeW(p, slot::tan_vol_k_dynBal_medium_p[k], DP[slot::tan_boundary_k_p[k]]);
  if (window.take() && Model.ParametersChanged != 0) {
    EquationCallScope scope(t.inflowRecord);
    cacheRecord(record, inflowRecordOf(p, k));
  }
  if (window.take()) {
    EquationCallScope scope(t.inflowEnthalpy);
    storeW(p, outflow, cached(record + if97h));
  }
  if (window.take())
    Chain.SavedInitialValues[savedSlot::sourceOutflowEnthalpy(k)] = p.call.W[outflow];
}

void runInflowStateDirect(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  if (window.take()) storeW(p, slot::tan_vol_k_dynBal_medium_p[k], DP[slot::tan_boundary_k_p[k]]);
  if (window.take()) {
    EquationCallScope scope(texts().source[k].inflowEnthalpy);
    storeW(p, slot::tan_boundary_k_ports_1_h_outflow[k], inflowRecordOf(p, k).h);
  }
}

void runBoundaryMedium(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const SourceTexts& t = texts().source[k];
  const double* DP = p.call.DP;
  const int b = chainSlot::mediumFirst(k);
  const int record = b + chainSlot::mediumRecord;
  const bool changed = Model.ParametersChanged != 0;

  // 1-4: the curve records and their enthalpies.
  if (window.take() && changed) {
    EquationCallScope scope(t.boilingCurve);
    BoundaryCurveProperties c;
    Regions::boilingcurve_p(&c, DP[slot::tan_boundary_k_p[k]]);
    cacheCurve(b + chainSlot::mediumBoilingCurve, c);
  }
  if (window.take() && changed) {
    EquationCallScope scope(t.liquidEnthalpy);
    Chain.ChainTemporaries[b + chainSlot::mediumLiquidEnthalpy] =
        cached(b + chainSlot::mediumBoilingCurve + curveH);
  }
  if (window.take() && changed) {
    EquationCallScope scope(t.dewCurve);
    BoundaryCurveProperties c;
    Regions::dewcurve_p(&c, DP[slot::tan_boundary_k_p[k]]);
    cacheCurve(b + chainSlot::mediumDewCurve, c);
  }
  if (window.take() && changed) {
    EquationCallScope scope(t.vapourEnthalpy);
    Chain.ChainTemporaries[b + chainSlot::mediumVapourEnthalpy] =
        cached(b + chainSlot::mediumDewCurve + curveH);
  }
  // 5: the phase, from fresh curve calls.
  if (window.take()) phaseStatement(p, k);
  // 6-8: the record at (p, h, phase) and the two fields taken from it.
  if (window.take() && changed) {
    EquationCallScope scope(t.mediumRecord);
    cacheRecord(record, mediumRecordOf(p, k));
  }
  if (window.take()) {
    EquationCallScope scope(t.mediumDensity);
    storeW(p, slot::tan_boundary_k_medium_d[k], cached(record + if97rho));
  }
  if (window.take()) {
    EquationCallScope scope(t.mediumTemperature);
    storeW(p, slot::tan_boundary_k_medium_T[k], cached(record + if97T));
  }
  // 9-12: internal energy, Celsius temperature, pressure in bar, saturation temperature.
  for (int c = 1; c <= mediumConversions; ++c)
    if (window.take()) mediumConversion(p, k, c);
  // 13: the density at the source's parameters, from family B's record.
  if (window.take()) {
    EquationCallScope scope(t.stateDensity);
    storeW(p, slot::tan_boundary_k_state_d[k], cached(chainSlot::inflowRecord(k) + if97rho));
  }
}

void runBoundaryMediumDirect(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const SourceTexts& t = texts().source[k];
  if (window.take()) phaseStatement(p, k);
  if (window.take()) {
    EquationCallScope scope(t.mediumDensity);
    storeW(p, slot::tan_boundary_k_medium_d[k], mediumRecordOf(p, k).rho);
  }
  if (window.take()) {
    EquationCallScope scope(t.mediumTemperature);
    storeW(p, slot::tan_boundary_k_medium_T[k], mediumRecordOf(p, k).T);
  }
  for (int c = 1; c <= mediumConversions; ++c)
    if (window.take()) mediumConversion(p, k, c);
  if (window.take()) {
    EquationCallScope scope(t.stateDensity);
    storeW(p, slot::tan_boundary_k_state_d[k], inflowRecordOf(p, k).rho);
  }
}

void runDefaultState(ChainPass& p, int instance, int from, int to) {
  AssignmentWindow window{from, to};
  const DefaultStateInstanceData d = defaultInstance(instance);
  if (window.take() && Model.InitialCall != 0) {
    framedCallReleasing(texts().defaultRecord, [&] { cacheRecord(d.slots, defaultStateRecord()); });
  }
  if (window.take()) {
    EquationCallScope scope(texts().defaultHeatCapacity);
    storeW(p, d.variable, cached(d.slots + if97cp));
  }
}

void runDefaultStateDirect(ChainPass& p, int instance, int from, int to) {
  AssignmentWindow window{from, to};
  const DefaultStateInstanceData d = defaultInstance(instance);
  if (window.take())
    framedCallReleasing(texts().defaultHeatCapacity,
                        [&] { storeW(p, d.variable, defaultStateRecord().cp); });
}

void runVolumeSaturation(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const int pressure = slot::tan_vol_k_dynBal_medium_p[k];
  if (window.take())
    storeW(p, slot::tan_vol_k_dynBal_medium_p_bar[k], 1e-05 * p.call.W[pressure]);
  if (window.take()) {
    EquationCallScope scope(texts().source[k].volumeSaturation);
    storeW(p, slot::tan_vol_k_dynBal_medium_sat_Tsat[k], Basic::tsat(p.call.W[pressure]));
  }
}

void buildMediumCallTexts() { texts(); }
