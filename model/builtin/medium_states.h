// The IF97 states of the 20 boundary sources and of the default water state, and the
// saturation data of the 20 volumes' media.
//
// A state that depends only on parameters or constants is evaluated under its guard
// (ParametersChanged, or InitialCall for the default state) and its record copied field by
// field into ChainTemporaries (Integer and Boolean fields as Real); the equations that need
// a property copy that field from the cached record under the property function's call
// text. Slots are those of chain_statics.h.
//
// Each family is one routine over its members, its statements numbered from 1 so that a
// placement may run part of a member (family_runs.h).
#pragma once

#include "model/builtin/equation_chain.h"

// The pressure above which the phase test counts a state as one phase (Pa): the critical
// pressure of IF97.
constexpr double criticalPressure = 22064000;

// Family B, the inflow state of boundary source k (1..20), four statements:
//   1 tan.vol[k].dynBal.medium.p := tan.boundary[k].p (a plain copy),
//   2 the IF97 record at (tan.boundary[k].p, tan.boundary[k].T), cached under
//     ParametersChanged,
//   3 tan.boundary[k].ports[1].h_outflow := the record's h,
//   4 SavedInitialValues[k-1] := tan.boundary[k].ports[1].h_outflow.
constexpr int inflowStatements = 4;
enum InflowStatement { inflowPressure = 1, inflowRecordStep = 2, inflowEnthalpyStep = 3, inflowSave = 4 };
void runInflowState(ChainPass& pass, int k, int from, int to);

// Its direct form, two statements, nothing cached: 1 as above; 2 under the h_props_pT call
// text, tan.boundary[k].ports[1].h_outflow := h of a fresh waterBaseProp_pT(p, T, 0).
constexpr int inflowDirectEnthalpy = 2;
void runInflowStateDirect(ChainPass& pass, int k, int from, int to);

// Family C, the medium of boundary source k (1..20) at its pressure and outflow
// enthalpy, thirteen statements:
//   1-4 the boiling and dew curve records and their enthalpies, cached under
//       ParametersChanged;
//   5   the phase from fresh curve calls (strict comparisons; the dew curve only when the
//       boiling test fails), stored as 1.0 or 2.0;
//   6   the IF97 record at (p, h, phase), cached;
//   7-8 medium.d and medium.T from it;
//   9   medium.u := h - p / medium.d (guarded);
//   10  medium.T_degC, 11 medium.p_bar, 12 medium.sat.Tsat (tsat called on every pass);
//   13  tan.boundary[k].state.d from family B's record.
constexpr int boundaryMediumStatements = 13;
void runBoundaryMedium(ChainPass& pass, int k, int from, int to);

// Its direct form, eight statements, nothing cached: 1 the phase (statement 5 above);
// 2 medium.d and 3 medium.T, each from its own fresh waterBaseProp_ph(p, h, phase, 0)
// under its call text; 4-7 statements 9 to 12 above; 8 state.d from a fresh
// waterBaseProp_pT(p, T, 0) under its call text.
void runBoundaryMediumDirect(ChainPass& pass, int k, int from, int to);

// Family D, the default water state at 101325 Pa and 293.15 K: the heat capacity cp of the
// IF97 record that waterBaseProp_ph gives from the state's (p, h, phase) by setState_pTX.
// Instance 1 is tan.draHeaTra.c_p, instance 2 tan.c_p.
enum DefaultStateInstance { defaultStateDrawOff = 1, defaultStateTank = 2 };

// Cached form, two statements: 1 the record cached under InitialCall (its call ends with
// resetModelCall); 2 the instance's variable := the record's cp.
void runDefaultState(ChainPass& pass, int instance, int from, int to);

// Direct form, one statement: the same four calls on every pass, the variable := cp, then
// resetModelCall. Nothing is cached.
void runDefaultStateDirect(ChainPass& pass, int instance, int from, int to);

// The saturation data of volume k (1..20), two statements, nothing cached:
// tan.vol[k].dynBal.medium.p_bar := 1e-05 * tan.vol[k].dynBal.medium.p, then
// tan.vol[k].dynBal.medium.sat.Tsat := tsat(tan.vol[k].dynBal.medium.p).
void runVolumeSaturation(ChainPass& pass, int k, int from, int to);

// The call texts, built now into their stable storage (start-up).
void buildMediumCallTexts();
