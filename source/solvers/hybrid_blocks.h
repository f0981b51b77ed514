// The building blocks of the hybrid Newton iteration: Householder QR with column pivoting
// (qrfac), accumulation of Q (qform), the dogleg step (dogleg), the rank-one update of the
// triangular factor (r1updt) and the application of its rotations (r1mpyq), and the
// finite-difference Jacobian in reverse-communication form (fdjac1).
//
// They follow MINPACK's routines of the same names (Moré, Garbow, Hillstrom 1980): matrices
// column-major with a leading dimension, R stored row-wise in a packed array of n(n+1)/2
// elements, pivot arrays holding column numbers 1 ... n. Norms are the finite-safe
// safeEnorm. The additions to MINPACK are said at each routine.
#pragma once

#include <algorithm>
#include <cmath>

// Message bit of the solver flags that enables the small-pivot report of qrfac.
constexpr int solverFlagDetails = 0x100;

// QR factorisation of the m x n matrix a with Householder reflections, with column
// pivoting when pivot is nonzero (ipvt(j) := the number of the column moved to position
// j). On return a holds the Householder vectors below and on the diagonal and the strict
// upper part of R; rdiag the diagonal of R; acnorm the norms of the columns of a as given.
// With pivoting and bit 0x100 of flags, a chosen column of norm below 1e-9 is reported
// (once the general text, once the note when no column was small at the start, then one
// line per small pivot naming the variable by names and x).
void qrfac(int m, int n, double* a, int lda, int pivot, int* ipvt, int lipvt, double* rdiag,
           double* acnorm, double* wa, const char* const* names, const double* x, int flags);

// Turns the Householder vectors of qrfac in q (m x m, leading dimension ldq) into the
// orthogonal matrix Q; wa has m elements.
void qform(int m, int n, double* q, int ldq, double* wa);

// The dogleg step for the trust region delta: x receives the negative of the step
// (MINPACK's convention). r is R packed by rows (lr elements), diag the variable scales,
// qtb = Q^T b. With ipvt given the routine works in the permuted order of R and permutes
// the result back. The back substitution scales its partial result by 1e-50 whenever a
// component leaves [-1e200, 1e200] (the direction stays the same). keepStart nonzero
// returns the Gauss-Newton direction whatever its length.
void dogleg(int n, const double* r, int lr, const double* diag, const double* qtb,
            double delta, double* x, double* wa1, double* wa2, const int* ipvt,
            int keepStart);

// Rank-one update of the lower trapezoidal s (packed, ls elements): determines the
// rotations that make (s + u v^T) Q lower trapezoidal again; v and w receive the rotation
// data for r1mpyq; *sing := 1 when a diagonal element of the result is zero. With ipvt
// given the spike uses u(ipvt(i)) in place of u(i).
void r1updt(int m, int n, double* s, int ls, const double* u, double* v, double* w, int* sing,
            const int* ipvt);

// Applies the rotations of r1updt (v, w) to the m x n matrix a from the right.
void r1mpyq(int m, int n, double* a, int lda, const double* v, const double* w);

// The spacing of doubles at 1.
constexpr double machineEpsilon = 2.220446049250313e-16;

// The same routines for one unknown (m = n = 1), as the iteration of a scalar system calls
// them: the arithmetic of the general routines for that size, operation by operation, so
// the results have the same bits, without their loops and index set-up. qrfacScalar
// leaves the small-pivot report to qrfac (the caller takes qrfac when it asks for
// details); r1mpyq does nothing for one unknown. Defined here so that the one-unknown
// iteration compiles them into its own code.

// safeEnorm of one element: its absolute value.
inline double normOfOne(const double* x) { return std::fabs(x[0]); }

inline void qrfacScalar(double* a, int pivot, int* ipvt, double* rdiag, double* acnorm,
                        double* wa) {
  acnorm[0] = normOfOne(a);
  rdiag[0] = acnorm[0];
  wa[0] = rdiag[0];
  if (pivot) ipvt[0] = 1;
  double ajnorm = normOfOne(a);
  if (ajnorm != 0.0) {
    if (a[0] < 0.0) ajnorm = -ajnorm;
    a[0] /= ajnorm;
    a[0] += 1.0;
  }
  rdiag[0] = -ajnorm;
}

inline void qformScalar(double* q, double* wa) {
  wa[0] = q[0];
  q[0] = 1.0;
  if (wa[0] == 0.0) return;
  double sum = 0.0;
  sum += q[0] * wa[0];
  const double temp = sum / wa[0];
  q[0] -= temp * wa[0];
}

inline void doglegScalar(const double* r, const double* diag, const double* qtb, double delta,
                         double* x, double* wa1, double* wa2, const int* ipvt, int keepStart) {
  const double scale = ipvt ? diag[ipvt[0] - 1] : diag[0];
  // With a pivot array the result is copied through wa1, as the general routine does.
  auto finish = [&]() {
    if (ipvt) wa1[0] = x[0];
  };
  double temp = r[0];
  if (temp == 0.0) {
    temp = std::max(temp, std::fabs(r[0]));
    temp *= machineEpsilon;
    if (temp == 0.0) temp = machineEpsilon;
  }
  const double sum = 0.0, rhsScale = 1.0;
  x[0] = (qtb[0] * rhsScale - sum) / temp;
  if (x[0] > 1e200 || !(x[0] >= -1e200)) x[0] *= 1e-50;
  wa1[0] = 0.0;
  wa2[0] = scale * x[0];
  const double qnorm = normOfOne(wa2);
  if (qnorm <= delta || keepStart != 0) {
    finish();
    return;
  }
  wa1[0] += r[0] * qtb[0];
  wa1[0] /= scale;
  const double gnorm = normOfOne(wa1);
  double sgnorm = 0.0;
  double alpha = delta / qnorm;
  if (gnorm != 0.0) {
    wa1[0] = (wa1[0] / gnorm) / scale;
    double product = 0.0;
    product += r[0] * wa1[0];
    wa2[0] = product;
    const double norm = normOfOne(wa2);
    sgnorm = (gnorm / norm) / norm;
    alpha = 0.0;
    if (sgnorm < delta) {
      const double bnorm = normOfOne(qtb);
      const double dq = delta / qnorm;
      const double sd = sgnorm / delta;
      double t = (bnorm / gnorm) * (bnorm / qnorm) * sd;
      t = t - dq * sd * sd + std::sqrt((t - dq) * (t - dq) + (1.0 - dq * dq) * (1.0 - sd * sd));
      alpha = (dq * (1.0 - sd * sd)) / t;
    }
  }
  const double factor = (1.0 - alpha) * std::min(sgnorm, delta);
  x[0] = factor * wa1[0] + alpha * x[0];
  finish();
}

inline void r1updtScalar(double* s, const double* u, const double* v, double* w, int* sing,
                         const int* ipvt) {
  w[0] = s[0];
  w[0] += v[0] * (ipvt ? u[ipvt[0] - 1] : u[0]);
  *sing = 0;
  s[0] = w[0];
  if (s[0] == 0.0) *sing = 1;
}

// Saved progress of fdjac1 between its calls.
struct DifferenceState {
  double* values;   // [0] the unshifted variable, [1] the step h, [2] the difference factor
  int* words;       // [0] the current column (or group), [1] its phase (0 forward, 1 back)
};

// Finite-difference Jacobian by reverse communication. The caller sets *iflag := 0 before
// the first call with fvec holding f(x); every return with *iflag == 1 asks for f at x
// into fvec and another call; *iflag == 0 means fjac is complete, x and fvec are as at the
// start. Forward differences with the factor sqrt(eps), central ones (central nonzero)
// with 1e-6; the step is factor * max(|x_j|, nominal_j) (1 for null nominal), the factor
// itself when that is 0. wa1 keeps the base residual, wa2 the shifted variables of a
// group (banded case, ml + mu + 1 < n). With verbose, differences that disagree with the
// column the array held before (analytic nonzero, forward only) or between the forward
// and backward difference (central) are printed.
void fdjac1(int* iflag, int n, double* x, double* fvec, double* fjac, int ldfjac, int ml,
            int mu, const double* nominal, double* wa1, double* wa2, DifferenceState state,
            int central, int verbose, const char* const* names, int analytic);
