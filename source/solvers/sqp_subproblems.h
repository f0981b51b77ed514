// The dense least-squares routines that solve the quadratic subproblem of the SQP
// iteration: Householder and Givens building blocks, non-negative least squares, least
// distance subject to inequalities (and equalities), the subproblem in transformed
// variables, and the rank-two update of LDL' factors. Column-major arrays; the index
// arguments (pivots, counts) are 1-based as in the least-squares literature. Failures call
// RPERRT (the code stays in the state record) and return 1.
#pragma once

// Householder transformation: mode 1 constructs it from u (pivot lpivot, elements l1 .. m,
// stride iue) and applies it, mode 2 applies one built before, to ncv vectors of c
// (element stride ice, vector stride icv). up is the pivot scalar.
int RPH12(int mode, int lpivot, int l1, int m, double* u, int iue, double* up, double* c,
          int ice, int icv, int ncv);
// Givens rotation taking (a, b) to (sig, 0).
int RPG1(double a, double b, double* cos, double* sin, double* sig);
// Applies the rotation to the pair (x, y).
int RPROT(double cos, double sin, double* x, double* y);
// z := a x + y for n elements with strides (negative strides as in BLAS).
int RPAXPZ(int n, double a, const double* x, int incx, const double* y, int incy, double* z,
           int incz);

// Minimises ||A x - b|| subject to x >= 0; A (m x n, leading dimension mda) and b are
// overwritten; w (n) the dual vector, zz (m) work, index (n) the passive set first.
int RPNNLS(double* a, int mda, int m, int n, double* b, double* x, double* rnorm, double* w,
           double* zz, int* index);
// Minimises ||x|| subject to G x >= h (mg rows, leading dimension ldg, n unknowns); w:
// (n+1)(mg+2) + 2 mg work, the multipliers in w(1 .. mg) afterwards; jw: mg.
int RPLDPI(const double* g, int ldg, int mg, int n, const double* h, double* x, double* xnrm,
           double* w, int* jw);
// Minimises ||x|| subject to AE x = be (meq rows) and G x >= h (mg rows); AE, be, G and h
// are overwritten; the multipliers come back in w(1 .. meq + mg).
int RPLDPC(double* ae, int ldae, int meq, int n, double* be, double* g, int ldg, int mg,
           double* h, double* x, double* xnrm, double* w, int* jw);
// The quadratic subproblem: minimise 1/2 s'R'R s + g's (R'y = g) subject to A s + c = 0
// (first meq rows), A s + c >= 0 (the others) and u <= s <= v. G: (m + 2 n) rows with
// leading dimension ldg, n columns; h: ldg; AE: ldae x n; z: n; w: multipliers (m + 2 n,
// conditions, lower bounds, upper bounds) followed by the work of RPLDPC.
int RPLLSQ(int m, int meq, int la, int n, int ldr, const double* r, const double* y,
           const double* a, const double* c, const double* u, const double* v, double* s,
           double* g, int ldg, double* h, double* ae, int ldae, double* z, double* w, int* jw);
// Replaces the factors L (strict lower triangle, leading dimension ld) and D of L D L' by
// those of L D L' + u u' - v v'; u and v are overwritten.
int RPLDL(int n, int ld, double* l, double* d, double* u, double* v);
