// The parameter hand-down, in the block's order: parameters into their components, the
// flame temperature rise, the base surfaces, the heating-value ratio, the flame
// correlation's diameters and the tank data.
#include "model/builtin/bound_parameters_handdown.h"

#include "builtin_variables.h"
#include "model/builtin/family_runs.h"
#include "model/builtin/statement_helpers.h"
#include "model/builtin/variable_names.h"

namespace {

// target := source (a DP element, or a W element for the copies between components).
struct Copy {
  int target;
  int source;
};

constexpr Copy parametersHandedDown[] = {
    {slot::system_p_start, slot::system_p_ambient},
    {slot::system_T_start, slot::system_T_ambient},
    {slot::QBurner_k, slot::Q_Burner},
    {slot::onOffController_bandwidth, slot::Deadband},
    {slot::T_switch_k, slot::T_Set},
    {slot::TDryBul_k, slot::T_DB},
    {slot::TRadMea_k, slot::TMeaRad},
    {slot::TFloor_k, slot::T_Floor},
    {slot::QPilot_k, slot::Q_P},
    {slot::burn_DTan, slot::TankDiameter},
    {slot::burn_DFlu, slot::FlueDiameter},
    {slot::burn_h_GB, slot::GasToBaseConvectionCoefficient},
    {slot::burn_deltaHc_H, slot::FuelHigherHeatingValue},
    {slot::burn_deltaHc_L, slot::FuelLowerHeatingValue},
    {slot::burn_stoich, slot::StoichiometricAirFuelRatio},
    {slot::burn_EA, slot::ExcessAir},
    {slot::burn_cp_G, slot::GasSpecificHeat},
};

// W := W: the burner's data into the flame-temperature block.
constexpr Copy flameInputs[] = {
    {slot::burn_T_AD_flame_deltaHc_H, slot::burn_deltaHc_H},
    {slot::burn_T_AD_flame_cp_G, slot::burn_cp_G},
    {slot::burn_T_AD_flame_stoich, slot::burn_stoich},
    {slot::burn_T_AD_flame_EA, slot::burn_EA},
};

// W := DP: the burner's base surfaces.
constexpr Copy baseSurfaces[] = {
    {slot::burn_heaGasBas_A, slot::burn_datTanEnvBot_A},
    {slot::burn_heaGasBas_hFixed, slot::burn_hFixed},
    {slot::burn_radGasFlr_A, slot::burn_datTanEnvBot_A},
    {slot::burn_hotGasTemp_A_B, slot::burn_datTanEnvBot_A},
};

// W := W: the heating values into the ratio block.
constexpr Copy heatingValues[] = {
    {slot::burn_T_F0_deltaHc_L, slot::burn_deltaHc_L},
    {slot::burn_T_F0_deltaHc_H, slot::burn_deltaHc_H},
};

// W := W: the diameters into the flame correlation.
constexpr Copy diameters[] = {
    {slot::burn_h_CB_DT, slot::burn_DTan},
    {slot::burn_h_CB_DF, slot::burn_DFlu},
};

// W := DP: the tank data.
constexpr Copy tankData[] = {
    {slot::tan_VTan, slot::TankVolume},
    {slot::tan_DFlu, slot::FlueDiameter},
    {slot::tan_LFlu, slot::FlueLength},
    {slot::tan_TIn, slot::InletWaterTemp},
    {slot::tan_topMix, slot::topMix},
};

template <int N>
void copy(ChainPass& p, AssignmentWindow& window, const Copy (&rows)[N], const double* from) {
  for (const Copy& c : rows)
    if (window.take()) storeW(p, c.target, from[c.source]);
}

}  // namespace

void runParameterHandDown(ChainPass& p, int /*member*/, int from, int to) {
  AssignmentWindow window{from, to};
  const double* DP = p.call.DP;
  const double* W = p.call.W;

  copy(p, window, parametersHandedDown, DP);

  // Adiabatic flame temperature rise: (deltaHc_H / cp_G) / ((1 + EA) * (1 + stoich)).
  copy(p, window, flameInputs, W);
  if (window.take()) {
    const double t = guardedDivide(wName(slot::burn_T_AD_flame_deltaHc_H),
                                   W[slot::burn_T_AD_flame_deltaHc_H],
                                   wName(slot::burn_T_AD_flame_cp_G), W[slot::burn_T_AD_flame_cp_G]);
    const double u = (1 + W[slot::burn_T_AD_flame_EA]) * (1 + W[slot::burn_T_AD_flame_stoich]);
    storeW(p, slot::burn_T_AD_flame_const_k,
           guardedDivide("burn.T_AD_flame.deltaHc_H/burn.T_AD_flame.cp_G", t,
                         "(1+burn.T_AD_flame.stoich)*(1+burn.T_AD_flame.EA)", u));
  }

  copy(p, window, baseSurfaces, DP);

  // Lower over higher heating value.
  copy(p, window, heatingValues, W);
  if (window.take())
    storeW(p, slot::burn_T_F0_gain1_k,
           guardedDivide(wName(slot::burn_T_F0_deltaHc_L), W[slot::burn_T_F0_deltaHc_L],
                         wName(slot::burn_T_F0_deltaHc_H), W[slot::burn_T_F0_deltaHc_H]));

  // Mean diameter and annular gap of tank and flue.
  copy(p, window, diameters, W);
  if (window.take()) storeW(p, slot::burn_h_CB_DM, (W[slot::burn_h_CB_DT] + W[slot::burn_h_CB_DF]) * 0.5);
  if (window.take()) storeW(p, slot::burn_h_CB_Xn, (W[slot::burn_h_CB_DT] - W[slot::burn_h_CB_DF]) * 0.5);

  copy(p, window, tankData, DP);
}
