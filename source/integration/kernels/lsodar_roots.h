// Root check and root bracketing of the LSODAR kernel. Internal to the kernel.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

// Root check. job 1 at the start of an integration, 2 at the start of a continuation
// call, 3 after each step (any other value counts as 1). irt := 0 nothing found,
// 1 a root (T0 is the root, y holds the values there, jroot marks the functions),
// -1 a crossing function is zero at the start and just after it. g0, g1, gx hold the
// crossing values at the left end, the right end and the trial point. Result 0, or 1
// when the crossing callback or the interpolation failed.
int RPDOC4(int job, LsodeSavedState& s, LsodarRootState& rs, int* callStatus, RootCallback g,
           double* y, double* yh, int nyh, double* g0, double* g1, double* gx,
           const int* jcross, int* jroot, int* irt, double* rpar, int* ipar);

// One stage of the root bracketing by reverse communication: jflag 0 on the first
// entry; the answer 1 asks for g at x in gx and a re-entry with jflag 1; 2 root at x
// (jroot marks the functions), 3 a zero at the right end x1, 4 no root in the interval.
// Trial points within snapTolerance of toutc are moved onto it.
void ROOTS(LsodarRootState& rs, int ng, double hming, int* jflag, double* x0, double* x1,
           double* g0, double* g1, double* gx, double* x, const int* jcross, int* jroot,
           double snapTolerance, double toutc);
