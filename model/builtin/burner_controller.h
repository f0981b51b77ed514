// Link 128 of the derivative level: the derivatives of jacket section 19's two layers, the
// on-off controller (a switch with hysteresis on the sensor temperature around the set
// point, through relations 76 and 77), and from its output the burner's heat input, gas
// heat-capacity flow, gas mass flow and the gas-side heat-transfer coefficient of the base.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/interface/relation_block.h"

// The chain link of these statements.
constexpr int burnerControllerLink = 128;

// Relation 76 (on while below the upper switching point) and 77 (on below the lower one).
extern const RelationBlock controllerUpperRelation;
extern const RelationBlock controllerLowerRelation;

// The link's statements in the order the chain runs them.
int runBurnerControllerLink(ChainPass& p);

// Start-up check of the names the link uses. 0, or 1 after a message.
int checkBurnerControllerNames();
