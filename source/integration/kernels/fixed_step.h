// The fixed-step kernel of EULER, RKFIX2, RKFIX3 and RKFIX4: explicit Runge-Kutta steps of
// a fixed size from T to TOUT, returning early at the model's next time event, at a sign
// change of a crossing function or when the model asks for a step event.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Arguments in the order of the fixed-step convention (all by address):
// f, NEQ, T, Y, TOUT, INFO, real data (HMAX: the fixed step), int data (MAXORD: the order),
// IDID (2 at TOUT or a time event, 4 a crossing, 5 a step event), DUM (stage vectors,
// (2p - 1) * NEQ), LDUM, RPAR, IPAR, Z (crossing values of the last checked step),
// ZOLD (crossing values at the start of the request), NG, the crossing-evaluation counter.
// g: the crossing-function callback (the driver's AATRFH unless a test gives its own).
// Result 0, or 1 after a reported error or a failed model evaluation.
int RPDOF1(OdeRhsCallback f, int* neq, double* t, double* y, double* tout, int* info,
           KernelRealData* rdata, KernelIntData* idata, int* idid, double* dum, int* ldum,
           double* rpar, int* ipar, double* z, double* zold, int* ng, int* crossingCount,
           RootCallback g = nullptr);
