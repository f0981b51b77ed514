// The dense linear system solver: A x = b for a square matrix, by LU with a condition
// test or, for a rank-deficient matrix, by the minimum-norm solution through QR with
// column pivoting (a complete orthogonal factorisation). The factorisation is kept in
// the caller's work arrays so that later right-hand sides cost only the triangular
// solves. Every argument is passed by address; matrices are column-major with a leading
// dimension; nothing is allocated.
//
// Work areas of one system of order n: work n*n + 6n doubles, iwork 2n + 1 ints
// (1..n pivots or the column permutation, n+1 the rank, n+2..2n+1 the null-space flags:
// 1 for an unknown that the equations do not determine). The caller keeps both unchanged
// while it reuses a factorisation and sets factorState to 0 whenever the matrix changes.
#pragma once

// The work lengths of a system of order n (the QR path uses all of them).
constexpr int linearSolverRealWork(int n) { return n * n + 6 * n; }
constexpr int linearSolverIntegerWork(int n) { return 2 * n + 1; }

// Bits of the state word factorState.
enum LinearFactorState {
  factorNone = 0,          // bits 0-1: nothing kept, the next call factorises
  factorLu = 1,            // bits 0-1: LU factors and row pivots kept
  factorOrthogonal = 2,    // bits 0-1: complete orthogonal factorisation kept
  factorKindMask = 3,
  factorRowsScaled = 0x100,     // rows scaled by R (work n*n+4n+1..n*n+5n)
  factorColumnsScaled = 0x200,  // columns scaled by C (work n*n+5n+1..n*n+6n)
};

// Bits of mode.
enum LinearSolveMode {
  solveSkipLu = 1,       // take the minimum-norm path at once
  solveEquilibrate = 2,  // scale rows and columns first
};

// solveStatus of the core.
enum LinearSolveStatus {
  solveRegular = 0,    // a regular solution
  solveMinimumNorm = 1,  // the minimum-norm solution of a rank-deficient system, accepted
  solveFailed = 2,     // a non-finite solution component or a too large residual
};

// Optional settings of solveLinearSystem (both entries pass none).
struct LinearSolveOptions {
  int looseTolerance;  // nonzero: tolerance 2.220446049250313e-05 instead of ...e-09
  int unused;
  int reportOnly;      // nonzero: bad components are reported but do not fail the solve
};

// Debug bit of the model's message-flag word that enables the minimum-norm warning.
constexpr int linearSolverDebugFlag = 0x1000;

// The core: solves in place (b holds the solution on return) with the checks of the
// right-hand side, the solution and the residual of a rank-deficient system, and keeps
// the factorisation. pivots: n + 1 ints (the rank last); nullFlags: n ints. names: n
// names of the unknowns for the diagnostics, or null. Returns 0; the outcome is in
// solveStatus.
int solveDenseChecked(int* mode, double* A, int* lda, int* n, double* b, double* tol,
                      int* pivots, double* work, int* nullFlags, int* factorState,
                      int* solveStatus, int* sysnum, const char* const* names,
                      const LinearSolveOptions* options);

// Sets failed to 0, picks the tolerance, solves with solveDenseChecked and prints the
// diagnostics: the warning block of an accepted minimum-norm solution when printSwitch
// holds 1 and debugFlags has bit 0x1000, the error block of a failed solve always (then
// failed := 1). options may be null. Returns 0.
int solveLinearSystem(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                      double* time, int* printSwitch, int* debugFlags, double* work, int* iwork,
                      int* factorState, const char* const* names, int* failed,
                      const LinearSolveOptions* options);

// The generated model's entry: solveLinearSystem without options.
int solveLinearSystemNamed(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                           double* time, int* printSwitch, int* debugFlags, double* work,
                           int* iwork, int* factorState, const char* const* names, int* failed);

// The array run time's entry (the matrix inverse): without names and options.
int solveLinearSystemPlain(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                           double* time, int* printSwitch, int* debugFlags, double* work,
                           int* iwork, int* factorState, int* failed);
