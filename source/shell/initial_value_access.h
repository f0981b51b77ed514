// The run-time side of the initial values: the driver's vectors and the model calls at
// the start point, handed to the equation solvers.
#pragma once

#include "solvers/solver_services.h"

// The access to the current run's vectors and model.
InitialValueAccess runTimeInitialValueAccess();
