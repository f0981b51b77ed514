// The test models' form of the nonlinear-system block: a system written as one routine
// that gives the residual and, when asked, the derivative, solved by the model's one
// block (nonlinear_system_block.h) from the unknown's current value.
#pragma once

#include "model/interface/model_descriptor.h"
#include "model/interface/nonlinear_system_block.h"

// The member equations: from the unknown's current slot value they compute the dependent
// variables (into their slots) and the residual into *f, and, when J is not null, df/dz into
// *J. A model error raised inside is a failed evaluation for the solver.
using ScalarResidual = void (*)(ModelCall& call, double* f, double* J);

// One system of the model.
struct ScalarSystemBlock {
  int number;                // 1 ... the model's nonlinearSystems (QNLmax)
  const char* name;          // the unknown's name, for the solver's messages
  double tolerance;          // the solver's first tolerance; 0: the model's tolerance
  ScalarResidual residual;
};

// What a system keeps from one execution to the next (zero at program start).
using ScalarSystemState = NonlinearSystemData;

// Solves the system from the unknown's current value (*slot, an element of W): the block
// of the homotopy variant when the model declares homotopy unknowns, else of the plain
// variant, both starting from the current value. Returns 0 when the chain goes on; 1 when
// its link ends at once: the solve failed (*IERR 1) or the system hands over to global
// homotopy (PendingErrorCode -997); either way the start value is put back into *slot.
int solveScalarSystem(const ScalarSystemBlock& block, ScalarSystemState& state, double* slot,
                      ModelCall& call);
