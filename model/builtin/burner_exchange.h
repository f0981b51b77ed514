// Links 129 and 130 of the derivative level: nonlinear system 31, the heat balance between
// the burner's hot gas and the tank base (unknown burn.heaGasBas.dT), a member of the plain
// variant of the nonlinear-system block; and the gain link that turns the burner's heat
// input and losses into the flue inlet temperature burn.T_F0_y.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/interface/nonlinear_system_block.h"

constexpr int burnerSystemLink = 129;
constexpr int burnerGainLink = 130;
constexpr int burnerSystemNumber = 31;
constexpr int burnerSystemSlot = 38;   // LastSolution entry of burn.heaGasBas.dT

// System 31's member row.
const NonlinearMember& burnerSystemMember();

// Residual steps 1 to 14 and Jacobian steps 15 to 19.
void burnerSystemResidual(const NonlinearMember& m, ModelCall& call, double* f);
void burnerSystemJacobian(const NonlinearMember& m, ModelCall& call, double* J);

// The two links' statement runs.
int runBurnerSystemLink(ChainPass& p);
int runBurnerGainLink(ChainPass& p);

// Start-up check: system 31 within the block's capacity and its slot naming its unknown in
// the snapshot table. 0, or 1 after a message.
int checkBurnerSystemMember();
