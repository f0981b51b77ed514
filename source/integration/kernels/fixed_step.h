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
// step event), DUM (stage vectors, (2p - 1) * NEQ, then, when LDUM holds
// fixedStepDoubleWorkLength, the start point of the last step), LDUM, RPAR, IPAR, Z
// (crossing values of the last checked step), ZOLD (crossing values at the start of the
// request), NG and crossingCount of the call record. Result 0, or 1 after a reported
// error or a failed model evaluation.
//
// A failed model evaluation returns the last point the model accepted: the start of the
// step in progress when one of its stages fails; with the start point kept, the start of
// the previous step when the model rejects the point that step produced (the first stage
// of the next step, also on the next call, the step-event query or the crossing
// functions failing there).
int RPDOF1(KernelCall& call);

// The work length of order p (1 to 4) for NEQ states with the last step's start point
// kept: the stage vectors, the start point, its time and the time the step reached.
long long fixedStepDoubleWorkLength(int p, int neq);

// The start point (t, y) of the last step a continuing kernel took, when that step ended
// at T (the point returned last); 0 when DUM holds none (a short work array, a first
// call, another time). The driver ends a run there when the model rejects the returned
// point, which the explicit steps of order 1 and 2 never evaluate.
int fixedStepAcceptedPoint(const double* DUM, int LDUM, int p, int neq, double T, double* t,
                           double* y);
// The same through the call record of the kernel's last call, for the method table: T and
// Y go back to that start point (1), or stay (0) when DUM holds none for T.
int fixedStepReturnToAcceptedPoint(KernelCall& call);
