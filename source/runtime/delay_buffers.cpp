// The delay buffers of the model run-time library: what exists of them so far is the
// release between runs. No buffer is created yet (no model in this program calls a delay
// operator), so releasing them only resets the two counters.
#include "runtime/runtime_services.h"
#include "common/simulator_state.h"

int delayFreeAll() {
  DelayState& delays = currentState().delays;
  delays.lastDelayId = -1;
  delays.lastDelayedDerivativeId = -1;
  return -1;
}
