// The delay table of the model run-time library, in its least form: only the revisit
// of the table is built (the records themselves are not kept yet).
#include "common/simulator_state.h"
#include "runtime/runtime_services.h"

void delayRevisit() {
  currentState().delays.phase = 0;
  currentState().delays.cursor = 0;
}
