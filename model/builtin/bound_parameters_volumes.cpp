// The volume step in its two forms, the recirculation flows and the inlet temperature.
#include "model/builtin/bound_parameters_volumes.h"

#include <cmath>

#include "builtin_variables.h"
#include "model/builtin/chain_statics.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/interface/model_statics.h"

namespace {

// Also marks the last zone in runSecondaryRecirculation, which is treated differently from the
// others.
constexpr int volumeCount = 20;

// Arrays have one extra entry so that the one-based volume number indexes them directly; entry 0
// stays null.
struct VolumeCallTexts {
  const char* enthalpy[volumeCount + 1];
  const char* density[volumeCount + 1];
};

// The first request for either kind of text builds both kinds for all 20 volumes.
const VolumeCallTexts& callTexts() {
  static const VolumeCallTexts texts = [] {
    VolumeCallTexts t{};
    for (int k = 1; k <= volumeCount; ++k) {
      t.enthalpy[k] = memberText(
          "Modelica.Media.Water.IF97_Utilities.h_props_pT(\ntan.vol[{k}].p_start, \n"
          "tan.vol[{k}].T_start, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_pT("
          "tan.vol[{k}].p_start, tan.vol[{k}].T_start, 0))", k);
      t.density[k] = memberText(
          "Modelica.Media.Water.IF97_Utilities.rho_props_pT(\ntan.vol[{k}].p_start, \n"
          "tan.vol[{k}].T_start, \nModelica.Media.Water.IF97_Utilities.waterBaseProp_pT("
          "tan.vol[{k}].p_start, tan.vol[{k}].T_start, 0))", k);
    }
    return t;
  }();
  return texts;
}

// Runs up to seven assignments for volume k; form changes the third and the seventh. The order
// matters because the third reads the nominal flow stored by the second, and in the bound form the
// seventh reads the density stored by the sixth. The volume size reads tan.VTan from W, so the
// parameter hand-down has to come first.
void volumeStep(ChainPass& p, int k, int form, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  const double* W = p.call.W;
  const int nominal = slot::tan_vol_k_m_flow_nominal[k];

  if (window.take()) storeW(p, slot::tan_vol_k_X_start_1[k], DP[slot::tan_X_start_1]);
  if (window.take()) storeW(p, nominal, DP[slot::tan_m_flow_nominal]);
  if (window.take()) {
    double small;
    if (form == volumeBoundForm) {
      // The absolute nominal flow is kept between calls in a chain temporary and refreshed when
      // ParametersChanged is nonzero. With the flag at zero the kept value is used, even if
      // W[nominal] now differs, so the first bound pass needs the flag set.
      double& kept = Chain.ChainTemporaries[chainSlot::volumeFlowNominal(k)];
      if (Model.ParametersChanged != 0) kept = std::fabs(W[nominal]);
      small = smallFlowFraction * kept;
    } else {
      // The initial form computes directly from W and leaves the kept temporary untouched.
      small = std::fabs(W[nominal]) * smallFlowFraction;
    }
    storeW(p, slot::tan_vol_k_m_flow_small[k], small);
  }
  if (window.take()) storeW(p, slot::tan_vol_k_V[k], volumeFraction * W[slot::tan_VTan]);
  if (window.take())
    storeFolded(p, volumeEnthalpyCallText(k), slot::tan_vol_k_state_start_h[k],
                volumeStartEnthalpy);
  if (window.take())
    storeFolded(p, volumeDensityCallText(k), slot::tan_vol_k_state_start_d[k],
                volumeStartDensity);
  if (window.take()) {
    // The bound form copies the start density just stored, while the initial form folds the same
    // property call a second time under the volume's density text.
    if (form == volumeBoundForm)
      storeW(p, slot::tan_vol_k_rho_nominal[k], W[slot::tan_vol_k_state_start_d[k]]);
    else
      storeFolded(p, volumeDensityCallText(k), slot::tan_vol_k_rho_nominal[k],
                  volumeStartDensity);
  }
}

}  // namespace

// Callers pass k from 1 to 20; 0 would return a null pointer, and larger values would read past
// the array.
const char* volumeEnthalpyCallText(int k) { return callTexts().enthalpy[k]; }
const char* volumeDensityCallText(int k) { return callTexts().density[k]; }

void runVolumeStep(ChainPass& p, int k, int from, int to) {
  volumeStep(p, k, volumeBoundForm, from, to);
}

void runVolumeStepInitial(ChainPass& p, int k, int from, int to) {
  volumeStep(p, k, volumeInitialForm, from, to);
}

// One assignment per zone. With c_sr = 0.5 and m_flow_sr = 0.2, zones 1 to 19 get 0.1 and zone 20
// gets 0.2.
void runSecondaryRecirculation(ChainPass& p, int k, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  if (!window.take()) return;
  // The last zone's flow is the recirculation flow itself, unscaled.
  const double flow = k < volumeCount ? DP[slot::tan_c_sr] * DP[slot::tan_m_flow_sr]
                                      : DP[slot::tan_m_flow_sr];
  storeW(p, slot::tan_m_flow_C_k[k], flow);
}

// Reads the W copy of the inlet temperature, not the parameter itself, so it must follow the
// hand-down's tank data.
void runDrawOffInletTemperature(ChainPass& p, int /*member*/, int from, int to) {
  AssignmentWindow window{from, to};
  if (window.take()) storeW(p, slot::tan_draHeaTra_TIn, p.call.W[slot::tan_TIn]);
}
