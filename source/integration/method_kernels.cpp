// The kernel of each integration method (see method_kernels.h).
#include "integration/method_kernels.h"

#include "integration/kernels/dassl.h"
#include "integration/kernels/deabm.h"
#include "integration/kernels/dopri.h"
#include "integration/kernels/fixed_step.h"
#include "integration/kernels/grk4t.h"
#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsode.h"
#include "integration/kernels/mexx.h"

const MethodKernel MethodKernelTable[methodCount + 1] = {
    {nullptr, 0},         // (unused)
    {RPDOA1, 1},          // DEABM
    {RPDOB1, 1},          // LSODE1
    {RPDOB1, 1},          // LSODE2
    {RPDOC1, 1},          // LSODAR
    {RPDOL1, 1},          // DOPRI5
    {RPDOM1, 1},          // DOPRI8
    {RPDOR1, 1},          // GRK4T
    {dasslEntry, 1},      // DASSL
    {odasslEntry, 1},     // ODASSL
    {RPDAX1, 1},          // MEXX
    {fixedStepEntry, 1},  // EULER
    {fixedStepEntry, 1},  // RKFIX2
    {fixedStepEntry, 1},  // RKFIX3
    {fixedStepEntry, 1},  // RKFIX4
    {RPDIA1, 1},          // IDASSL
};
