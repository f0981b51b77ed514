// The built-in model's start-up checks of its tables: the variable table (unique names,
// derivatives in the order of their states, the pinned W elements) and the slot map of
// the chain's statics. Each returns 0, or 1 after printing what is wrong.
#pragma once

#include "builtin_variables.h"
#include "model/interface/variable_table.h"

// No name twice. Prints "Variable table: name ... twice."
int checkUniqueNames(const VariableTable& table);

// Derivative i is named as state i with der() around its last component
// ("a.b.T[1]" -> "a.b.der(T[1])"), and there are as many of them as states.
int checkStateOrder(const VariableTable& table);

// Every pin below auxiliaryRows holds (its element is the pin); a pin beyond the table is
// pending and is counted in *pending. Prints "Variable table: pin ..." on a broken pin.
int checkPins(const builtin::PinnedElement* pins, int auxiliaryRows, int* pending);

// All of the above on the built-in tables, and the chain's slot map.
int builtinSelfCheck();
