#include "shell/simulator_state.h"

SimulatorState DefaultSimulatorState;
// Set only by the instance interface for the duration of one of its calls.
SimulatorState* CurrentSimulatorState = nullptr;
