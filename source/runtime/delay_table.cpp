// The delay table of the model run-time library, in its least form: only the revisit of
// the table and the release between runs are built (the records themselves are not kept
// yet, so releasing them only resets the two counters).
#include "common/simulator_state.h"
#include "runtime/runtime_services.h"

void delayRevisit() {
  currentState().delays.phase = 0;
  currentState().delays.cursor = 0;
}

int delayFreeAll() {
  DelayState& delays = currentState().delays;
  delays.lastDelayId = -1;
  delays.lastDelayedDerivativeId = -1;
  return -1;
}
