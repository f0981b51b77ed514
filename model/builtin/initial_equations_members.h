// The members of the initial equations' own families, resolved by name once: the 42 wall
// constructions' start profiles, the 83 states' start values and the 20 volumes' balance
// start states; and the layer step of the initial equations, which puts a layer's start
// profile between its conductance and its heat capacity.
#pragma once

#include <vector>

#include "model/builtin/equation_chain.h"
#include "model/builtin/layer_profile.h"
#include "model/builtin/state_start.h"

struct InitialMembers {
  std::vector<ProfileConstruction> constructions;   // in the wall elements' order
  std::vector<StateStartMember> states;             // in the order of the state vector
  std::vector<VolumeStartMember> volumes;           // k = 1..20
};

// The members (built at the first call).
const InitialMembers& initialMembers();

// Start-up check: every name resolved and every state at its place in the state vector.
// 0, or 1 after printing "Variable table: ...".
int checkInitialMembers();

// The layer step of the initial equations, nine assignments of layer member (numbered as
// the layer family numbers its members): UA, U, then _T_a_start[j], lay[j].T_a_start,
// _T_b_start[j], lay[j].T_b_start, then C, UAnSta, UAnSta2.
constexpr int initialLayerAssignments = 9;
void runInitialLayerStep(ChainPass& pass, int member, int from, int to);
