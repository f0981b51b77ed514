// Services of the equation solvers and the steady-state analysis that the shell, the
// data files and the integration call: the initial-value calculation, linearisation
// with its linear-system file, and two small helpers.
#pragma once

#include "datafiles/simulator_settings.h"

// The linear system of a linearisation: dx/dt = A x + B u, y = C x + D u.
struct AlinearSystem {
  int nx;            // number of states
  int nu;            // number of inputs
  int ny;            // number of outputs
  char** xuyName;    // nx + nu + ny names: states, inputs, outputs
  double* ABCD;      // (nx + ny) rows by (nx + nu) columns, row-major: [A B; C D]
};

// Computes consistent initial values for the entries of the image (directly, by the
// nonlinear solver or by the optimiser) and writes them back into its entries.
// 0 solved (or nothing to solve); -1 the optimiser ended on its code 5, 8 or 13 (the
// image holds its last iterate, the caller still writes its result file); > 0 failure,
// after its own messages.
int calculateInitialValues(SimulatorSettings* settings, int useDefaultWeights);

// Linearises the model at the initial point into the system record; 0 on success,
// non-zero on failure after its own messages.
int linearize(SimulatorSettings* settings, AlinearSystem* system);

// Writes the linear-system file (class "AlinearSystem" 1.0); 0 on success, non-zero with
// the text of the failure in LastErrorText.
int writeLinearSystem(const char* path, int binary, AlinearSystem system,
                      const char* description);

// Frees the system's names and ABCD matrix and clears the record.
void freeLinearSystem(AlinearSystem* system);

// nominal when it is above 0, else 1.0 (min and max are not used): the x-scale of a state.
double positiveNominal(double min, double max, double nominal);

// Prints the current iterate and residuals of the nonlinear system being solved as
// information lines.
void printNonlinearVector(int n, double* x, double* f);

// The nonlinear solver's hook at the model's start call, made just before the model clears
// its per-system evaluation counters: nothing to do; returns 0.
int nonlinearResetHook();
