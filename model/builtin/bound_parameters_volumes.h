// The 20 water volumes' nominal and start data: start mass fraction, nominal and small
// mass flow, size, start enthalpy and density, nominal density; the zones' secondary
// recirculation flows and the draw-off inlet temperature.
#pragma once

#include "model/builtin/equation_chain.h"

// IAPWS-IF97 region 1 at the volumes' start state, 101325 Pa and 328.15 K, as the model
// stores them: specific enthalpy (J/kg) and density (kg/m3).
constexpr double volumeStartEnthalpy = 230313.82555502;
constexpr double volumeStartDensity = 985.707007424608;

// The fraction of the tank in one volume and of the nominal flow kept as the small flow.
constexpr double volumeFraction = 0.05;
constexpr double smallFlowFraction = 0.0001;

// The two forms of the volume step: the bound-parameter form keeps |m_flow_nominal| in
// ChainTemporaries under ParametersChanged and copies rho_nominal from state_start.d; the
// initial-equation form takes the absolute value in place and stores rho_nominal as the
// folded constant under the density's call text. Both store the same values.
enum VolumeStepForm { volumeBoundForm = 0, volumeInitialForm = 1 };

// The assignments of volume k: X_start[1], m_flow_nominal, m_flow_small, V,
// state_start.h, state_start.d, rho_nominal.
constexpr int volumeAssignments = 7;

// Assignments from..to of volume k (1..20), bound-parameter form.
void runVolumeStep(ChainPass& pass, int k, int from, int to);

// The same, initial-equation form.
void runVolumeStepInitial(ChainPass& pass, int k, int from, int to);

// The call texts of volume k's folded start enthalpy and density.
const char* volumeEnthalpyCallText(int k);
const char* volumeDensityCallText(int k);

// tan.m_flow_C[k] := tan.c_sr * tan.m_flow_sr for k = 1..19; tan.m_flow_sr for k = 20.
void runSecondaryRecirculation(ChainPass& pass, int k, int from, int to);

// tan.draHeaTra.TIn := tan.TIn (member ignored).
void runDrawOffInletTemperature(ChainPass& pass, int member, int from, int to);
