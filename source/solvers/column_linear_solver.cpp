// The column-wise linear solver: solveDenseMinNorm (LU with the condition test, else QR
// with column pivoting and the rank decision of DGELSX, consistency of the dropped
// components, the minimum-norm solve), solveLinearColumns (its diagnostics) and TRVLIN
// (the reverse communication that builds the matrix).
#include "solvers/column_linear_solver.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/fixed_text.h"
#include "solvers/dense_linear_solver.h"
#include "solvers/lapack_blas.h"
#include "solvers/qr_pivoting.h"

namespace {

constexpr double columnTolerance = 2.220446049250313e-09;

// Diagnostics, verbatim.
constexpr const char* singularWarning = "... System of equations is singular at Time = ";
constexpr const char* systemNumber = "...    Linear system of equations number = ";
constexpr const char* numberedVariables = "...    Variables X(i) which cannot be uniquely computed:";
constexpr const char* variableNumber = "...     ";
constexpr const char* continuesLine = "... Simulation continues with minimum norm solution.";
constexpr const char* singularError = "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = ";
constexpr const char* errorNumber = "   linear system of equations number = ";
constexpr const char* wrongArgument = "... Wrong input argument of TRVLIN, InvRev = ";

int textLength(const char* text) { return static_cast<int>(std::strlen(text)); }
void errorText(const char* text) { printFixedText(1, text, textLength(text)); }

// The minimum-norm path on A in place: DGEQPF, Q'b, the rank decision of DGELSX, the
// consistency of the components beyond the rank, the triangular solve, the trapezoidal
// reflections and the column permutation. work: tau 1..n, then 3n.
void minimumNorm(int n, double* A, int lda, double* b, double tol, int* flags, double* work,
                 int* jpvt, int* solveStatus) {
  const int one = 1;
  int info = 0;
  for (int i = 0; i < n; ++i) jpvt[i] = 0;
  tarvlapack::DGEQPF(&n, &n, A, &lda, jpvt, work, work + n, &info);
  dorm2r_("Left", "Transpose", &n, &one, &n, A, &lda, work, b, &n, work + n, &info, 4, 9);
  *solveStatus = solveMinimumNorm;

  // Rank by incremental condition estimation: columns are added while the estimate of
  // the smallest singular value stays above tol times the largest.
  double* xsmin = work + n;
  double* xsmax = work + 2 * n;
  xsmin[0] = 1.0;
  xsmax[0] = 1.0;
  double smax = std::fabs(A[0]);
  double smin = smax;
  int rank = A[0] == 0.0 ? 0 : 1;
  const int jobSmallest = 2, jobLargest = 1;
  while (rank < n) {
    const double* column = A + static_cast<std::ptrdiff_t>(rank) * lda;
    double sminpr = 0.0, s1 = 0.0, c1 = 0.0, smaxpr = 0.0, s2 = 0.0, c2 = 0.0;
    dlaic1_(&jobSmallest, &rank, xsmin, &smin, column, column + rank, &sminpr, &s1, &c1);
    dlaic1_(&jobLargest, &rank, xsmax, &smax, column, column + rank, &smaxpr, &s2, &c2);
    if (smaxpr * tol > sminpr) break;
    for (int k = 0; k < rank; ++k) {
      xsmin[k] *= s1;
      xsmax[k] *= s2;
    }
    xsmin[rank] = c1;
    xsmax[rank] = c2;
    smin = sminpr;
    smax = smaxpr;
    ++rank;
  }
  if (rank == n) *solveStatus = solveRegular;

  // The dropped components must vanish (NaN does not).
  for (int i = rank; i < n; ++i) {
    if (!(std::fabs(b[i]) <= tol)) {
      *solveStatus = solveFailed;
      return;
    }
    flags[i] = 1;
    b[i] = 0.0;
  }
  if (rank == 0) return;
  double* trapezoid = work + n;
  if (rank < n) tarvlapack::DTZRQF(&rank, &n, A, &lda, trapezoid, &info);
  const double unit = 1.0;
  dtrsm_("Left", "Upper", "No transpose", "Non-unit", &rank, &one, &unit, A, &lda, b, &n, 4, 5,
         12, 8);
  if (rank < n) {
    const int len = n - rank + 1;
    for (int i = 1; i <= rank; ++i)
      dlatzm_("Left", &len, &one, A + (i - 1) + static_cast<std::ptrdiff_t>(rank) * lda, &lda,
              trapezoid + (i - 1), &b[i - 1], &b[rank], &n, work + 2 * n, 4);
  }
  tarvlapack::undoColumnPermutation(n, b, flags, jpvt, work + 2 * n);
}

}  // namespace

int solveDenseMinNorm(int* mode, double* A, int* lda, int* n, double* b, double* tol,
                      int* nullFlags, double* work, int* pivots, int* solveStatus) {
  *solveStatus = solveRegular;
  const int order = *n;
  for (int i = 0; i < order; ++i) nullFlags[i] = 0;
  if (order <= 0 || (*mode != 0 && *mode != 1)) return 0;
  const std::ptrdiff_t nn = static_cast<std::ptrdiff_t>(order) * order;
  if (*mode == 0) {
    // LU on a copy, with the reciprocal condition number.
    for (int j = 0; j < order; ++j)
      std::memcpy(work + static_cast<std::ptrdiff_t>(j) * order,
                  A + static_cast<std::ptrdiff_t>(j) * *lda, sizeof(double) * static_cast<size_t>(order));
    const double anorm = dlange_("1", &order, &order, work, &order, work + nn, 1);
    int info = 0;
    dgetrf_(&order, &order, work, &order, pivots, &info);
    if (info == 0) {
      double rcond = 0.0;
      dgecon_("1", &order, work, &order, &anorm, &rcond, work + nn, pivots + order, &info, 1);
      if (rcond > *tol) {
        const int one = 1;
        dgetrs_("No transpose", &order, &one, work, &order, pivots, b, &order, &info, 12);
        return 0;
      }
    }
  }
  minimumNorm(order, A, *lda, b, *tol, nullFlags, work, pivots, solveStatus);
  return 0;
}

int solveLinearColumns(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                       double* time, int* printSwitch, int* debugFlags, double* work,
                       int* iwork, int* failed) {
  *failed = 0;
  double tol = columnTolerance;
  int status = solveRegular;
  solveDenseMinNorm(mode, A, lda, n, b, &tol, iwork, work, iwork + *n, &status);
  if (status == solveMinimumNorm && *printSwitch == 1 &&
      (*debugFlags & linearSolverDebugFlag) != 0) {
    printFixedTextReal(1, singularWarning, time, textLength(singularWarning));
    printFixedTextInteger(1, systemNumber, sysnum, textLength(systemNumber));
    errorText(numberedVariables);
    for (int i = 1; i <= *n; ++i)
      if (iwork[i - 1] != 0) printFixedTextInteger(1, variableNumber, &i, textLength(variableNumber));
    errorText(continuesLine);
  } else if (status == solveFailed) {
    errorText(" ");
    printFixedTextReal(1, singularError, time, textLength(singularError));
    printFixedTextInteger(1, errorNumber, sysnum, textLength(errorNumber));
    errorText(" ");
    *failed = 1;
  }
  return 0;
}

int TRVLIN(int* InvRev, int* n, double* x, double* f, double* matrix, int* lda, double* w,
           int* iwork, double* time, int* printSwitch, int* debugFlags, int* sysnum,
           int* failed) {
  *failed = 0;
  const int order = *n;
  const int request = *InvRev;
  const bool known = request < 0 || request == columnsAtZero || request == columnsAtUnit;
  if (!known || order <= 0) {
    // A system without unknowns has no x to write: reported as a wrong call.
    printFixedTextInteger(1, wrongArgument, InvRev, textLength(wrongArgument));
    *failed = 1;
    *InvRev = columnsFinished;
    return 0;
  }
  int& counter = iwork[0];
  if (request == columnsAtUnit && (counter < 1 || counter > order)) {
    // A column call without the call at zero before it: no column to fill.
    printFixedTextInteger(1, wrongArgument, InvRev, textLength(wrongArgument));
    *failed = 1;
    *InvRev = columnsFinished;
    return 0;
  }
  if (request < 0) {
    for (int i = 0; i < order; ++i) x[i] = 0.0;
    *InvRev = columnsAtZero;
    return 0;
  }
  if (request == columnsAtZero) {
    // w(1..n) := -f(0), the right-hand side c of f(x) = A x - c.
    for (int i = 0; i < order; ++i) w[i] = -f[i];
    counter = 1;
    for (int i = 0; i < order; ++i) x[i] = 0.0;
    x[0] = 1.0;
    *InvRev = columnsAtUnit;
    return 0;
  }
  // Column counter := f(e_counter) - f(0).
  double* column = matrix + static_cast<std::ptrdiff_t>(counter - 1) * *lda;
  for (int i = 0; i < order; ++i) column[i] = f[i] + w[i];
  ++counter;
  if (counter <= order) {
    for (int i = 0; i < order; ++i) x[i] = 0.0;
    x[counter - 1] = 1.0;
    *InvRev = columnsAtUnit;
    return 0;
  }
  int mode = 0;
  solveLinearColumns(sysnum, &mode, matrix, lda, n, w, time, printSwitch, debugFlags, w + order,
                     iwork, failed);
  for (int i = 0; i < order; ++i) x[i] = w[i];
  *InvRev = columnsFinished;
  return 0;
}
