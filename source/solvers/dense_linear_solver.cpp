// The dense linear system solver. The core, solveDenseChecked, works in this order:
//   1. report non-finite right-hand side components;
//   2. with a kept factorisation go straight to the solve (7);
//   3. copy A and, when asked, equilibrate the copy;
//   4. LU with the reciprocal condition number (unless the mode skips it);
//   5. otherwise QR with column pivoting and the incremental rank decision, and the
//      reduction of the trapezoid of a rank-deficient R;
//   6. keep the factorisation (the state word);
//   7. solve, unscale;
//   8. check the residual of a rank-deficient solve (at most one second pass with the
//      larger rank that the double epsilon allows) or the finiteness of the solution.
#include "solvers/dense_linear_solver.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "common/fixed_text.h"
#include "common/library_wrappers.h"
#include "common/messages.h"
#include "solvers/lapack_blas.h"
#include "solvers/qr_pivoting.h"

namespace {

// Ten million times the double epsilon, and the looser choice of the options.
constexpr double defaultTolerance = 2.220446049250313e-09;
constexpr double looseTolerance = 2.220446049250313e-05;
constexpr double doubleEpsilon = 2.220446049250313e-16;
constexpr double largest = 1.7976931348623157e308;
// Names longer than this are cut and followed by "...".
constexpr int nameLimit = 140;

// Diagnostics, verbatim.
constexpr const char* rhsLine = "Rhs component %ld of system %ld is %e";
constexpr const char* residualLine = "Residual component %ld of system %ld is %e";
constexpr const char* namedSolutionLine = "In system %ld %.140s%s = %e";
constexpr const char* solutionLine = "Solution component %ld of system %ld is %e";
constexpr const char* singularWarning = "... System of equations is singular at Time = ";
constexpr const char* singularError = "LINEAR SYSTEM OF EQUATIONS IS SINGULAR AT TIME = ";
constexpr const char* systemNumber = "...    Linear system of equations number = ";
constexpr const char* namedVariables = "... Variables which cannot be uniquely computed:";
constexpr const char* numberedVariables = "...    Variables X(i) which cannot be uniquely computed:";
constexpr const char* variableNumber = "...     ";
constexpr const char* continuesLine = "... Simulation continues with minimum norm solution.";
constexpr const char* notAcceptingLine = "... NOT ACCEPTING SINCE TOO LARGE RESDIUAL";

// Finite in the solver's sense: strictly between minus and plus the largest double.
bool withinRange(double v) { return v > -largest && v < largest; }

int textLength(const char* text) { return static_cast<int>(std::strlen(text)); }

void infoLine(const char* format, int i, int sysnum, double value) {
  char line[160];
  formatText(line, sizeof line, format, static_cast<long>(i), static_cast<long>(sysnum), value);
  printMessageLine(line);
}

// The solution line of unknown i (from 1), named when names are given.
void solutionComponentLine(int i, int sysnum, const char* const* names, double value) {
  if (names == nullptr) {
    infoLine(solutionLine, i, sysnum, value);
    return;
  }
  const char* name = names[i - 1] != nullptr ? names[i - 1] : "";
  const bool cut = std::strlen(name) > static_cast<size_t>(nameLimit);
  char line[256];
  formatText(line, sizeof line, namedSolutionLine, static_cast<long>(sysnum), name,
             cut ? "..." : "", value);
  printMessageLine(line);
}

// The positions of the work area (0-based offsets into work).
struct WorkLayout {
  std::ptrdiff_t nn, tau, qrWork, trapezoid, smallest, marks, residual, largestVector, saved,
      rowScale, columnScale;
  explicit WorkLayout(int n) {
    const std::ptrdiff_t m = n;
    nn = m * m;
    tau = nn;                     // n*n+1 .. n*n+n
    qrWork = nn + m;              // n*n+n+1 .. n*n+4n
    trapezoid = nn + m;           // n*n+n+1 .. n*n+n+rank, after the factorisation
    smallest = nn + 2 * m;        // n*n+2n+1 .. n*n+3n
    marks = smallest;
    residual = smallest;
    largestVector = nn + 3 * m;   // n*n+3n+1 .. n*n+4n
    saved = largestVector;
    rowScale = nn + 4 * m;        // n*n+4n+1 .. n*n+5n
    columnScale = nn + 5 * m;     // n*n+5n+1 .. n*n+6n
  }
};

// Copies A into work(1..n*n) with leading dimension n.
void copyMatrix(const double* A, int lda, int n, double* work) {
  for (int j = 0; j < n; ++j)
    std::memcpy(work + static_cast<std::ptrdiff_t>(j) * n, A + static_cast<std::ptrdiff_t>(j) * lda,
                sizeof(double) * static_cast<size_t>(n));
}

// The equilibration factors of DGEEQU, kept to scale a fresh copy again.
struct Equilibration {
  double rowcnd = 0.0, colcnd = 0.0, amax = 0.0;
  int info = 0;
};

// Scales the copy with DLAQGE; returns the state bits of its answer.
int applyScaling(int n, double* work, const WorkLayout& w, const Equilibration& e) {
  char equed = 'N';
  dlaqge_(&n, &n, work, &n, work + w.rowScale, work + w.columnScale, &e.rowcnd, &e.colcnd,
          &e.amax, &equed, 1);
  switch (equed) {
    case 'B': return factorRowsScaled | factorColumnsScaled;
    case 'C': return factorColumnsScaled;
    case 'R': return factorRowsScaled;
    default: return 0;
  }
}

// The rank decision by incremental condition estimation (as DGELSX, with the epsilon
// count): rank counts the leading pivoted columns whose conditioning stays within tol,
// *epsilonCount those within the double epsilon. With *epsilonCount > 0 on entry (the
// second pass) that count is the rank.
int decideRank(int n, double* work, const WorkLayout& w, double tol, int* epsilonCount) {
  double* xsmin = work + w.smallest;
  double* xsmax = work + w.largestVector;
  xsmin[0] = 1.0;
  xsmax[0] = 1.0;
  double smax = std::fabs(work[0]);
  double smin = smax;
  if (*epsilonCount > 0) return *epsilonCount;
  int rank = work[0] == 0.0 ? 0 : 1;
  int j = rank;
  const int jobSmallest = 2, jobLargest = 1;
  while (j < n) {
    const double* column = work + static_cast<std::ptrdiff_t>(j) * n;  // R(1..j, j+1)
    const double* diagonal = column + j;                                // R(j+1, j+1)
    double sminpr = 0.0, s1 = 0.0, c1 = 0.0, smaxpr = 0.0, s2 = 0.0, c2 = 0.0;
    dlaic1_(&jobSmallest, &j, xsmin, &smin, column, diagonal, &sminpr, &s1, &c1);
    dlaic1_(&jobLargest, &j, xsmax, &smax, column, diagonal, &smaxpr, &s2, &c2);
    if (smaxpr * doubleEpsilon > sminpr) break;
    // A comparison with NaN neither stops the estimation nor keeps the column out.
    if (!(smaxpr * tol > sminpr) && j == rank) ++rank;
    for (int k = 0; k < j; ++k) {
      xsmin[k] *= s1;
      xsmax[k] *= s2;
    }
    xsmin[j] = c1;
    xsmax[j] = c2;
    smin = sminpr;
    smax = smaxpr;
    ++j;
  }
  *epsilonCount = j;
  return rank;
}

}  // namespace

int solveDenseChecked(int* mode, double* A, int* lda, int* n, double* b, double* tol,
                      int* pivots, double* work, int* nullFlags, int* factorState,
                      int* solveStatus, int* sysnum, const char* const* names,
                      const LinearSolveOptions* options) {
  *solveStatus = solveRegular;
  const int order = *n;
  if (order <= 0) return 0;
  const WorkLayout w(order);
  const double tolerance = *tol;
  const bool reportOnly = options != nullptr && options->reportOnly != 0;
  const int one = 1;
  int epsilonCount = 0;

  for (;;) {
    // 1. Non-finite right-hand side components are reported; the solve goes on.
    for (int i = 1; i <= order; ++i)
      if (!withinRange(b[i - 1])) infoLine(rhsLine, i, *sysnum, b[i - 1]);

    int state = *factorState;
    if ((state & factorKindMask) == factorNone) {
      // 3. The copy, equilibrated when asked.
      copyMatrix(A, *lda, order, work);
      int scaled = 0;
      Equilibration e;
      if (*mode & solveEquilibrate) {
        dgeequ_(&order, &order, work, &order, work + w.rowScale, work + w.columnScale,
                &e.rowcnd, &e.colcnd, &e.amax, &e.info);
        if (e.info == 0) scaled = applyScaling(order, work, w, e);
      }
      bool factorised = false;
      // 4. LU with the condition test.
      if (!(*mode & solveSkipLu)) {
        const double anorm = dlange_("1", &order, &order, work, &order, work + w.tau, 1);
        int info = 0;
        dgetrf_(&order, &order, work, &order, pivots, &info);
        if (info == 0) {
          double rcond = 0.0;
          dgecon_("1", &order, work, &order, &anorm, &rcond, work + w.tau, nullFlags, &info, 1);
          for (int i = 0; i < order; ++i) nullFlags[i] = 0;
          if (rcond > tolerance) {
            state = scaled + factorLu;
            factorised = true;
          }
        }
        if (!factorised) {
          copyMatrix(A, *lda, order, work);
          if (scaled != 0) applyScaling(order, work, w, e);
        }
      }
      if (!factorised) {
        // 5. QR with column pivoting, every column free; the rank; the trapezoid.
        for (int i = 0; i < order; ++i) pivots[i] = 0;
        int info = 0;
        tarvlapack::DGEQPF(&order, &order, work, &order, pivots, work + w.tau, work + w.qrWork,
                           &info);
        int rank = decideRank(order, work, w, tolerance, &epsilonCount);
        if (rank < order) tarvlapack::DTZRQF(&rank, &order, work, &order, work + w.trapezoid, &info);
        state = scaled + factorOrthogonal;
        pivots[order] = rank;
      }
      // 6. The state word describes what work and iwork hold.
      *factorState = state;
    }

    // 7. The solve with the kept factorisation.
    const int kind = state & factorKindMask;
    const int rank = pivots[order];
    const bool residualDue = kind == factorOrthogonal && rank < order;
    if (residualDue) std::memcpy(work + w.saved, b, sizeof(double) * static_cast<size_t>(order));
    if (state & factorRowsScaled)
      for (int i = 0; i < order; ++i) b[i] *= work[w.rowScale + i];
    if (kind == factorLu) {
      int info = 0;
      dgetrs_("No transpose", &order, &one, work, &order, pivots, b, &order, &info, 12);
    } else {
      *solveStatus = solveMinimumNorm;
      for (int i = 0; i < order; ++i) nullFlags[i] = 0;
      tarvlapack::applyReflectorsTransposed(order, work, work + w.tau, b);
      if (rank >= order) *solveStatus = solveRegular;
      for (int i = rank; i < order; ++i) {
        nullFlags[i] = 1;
        b[i] = 0.0;
      }
      // Rank 0: the zero solution with every unknown flagged, nothing more.
      if (rank == 0) return 0;
      tarvlapack::solveUpperTriangle(rank, work, order, b);
      if (rank < order) {
        const int len = order - rank + 1;
        for (int i = 1; i <= rank; ++i)
          dlatzm_("Left", &len, &one, work + (i - 1) + static_cast<std::ptrdiff_t>(rank) * order,
                  &order, work + w.trapezoid + (i - 1), &b[i - 1], &b[rank], &order,
                  work + w.marks, 4);
      }
      tarvlapack::undoColumnPermutation(order, b, nullFlags, pivots, work + w.marks);
    }
    if (state & factorColumnsScaled)
      for (int i = 0; i < order; ++i) b[i] *= work[w.columnScale + i];

    // 8. Checks.
    if (residualDue) {
      double* r = work + w.residual;
      std::memcpy(r, work + w.saved, sizeof(double) * static_cast<size_t>(order));
      const double minusOne = -1.0, unit = 1.0;
      dgemv_("N", &order, &order, &minusOne, A, lda, b, &one, &unit, r, &one, 1);
      bool restart = false;
      for (int i = 1; i <= order; ++i) {
        // NaN is a too large residual as well.
        if (std::fabs(r[i - 1]) <= tolerance) continue;
        if (rank < epsilonCount) {
          std::memcpy(b, work + w.saved, sizeof(double) * static_cast<size_t>(order));
          *factorState = factorNone;
          restart = true;
          break;
        }
        infoLine(residualLine, i, *sysnum, r[i - 1]);
        if (!reportOnly) *solveStatus = solveFailed;
      }
      if (restart) continue;
    }
    // The finiteness of the solution, in both branches.
    for (int i = 1; i <= order; ++i) {
      if (withinRange(b[i - 1])) continue;
      solutionComponentLine(i, *sysnum, names, b[i - 1]);
      if (!reportOnly) *solveStatus = solveFailed;
    }
    return 0;
  }
}

int solveLinearSystem(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                      double* time, int* printSwitch, int* debugFlags, double* work, int* iwork,
                      int* factorState, const char* const* names, int* failed,
                      const LinearSolveOptions* options) {
  *failed = 0;
  double tol = options != nullptr && options->looseTolerance != 0 ? looseTolerance
                                                                   : defaultTolerance;
  int status = solveRegular;
  solveDenseChecked(mode, A, lda, n, b, &tol, iwork, work, iwork + *n + 1, factorState, &status,
                    sysnum, names, options);
  if (status == solveRegular) return 0;
  if (status == solveMinimumNorm &&
      !(*printSwitch == 1 && (*debugFlags & linearSolverDebugFlag) != 0))
    return 0;

  // The warning block of an accepted minimum-norm solution, or the error block.
  const bool error = status == solveFailed;
  const char* first = error ? singularError : singularWarning;
  printFixedTextReal(1, first, time, textLength(first));
  printFixedTextInteger(1, systemNumber, sysnum, textLength(systemNumber));
  const int* flags = iwork + *n + 1;
  if (names != nullptr) {
    printFixedText(1, namedVariables, textLength(namedVariables));
    for (int i = 0; i < *n; ++i) {
      if (flags[i] == 0) continue;
      const char* name = names[i] != nullptr ? names[i] : "";
      const bool cut = std::strlen(name) > static_cast<size_t>(nameLimit);
      char text[nameLimit + 8];
      formatText(text, sizeof text, "%.140s%s = ", name, cut ? "..." : "");
      printFixedTextReal(1, text, &b[i], textLength(text));
    }
  } else {
    printFixedText(1, numberedVariables, textLength(numberedVariables));
    for (int i = 0; i < *n; ++i) {
      if (flags[i] == 0) continue;
      const int number = i + 1;
      printFixedTextIntegerLine(variableNumber, &number, textLength(variableNumber));
    }
  }
  const char* last = error ? notAcceptingLine : continuesLine;
  printFixedText(1, last, textLength(last));
  if (error) *failed = 1;
  return 0;
}

int solveLinearSystemNamed(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                           double* time, int* printSwitch, int* debugFlags, double* work,
                           int* iwork, int* factorState, const char* const* names, int* failed) {
  return solveLinearSystem(sysnum, mode, A, lda, n, b, time, printSwitch, debugFlags, work, iwork,
                           factorState, names, failed, nullptr);
}

int solveLinearSystemPlain(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                           double* time, int* printSwitch, int* debugFlags, double* work,
                           int* iwork, int* factorState, int* failed) {
  return solveLinearSystem(sysnum, mode, A, lda, n, b, time, printSwitch, debugFlags, work, iwork,
                           factorState, nullptr, failed, nullptr);
}
