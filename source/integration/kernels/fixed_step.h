// The fixed-step kernel of EULER, RKFIX2, RKFIX3 and RKFIX4: explicit Runge-Kutta steps of
// a fixed size from T to TOUT, returning early at the model's next time event, at a sign
// change of a crossing function or when the model asks for a step event.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Kernel entry of the methods 11 to 14 in the method table: on a first call (INFO(1) = 0)
// the crossing functions are evaluated into Z through g (a failure is fatal, a success
// counts one crossing evaluation); then Z is kept in ZOLD and RPDOF1 runs.
int fixedStepEntry(KernelCall& call);

// The kernel. Uses f, g, fixedStepHints, NEQ, T, Y, TOUT, INFO, rdata (HMAX: the fixed
// step), idata (MAXORD: the order), IDID (2 at TOUT or a time event, 4 a crossing, 5 a
// step event), DUM (stage vectors, (2p - 1) * NEQ), LDUM, RPAR, IPAR, Z (crossing values
// of the last checked step), ZOLD (crossing values at the start of the request), NG and
// crossingCount of the call record. Result 0, or 1 after a reported error or a failed
// model evaluation.
int RPDOF1(KernelCall& call);
