// The array and string work memory of the model run-time library, in its least form:
// the work memory is not built yet, so no buffer exists and a reset has nothing to do.
#include "runtime/runtime_services.h"

void ResetWorkMemory() {}
