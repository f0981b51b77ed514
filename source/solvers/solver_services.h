// Services of the equation solvers and the steady-state analysis that the shell, the
// data files and the integration call: the initial-value calculation, linearisation
// with its linear-system file; and the solve entry of the model's nonlinear systems.
#pragma once

#include "datafiles/simulator_settings.h"
#include "solvers/nonlinear_solve.h"

// The linear system of a linearisation: dx/dt = A x + B u, y = C x + D u.
struct AlinearSystem {
  int nx;            // number of states
  int nu;            // number of inputs
  int ny;            // number of outputs
  char** xuyName;    // nx + nu + ny names: states, inputs, outputs
  double* ABCD;      // (nx + ny) rows by (nx + nu) columns, row-major: [A B; C D]
};

// What the initial values need of the run time, handed in by its caller so that the
// solvers include nothing from the layers above them.
struct InitialValueAccess {
  // The place of an entry's value in the run-time vectors: the index-th entry of its
  // category (null: none).
  double* (*place)(int category, int index);
  // The x-scale of state index (null: none).
  double* (*stateScale)(int index);
  // The model's start-from-known control word (null: the model has no control words).
  int* (*startFromKnown)();
  // The initial model call; *status non-zero when it failed.
  void (*startModel)(int* status);
  // One evaluation at the start time: derivatives, outputs, auxiliary variables. 0, or 1
  // after its own message.
  int (*evaluateAtStart)();
};

// Computes consistent initial values for the entries of the image (directly, by the
// nonlinear solver or by the optimiser) and writes them back into its entries.
// 0 solved (or nothing to solve); -1 the optimiser ended on its code 5, 8 or 13 (the
// image holds its last iterate, the caller still writes its result file); > 0 failure,
// after its own messages.
// The run-time side is handed in by the caller (access).
int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights,
                           const InitialValueAccess& access);

// Linearises the model at the initial point into the system record; 0 on success,
// non-zero on failure after its own messages.
int linearize(SimulatorSettings* settings, AlinearSystem* system);

// Writes the linear-system file (class "AlinearSystem" 1.0); 0 on success, non-zero with
// the text of the failure in LastErrorText.
int writeLinearSystem(const char* path, int binary, AlinearSystem system,
                      const char* description);

// Frees the system's names and ABCD matrix and clears the record.
void freeLinearSystem(AlinearSystem* system);

