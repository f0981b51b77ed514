// Linearisation in its least form: linearising the model is not built yet, so the
// action -l fails with that message and an empty system.
#include <cstring>

#include "common/messages.h"
#include "solvers/solver_services.h"

int linearize(SimulatorSettings*, AlinearSystem* system) {
  if (system) memset(system, 0, sizeof *system);
  printMessageFormat(messageError, "%s is not available in this program.\n", "Linearization");
  return 1;
}
