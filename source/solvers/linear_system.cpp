// The linear-system record of a linearisation and its file (class "AlinearSystem").
// Writing the file is not built yet: it fails with that text in LastErrorText.
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "solvers/solver_services.h"

int writeLinearSystem(const char* path, int, AlinearSystem, const char*) {
  setLastErrorText("Writing the linear system \"%.400s\" is not available in this program.\n",
                   path ? path : "");
  return 1;
}

void freeLinearSystem(AlinearSystem* system) {
  if (!system) return;
  if (system->xuyName) {
    for (int k = 0; k < system->nx + system->nu + system->ny; ++k) free(system->xuyName[k]);
    free(system->xuyName);
  }
  free(system->ABCD);
  memset(system, 0, sizeof *system);
}
