// The water properties of one state kept for the next call with the same arguments: the
// chain asks for the properties of a volume's pressure and enthalpy several times in
// one evaluation (every residual of a system around the volume), and a difference
// Jacobian changes one state per column, so most volumes come back with the arguments
// of the call before. waterBaseProp_ph is a function of its arguments alone: a call
// whose arguments have the bits of the kept ones returns the kept record, which is the
// record the call would compute.
#pragma once

#include "model/functions/records.h"

// Whether kept results are used (the kept water properties and the kept powers); false
// computes every call, which gives the same bits (the tests compare the two).
extern bool KeptResultsInUse;

struct WaterStateMemo {
  double p;
  double h;
  int phase;
  int region;
  bool filled;
  IF97BaseTwoPhase record;
};

// *out := waterBaseProp_ph(p, h, phase, region), from memo when its arguments have the
// same bits (a NaN argument matches only the same NaN), else computed and kept in memo.
// A model error raised by the computation leaves memo as it was.
IF97BaseTwoPhase* keptWaterBaseProp_ph(WaterStateMemo& memo, IF97BaseTwoPhase* out, double p,
                                       double h, int phase, int region);
