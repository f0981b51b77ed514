// The nonlinear solver's hook at the model's start call.
#include "solvers/solver_services.h"

int nonlinearResetHook() { return 0; }
