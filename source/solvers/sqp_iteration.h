// The sequential least-squares quadratic programming iteration: minimise f(x) subject to
// c_j(x) = 0 (j < meq), c_j(x) >= 0 (the others) and xl <= x <= xu, by reverse
// communication. A quasi-Newton B = R'R (LDL' factors, damped BFGS update), a quadratic
// subproblem per iteration (an augmented one with an extra variable when the linearised
// conditions are inconsistent) and a step-length search on an L1 merit function. The saved
// scalars live in the state record's optimiser slice, so one run at a time.
#pragma once

// The length of W that RPSLS1 needs.
int sqpWorkLength(int m, int meq, int n);

// m conditions (the first meq equalities), leading dimension la of A (at least max(m, 1),
// la x (n + 1) elements: column n + 1 is the augmented subproblem's), n variables. On the
// start call (*status 0) x, f, c, g and A are given and *iter is the iteration limit. On
// return *status is 1 (evaluate f and c at x), -1 (evaluate g and A at x), 0 (converged),
// or 2 .. 8 after a failure (result 1). W too short: result 1, *status = the required
// length (at least 9). jw: m + 2 (n + 1) integers. W and jw are kept between calls.
int RPSLS1(int m, int meq, int la, int n, double* x, const double* xl, const double* xu,
           double f, const double* c, const double* g, double* a, double acc, int* iter,
           int* status, double* w, int lw, int* jw);
