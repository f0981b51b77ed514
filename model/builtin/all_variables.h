// The all-variables section at the end of the equation chain: the variables that no
// statement of the outputs and derivatives sections reads. The volumes' temperatures come
// from the property records their layer blocks kept (no property function is called), the
// temperature derivatives from those records and the enthalpy derivatives; then the
// internal energies, the wall and layer temperature differences, the mean flue-wall
// temperature, the heat the jacket collects, the Celsius temperatures, and the relation of
// the flame switch (heat demand above its threshold) with its crossing-function pair.
#pragma once

#include "model/builtin/equation_chain.h"
#include "model/interface/relation_block.h"

// The flame switch's relation, "add.y > burn.T_AD_flame.const1.k".
extern const RelationBlock flameSwitchRelation;

// The section's statements in order; a failing temperature derivative unwinds as a model
// error with the volume's call text on the trace.
int runAllVariablesSection(ChainPass& p);

// The call texts of volume k (1..20): the temperature taken from its kept record, and the
// temperature derivative.
const char* keptTemperatureCallText(int k);
const char* temperatureDerivativeCallText(int k);
