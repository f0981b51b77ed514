// The block of a model's equation chain that solves one scalar nonlinear equation f(z) = 0
// for an unknown z held in the model's value vectors, by reverse communication with the
// solve entry (method 1, n 1, the analytic derivative supplied by the model).
#pragma once

#include "model/interface/model_descriptor.h"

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
struct ScalarSystemState {
  int status;                // the solver's ido
  double x, f, J;            // iterate, residual, Jacobian cells
  int iwork[21];
  double rwork[28];
  int info;
  int initCounterCopy;       // InitCounter when the block last ran
};

// Solves the system from the unknown's current value (*slot): residual and Jacobian at the
// start point (-11; -1 after a failed first evaluation), then whatever the solver asks for,
// each evaluation inside a recovery point (a model error there: ido + 100), and a last
// evaluation at the solution. The work state is cleared on the first run after a start
// call. Returns 0 when the chain goes on; 1 when its link ends at once: the solve failed
// (*IERR 1, the start value restored) or, when it had met the homotopy operator while no
// continuation runs, it hands over to global homotopy ("Trying to solve non-linear system
// using global homotopy-method.", GlobalHomotopyActive 1, PendingErrorCode -997, *IERR 0).
int solveScalarSystem(const ScalarSystemBlock& block, ScalarSystemState& state, double* slot,
                      ModelCall& call);
