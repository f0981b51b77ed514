// The all-variables section.
#include "model/builtin/all_variables.h"

#include <array>
#include <string>
#include <vector>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/layer_record.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/volume_systems.h"
#include "model/functions/if97_water_properties.h"

// The last relation runAllVariablesSection evaluates. Its second text writes the difference the
// way the code there forms it, demand minus threshold, so a positive difference belongs to a true
// relation; keep the two in step.
const RelationBlock flameSwitchRelation = {106, "add.y > burn.T_AD_flame.const1.k",
                                           "(add.y)-(burn.T_AD_flame.const1.k)", 0};

namespace {

// Sections are numbered 1..20 here, as in the variable names. The factor 0.05 of the mean wall
// temperature and the special last section in flueWallSurface both depend on this count.
constexpr int volumes = 20;

// The texts of one volume. They are made from patterns local to the builder in textsOf, so what
// memberText returns has to outlive the pattern passed to it.
struct VolumeTexts {
  const char* temperature;   // the T_props_ph use of the kept record
  const char* derivative;    // the T_ph_der call
  const char* phase;         // the record's phase and region, for the conversion message
  const char* region;
};

// All volumes' texts are built on the first call and kept for the life of the process, so later
// calls only index the array. Element 0 stays all null, and k is not range-checked: callers pass
// 1..20.
const VolumeTexts& textsOf(int k) {
  static const std::array<VolumeTexts, volumes + 1> texts = [] {
    std::array<VolumeTexts, volumes + 1> t{};
    const std::string record =
        "Modelica.Media.Water.IF97_Utilities.waterBaseProp_ph(tan.vol[{k}].dynBal.medium.p, "
        "tan.vol[{k}].dynBal.medium.h, tan.vol[{k}].dynBal.medium.state.phase, 0)";
    // The record's own call is nested as the last argument of the outer calls, so its pattern is
    // written once and serves four texts: both calls, the phase and the region.
    const std::string state =
        "\ntan.vol[{k}].dynBal.medium.p, \ntan.vol[{k}].dynBal.medium.h, \n" + record;
    const std::string temperature = "Modelica.Media.Water.IF97_Utilities.T_props_ph(" + state + ")";
    const std::string derivative = "Modelica.Media.Water.IF97_Utilities.T_ph_der(" + state +
                                   ", \n0.0, \nder(tan.vol[{k}].dynBal.medium.h))";
    // This k is the lambda's own, not the parameter: whichever volume is asked for first, every
    // volume is filled.
    for (int k = 1; k <= volumes; ++k) {
      t[k].temperature = memberText(temperature.c_str(), k);
      t[k].derivative = memberText(derivative.c_str(), k);
      t[k].phase = memberText((record + ".phase").c_str(), k);
      t[k].region = memberText((record + ".region").c_str(), k);
    }
    return t;
  }();
  return texts[k];
}

// target := minuend - subtrahend, W elements.
struct Difference {
  // Holds indices into W, not values, so one static list serves every pass.
  int target, minuend, subtrahend;
};

// tan.flueWall[k].opa_b.T; for k = 20 the variable that name stands for.
int flueWallSurface(int k) {
  // Section 20 never reads the table. The wall differences, the layer differences and the mean all
  // take the surface through this function, so they agree on which variable it is.
  return k < volumes ? slot::tan_flueWall_k_opa_b_T[k] : slot::tan_T_WL_avg_20;
}

// Three lists rather than one because other statements stand between them: the mean and the jacket
// heat follow the walls, the Celsius temperatures follow the layers.
struct Differences {
  std::vector<Difference> walls;        // flue walls, jackets, top, base
  std::vector<Difference> layers;       // flue-wall layers; jacket layers outer after inner
  std::vector<Difference> topAndBase;   // the top's two layers, the base's layer
};

const Differences& differences() {
  static const Differences built = [] {
    Differences d;
    for (int k = 1; k <= volumes; ++k)
      d.walls.push_back({slot::tan_flueWall_k_opa_dT[k], slot::tan_flueWall_k_opa_a_T[k],
                         flueWallSurface(k)});
    for (int k = 1; k <= volumes; ++k)
      d.walls.push_back({slot::tan_tanJac_k_opa_dT[k], slot::tan_tanJac_k_opa_a_T[k],
                         slot::tan_tanJac_k_opa_b_T[k]});
    d.walls.push_back({slot::tan_tanTop_opa_dT, slot::tan_tanTop_opa_a_T, slot::tan_tanTop_opa_b_T});
    d.walls.push_back({slot::tan_tanBas_opa_dT, slot::tan_tanBas_opa_a_T, slot::burn_heaPorTop_T});

    // A flue wall has a single layer, so its layer difference has the same two operands as the
    // wall's own difference above.
    for (int k = 1; k <= volumes; ++k)
      d.layers.push_back({slot::tan_flueWall_k_opa_lay_1_dT[k], slot::tan_flueWall_k_opa_a_T[k],
                          flueWallSurface(k)});
    for (int k = 1; k <= volumes; ++k) {
      // Layer 1 runs from surface a to the joint between the layers, layer 2 from the joint to
      // surface b. With 330, 310 and 295 K the differences are 20 and 15, together the jacket's
      // 35.
      d.layers.push_back({slot::tan_tanJac_k_opa_lay_1_dT[k], slot::tan_tanJac_k_opa_a_T[k],
                          slot::tan_tanJac_k_opa_lay_1_port_b_T[k]});
      d.layers.push_back({slot::tan_tanJac_k_opa_lay_2_dT[k],
                          slot::tan_tanJac_k_opa_lay_1_port_b_T[k], slot::tan_tanJac_k_opa_b_T[k]});
    }

    d.topAndBase = {
        {slot::tan_tanTop_opa_lay_1_dT, slot::tan_tanTop_opa_a_T, slot::tan_tanTop_opa_lay_1_port_b_T},
        {slot::tan_tanTop_opa_lay_2_dT, slot::tan_tanTop_opa_lay_1_port_b_T, slot::tan_tanTop_opa_b_T},
        {slot::tan_tanBas_opa_lay_1_dT, slot::tan_tanBas_opa_a_T, slot::burn_heaPorTop_T}};
    return d;
  }();
  return built;
}

// Works strictly in list order and reads the operands from W at that moment, so they must have
// been stored before the list is run.
void storeDifferences(ChainPass& p, const std::vector<Difference>& list) {
  const double* W = p.call.W;
  for (const Difference& d : list) storeW(p, d.target, W[d.minuend] - W[d.subtrahend]);
}

}  // namespace

const char* keptTemperatureCallText(int k) { return textsOf(k).temperature; }
const char* temperatureDerivativeCallText(int k) { return textsOf(k).derivative; }

int runAllVariablesSection(ChainPass& p) {
  // W also shows what storeW has just written: the Celsius temperatures, the collected heat and
  // the flame switch read values stored earlier in this same function, so the statements cannot be
  // reordered freely.
  const double* W = p.call.W;
  const Differences& d = differences();

  // The medium temperatures: the T field of each layer's kept record.
  for (int k = 1; k <= volumes; ++k)
    storeFolded(p, textsOf(k).temperature, slot::tan_vol_k_dynBal_medium_T[k],
                Chain.ChainTemporaries[chainSlot::layerRecord(k) + if97T]);

  // The internal energies in the order of the volume systems.
  for (const VolumeSystemRow& row : volumeSystemTable)
    storeW(p, slot::tan_vol_k_dynBal_U[row.k],
           W[slot::tan_vol_k_dynBal_m[row.k]] * W[slot::tan_vol_k_dynBal_medium_u[row.k]]);

  // dT/dt at constant pressure from the kept record and the enthalpy derivative.
  for (int k = 1; k <= volumes; ++k) {
    const VolumeTexts& texts = textsOf(k);
    // The record is rebuilt inside the framed call, so an error in converting its phase or region
    // is raised under the same call text as one in T_ph_der.
    const double derivative = framedCall(texts.derivative, [&] {
      const IF97BaseTwoPhase aux =
          rebuildLayerRecord(chainSlot::layerRecord(k), texts.phase, texts.region);
      // The pressure derivative is passed as 0.0, leaving only the enthalpy term. F must already
      // hold the enthalpy derivatives of this pass.
      return Modelica::Media::Water::IF97_Utilities::T_ph_der(
          W[slot::tan_vol_k_dynBal_medium_p[k]], p.call.X[slot::tan_vol_k_dynBal_medium_h[k]],
          aux, 0.0, p.call.F[slot::tan_vol_k_dynBal_medium_der_h[k]]);
    });
    storeW(p, slot::tan_vol_k_dynBal_medium_der_T[k], derivative);
  }

  storeDifferences(p, d.walls);

  // The mean flue-wall temperature: the sum in section order times one twentieth.
  double sum = W[flueWallSurface(1)];
  // Added one by one from section 1, since another order could change the last bits of the sum.
  // Twenty walls at 330 K give 6600, and 0.05 times that is 330.
  for (int k = 2; k <= volumes; ++k) sum = sum + W[flueWallSurface(k)];
  storeW(p, slot::tan_T_WL_mean, 0.05 * sum);

  // The heat the jacket collects: each section's outer convection less its fitting's share.
  for (int k = 1; k <= volumes; ++k)
    storeW(p, slot::tan_theCol_port_a_k_Q_flow[k],
           W[slot::tan_convJacAmb_k_Q_flow[k]] - W[slot::tan_heaWatFit_k_Q_flow[k]]);
  double collected = W[slot::tan_theCol_port_a_k_Q_flow[1]];
  for (int k = 2; k <= volumes; ++k) collected = collected + W[slot::tan_theCol_port_a_k_Q_flow[k]];
  // The sign turns here: what the twenty section ports take in leaves through port b. Subtracting
  // it below therefore adds the collected heat: 2 W per section gives 40, port b gets -40, and
  // with 5 W from the top the air port gets 5 - (-40) = 45 W.
  storeW(p, slot::tan_theCol_port_b_Q_flow, -collected);
  storeW(p, slot::tan_Tair_port_Q_flow,
         W[slot::tan_convTopAmb_Q_flow] - W[slot::tan_theCol_port_b_Q_flow]);

  storeDifferences(p, d.layers);
  for (int k = 1; k <= volumes; ++k)
    storeW(p, slot::tan_vol_k_dynBal_medium_T_degC[k], W[slot::tan_vol_k_dynBal_medium_T[k]] - 273.15);
  storeDifferences(p, d.topAndBase);

  // The flame switch: the flame's temperature while heat is demanded above the threshold.
  const double demand = W[slot::add_y];
  const double difference = demand - p.call.DP[slot::burn_T_AD_flame_const1_k];
  const int burning =
      evaluateRelation(flameSwitchRelation, difference, demand, p.call.Z, p.call.ModelControl);
  storeW(p, slot::burn_T_AD_flame_switch1_u2, burning != 0 ? 1.0 : 0.0);
  // Chosen by the stored switch value, not by comparing the demand again, so the switch and the
  // temperature cannot disagree. When the relation is false the parameter const2.k is used.
  storeW(p, slot::burn_T_AD_flame_switch1_y,
         W[slot::burn_T_AD_flame_switch1_u2] != 0 ? W[slot::burn_T_AD_flame_y]
                                                 : p.call.DP[slot::burn_T_AD_flame_const2_k]);
  return statementsDone;
}
