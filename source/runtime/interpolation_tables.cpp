// The interpolation tables of the model run-time library and their table-file cache,
// in their least form: the tables are not built yet, so no table or cached file exists
// and resetting or freeing them has nothing to do.
#include "runtime/runtime_services.h"

void trvTableReset() {}
void trvTableFreeFiles() {}
