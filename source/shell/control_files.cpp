// The control files in their least form: the control-file protocol is not built yet,
// so no supervisor is heard: the run never stops on its request and no request changes
// the run.
#include "shell/control_files.h"

int checkStatusAndStop(double*) { return 0; }
int readRequestFile(double*, double*, int, double*) { return 0; }
