// The opening statements of the bound-parameter block: the top-level parameters handed
// down into the components that use them, and the burner's derived constants (the
// adiabatic flame temperature rise, the heating-value ratio, the mean diameter and the
// annular gap of the flame correlation). 38 assignments, one member.
#pragma once

#include "model/builtin/equation_chain.h"

constexpr int handDownAssignments = 38;

// Assignments from..to of the hand-down (member is ignored). Every step reads what the
// earlier steps stored in W, a copy its source's W element. Three guarded divisions.
void runParameterHandDown(ChainPass& pass, int member, int from, int to);
