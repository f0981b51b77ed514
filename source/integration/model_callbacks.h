// The callbacks through which the integration kernels evaluate the model: they scale the
// states, update the input signals, call the model through the block dispatchers,
// unscale the results and keep the evaluation counts (driver state). A failed model
// evaluation stores the error status 12345 and returns 1, except in the DAE residual.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Right-hand side: YDOT := f(T, xScale * Y) / xScale. A call with word 2 of callStatus set
// is the step-event query and is not counted as an F evaluation.
int aatrff(int* callStatus, double* t, double* y, double* ydot, double* rpar, int* ipar);
// Right-hand side of the HDAE extrapolation method (request selects the parts).
int mexxRhsCallback(int* callStatus, int* request, double* t, double* y, double* f);
// DAE residual; a failed evaluation gives IRES -1 (the kernel retries), result 0.
int AATRFD(int* callStatus, double* t, double* y, double* yprime, double* delta, int* ires,
           double* rpar, int* ipar);
// Inline-integration residual of the inline DASSL.
int AATRFI(int* callStatus, double* t, double* y, double* yprime, double* witer, int* nwiter,
           int* ires);
// Crossing functions into GOUT (and Z when lz is set). Not counted as an F evaluation.
int AATRFH(int* callStatus, double* t, double* y, double* gout, double* rpar, int* ipar);
// Jacobian of the right-hand side in the kernel's scaled variables (column-major, LD).
int AATRJ1(int* callStatus, double* t, double* y, double* pd, int* ld, double* rpar, int* ipar);
// Iteration matrix of the DAE residual (an ODE model gives J - CJ * I).
int AATRJ2(int* callStatus, double* t, double* y, double* yprime, double* pd, int* ld,
           double* cj, double* rpar, int* ipar);
// After an accepted DASSL step: the model records its accepted values.
void acceptedStepCallback(double* time);
