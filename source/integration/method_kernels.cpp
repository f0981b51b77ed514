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

// Maps a method number to its kernel's entry routine by position: row 0 is a null filler, so that
// method 10, for example, lands on RPDAX1 without an offset. Rows must therefore stay in
// method-number order, and a new method needs both a row and a larger methodCount, since missing
// trailing rows would compile as null entries. Methods 2 and 3 share one entry, as do 11 to 14, so
// the entry pointer alone does not tell them apart. Only the fixed-step rows 11 to 14 fill the
// third member.
const MethodKernel MethodKernelTable[methodCount + 1] = {
    {nullptr, 0, nullptr},                                // (unused)
    {RPDOA1, 1, nullptr},                                 // DEABM
    {RPDOB1, 1, nullptr},                                 // LSODE1
    {RPDOB1, 1, nullptr},                                 // LSODE2
    {RPDOC1, 1, nullptr},                                 // LSODAR
    {RPDOL1, 1, nullptr},                                 // DOPRI5
    {RPDOM1, 1, nullptr},                                 // DOPRI8
    {RPDOR1, 1, nullptr},                                 // GRK4T
    {dasslEntry, 1, nullptr},                             // DASSL
    {odasslEntry, 1, nullptr},                            // ODASSL
    {RPDAX1, 1, nullptr},                                 // MEXX
    {fixedStepEntry, 1, fixedStepReturnToAcceptedPoint},  // EULER
    {fixedStepEntry, 1, fixedStepReturnToAcceptedPoint},  // RKFIX2
    {fixedStepEntry, 1, fixedStepReturnToAcceptedPoint},  // RKFIX3
    {fixedStepEntry, 1, fixedStepReturnToAcceptedPoint},  // RKFIX4
    {RPDIA1, 1, nullptr},                                 // IDASSL
};
