// The kernel driver shared by LSODE (RPDOB1) and LSODAR (RPDOC1). Internal to the
// kernels.
#pragma once

#include "integration/kernels/kernel_convention.h"

// One call of the LSODE (lsodar false) or LSODAR kernel; result 0 (IDID set) or 1
// (fatal).
int multistepDriver(KernelCall& call, bool lsodar);
