// The array when-check: the element-by-element edge logic of a when-clause whose
// condition is a Boolean array.
#pragma once

#include "runtime/array_shape.h"

// For every element i of cond in storage order: cond[i] == 0 arms it (armed[i] := 1);
// cond[i] != 0 with enable != 0 and eval[i] != 0 fires it (*fired := 1, armed[i] := 0);
// otherwise nothing changes. Returns 1 when an element fired in this call, else 0;
// *fired is never reset here, so it collects the firings of several calls. cond and eval
// must have the same shape ("IntegerMatchingSizes(cond,eval)" / "Internal error in array
// when."); armed must hold at least as many elements as cond.
int ArrayWhen(IntegerArray cond, IntegerArray eval, IntegerArray armed, int enable, int* fired);
