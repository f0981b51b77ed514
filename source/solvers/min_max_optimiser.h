// The min-max optimiser: minimises the largest of several functions (smoothed) subject to
// equality and inequality conditions on others (value equal to 1, value at most 1) and to
// bounds, by the SQP iteration with finite-difference gradients, by reverse communication.
#pragma once

// The lengths of W and IW that RPMMOS needs for n variables and m functions.
int minMaxWorkLength(int n, int m);
int minMaxIntegerWorkLength(int n, int m);

// Role of each function (kind argument); any other value leaves the function out.
enum MinMaxKind { minMaxMinimise = 0, minMaxInequality = 1, minMaxEquality = 2 };

// One step. *mode on entry: 0 start (x and all f given), 1 .. 3 f evaluated at the x of the
// last return. On return *mode is 1 (a new iterate), 2 (a line-search point), 3 (a
// difference point) to be evaluated, or 4 finished. gradient: 1 forward, 2 central
// differences. hfac <= 0: the default relative step. 0, or 1 after an error (RPERRT called,
// *mode 4).
int RPMMOS(double* x, int n, const double* f, int m, const int* kind, double acc, int* iter,
           double hfac, double* xscale, const double* xl, const double* xu, int gradient,
           int print, int* mode, double* w, int* iw);

// One step of the forward (RPMMGF) or central (RPMMGC) difference gradient of the objective
// F and the nc conditions c (leading dimension la of A). *state 0 starts a gradient; it is
// nonzero while the routine waits for an evaluation at x and 0 when g and A are complete.
// F0, c0: the base values (forward) or the plus values (central).
int RPMMGF(double* x, int n, double F0, double F, const double* c0, const double* c, int nc,
           int la, double* xscale, double hfac, double* g, double* a, int* state);
int RPMMGC(double* x, int n, double F0, double F, const double* c0, const double* c, int nc,
           int la, double* xscale, double hfac, double* g, double* a, int* state);
