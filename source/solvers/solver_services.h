// Services of the equation solvers and the steady-state analysis that the shell, the
// data files and the integration call: the initial-value calculation, linearisation
// with its linear-system file; and the solve entry of the model's nonlinear systems.
#pragma once

#include "datafiles/simulator_settings.h"
#include "solvers/nonlinear_solve.h"

// The linear system of a linearisation: dx/dt = A x + B u, y = C x + D u.
struct AlinearSystem {
  int nx;              // number of states
  int nu;              // number of inputs
  int ny;              // number of outputs
  const char** names;  // nx + nu + ny names: states, inputs, outputs (pointers into the
                       // signal table; the vector is owned, the texts are not)
  double* ABCD;        // [A B; C D], column-major with leading dimension nx + ny:
                       // (nx + ny) rows by (nx + nu) columns
};

// What the initial values and the linearisation need of the run time, handed in by the
// caller so that the solvers include nothing from the layers above them. Every model call
// is made at the start time T of the run with a fresh call status.
struct InitialValueAccess {
  // The place of an entry's value in the run-time vectors: the index-th entry of its
  // category (null: none). Parameters DP, states x0, state derivatives xd0, outputs Y,
  // inputs U, auxiliary variables W.
  double* (*place)(int category, int index);
  // The x-scale of state index (null: none).
  double* (*stateScale)(int index);
  // The model's eleven ModelControl words (null: the model has none).
  int* (*modelControl)();
  // The model class of the integration method (0 ODE, 1 DAE, 2 HDAE, 3 inline).
  int (*modelClass)();
  // The experiment's Tolerance setting of the run.
  double (*tolerance)();
  // The message-flag word of the block settings (BLO3SII type 2).
  int (*messageFlags)();
  // The initial model call; *status non-zero when it failed (reported).
  void (*startModel)(int* status);
  // One evaluation at the start time on x0, U, xd0, Y and W: derivatives into xd0 (when the
  // model has states), outputs into Y, auxiliary variables into W; with start set, a
  // terminate request is handled as at the start point and, with ModelControl word 10
  // set, one event call follows. 0, or 1 after "error when evaluating model.".
  int (*evaluateAtStart)(int start);
  // The crossing functions at the start time on x0, xd0 and U into the crossing vector;
  // the dispatcher's status.
  int (*evaluateCrossings)();
  // The crossing vector, its reference copy (the previous crossing values) and the
  // crossing directions HCROSS; *count: the number of crossing functions.
  double* (*crossings)(int* count);
  double* (*crossingReference)();
  const int* (*crossingDirections)();
  // One event call at the start time with the flags of the crossing functions that fired:
  // 0 processed; 1 failed, or the model reports more states or crossing functions than
  // the block declared.
  int (*eventCall)(int* eventFlags);
  // The model's current numbers of states, inputs and outputs.
  void (*modelSizes)(int* nx, int* nu, int* ny);
  // Derivatives f (when the model has states) and outputs y (when it has outputs) at the
  // states x and inputs u: 0, or 1 after "error when evaluating model.".
  int (*evaluateForLinearize)(double* x, double* u, double* f, double* y);
  // The model's analytic Jacobian of the derivatives at x and u into the matrix with
  // leading dimension ld (nothing without states): 0, or 1 when the model's call failed.
  int (*evaluateJacobian)(double* x, double* u, double* matrix, int ld);
  // A newly allocated vector of the name pointers of the states, inputs and outputs.
  const char** (*xuyNames)();
};

// Computes consistent initial values for the entries of the image (directly, by the
// nonlinear solver or by the optimiser) and writes them back into its entries.
// 0 solved (or nothing to solve); -1 the optimiser ended on its code 5, 8 or 13 (the
// image holds its last iterate, the caller still writes its result file); > 0 failure,
// after its own messages (nothing computed is written back then).
int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights,
                           const InitialValueAccess& access);

// Linearises the model at the initial point into the system record; 0 on success, 1 on
// failure after its own messages (the record cleared).
int linearize(SimulatorSettings* settings, AlinearSystem* system,
              const InitialValueAccess& access);

// Writes the linear-system file (class "AlinearSystem" 1.0); 0 on success, 1 with the
// text of the failure in LastErrorText.
int writeLinearSystem(const char* path, int binary, AlinearSystem system,
                      const char* description);

// Clears every field of the record.
void clearLinearSystem(AlinearSystem* system);
// Frees the ABCD matrix and the vector of name pointers (never the names) and clears the
// record.
void freeLinearSystem(AlinearSystem* system);

