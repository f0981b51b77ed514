// The column-wise linear solver: TRVLIN builds the matrix of a linear residual function
// f(x) = A x - c column by column by reverse communication (the caller evaluates f at the
// points TRVLIN sets in x) and solves it with solveLinearColumns, whose core
// solveDenseMinNorm is a smaller relative of solveDenseChecked: LU with a condition
// test, else the minimum-norm solution, without equilibration, kept factorisation or
// checks of the solution. Arguments by address, column-major matrices, positions from 1.
#pragma once

// The reverse-communication codes of TRVLIN's InvRev.
enum ColumnSolveRequest {
  columnsFinished = 0,   // on return: the solution is in x (or a wrong argument)
  columnsAtZero = 1,     // on return: evaluate f at x = 0 and call again
  columnsAtUnit = 3,     // on return: evaluate f at the unit vector in x and call again
};

// mode 0: LU first; 1: minimum-norm path at once; other values: nothing but clearing
// the null-space flags (n ints). work: n*n + 4n doubles; pivots: 2n ints. The minimum-
// norm path factorises A in place (A is destroyed). solveStatus: 0 regular, 1 minimum-
// norm solution, 2 inconsistent (b then holds Q'b). Returns 0.
int solveDenseMinNorm(int* mode, double* A, int* lda, int* n, double* b, double* tol,
                      int* nullFlags, double* work, int* pivots, int* solveStatus);

// solveDenseMinNorm with tol 2.220446049250313e-09, null-space flags at iwork 1..n and
// the pivots at iwork n+1..3n, with its diagnostics: the minimum-norm warning only when
// printSwitch holds 1 and debugFlags has bit 0x1000, the inconsistency always (then
// failed := 1). Returns 0.
int solveLinearColumns(int* sysnum, int* mode, double* A, int* lda, int* n, double* b,
                       double* time, int* printSwitch, int* debugFlags, double* work,
                       int* iwork, int* failed);

// One step of the column-wise reverse communication (see ColumnSolveRequest): a
// negative InvRev starts; matrix lda x n, w n*n + 5n doubles, iwork 3n ints (iwork 1 is
// the column counter between calls). An InvRev other than negative, 1 or 3, or n <= 0,
// is reported and ends the communication with failed := 1. Returns 0.
int TRVLIN(int* InvRev, int* n, double* x, double* f, double* matrix, int* lda, double* w,
           int* iwork, double* time, int* printSwitch, int* debugFlags, int* sysnum,
           int* failed);
