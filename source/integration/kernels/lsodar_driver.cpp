// Kernel entry of the LSODAR method: the driver shared with LSODE
// (lsode_driver.cpp) with method switching and root finding switched on.
#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsode_driver.h"

int RPDOC1(KernelCall& call) { return multistepDriver(call, true); }
