// Linear systems whose equations may be redundant: pivot sequences turned into marks of
// the unselected rows and columns, the square subsystem of the independent equations
// completed with unit rows for the undetermined variables, the rank-revealing solve of a
// redundant system, and the routines a generated model uses to keep the dependent
// equations of a row-stored matrix apart (column compression, the selection matrix of
// the dependent equations, its projection and the consistency test).
//
// Arguments by value; matrices column-major unless said otherwise, positions from 1 in
// pivot lists. Pivot sequences are LAPACK interchange lists (step i exchanged position i
// with piv(i)); a 0 entry ends a partial list. Mark and flag arrays are ints, 1 for a
// position that the pivots do not bring into the selected leading positions.
//
// The "indicator" of the row-stored routines is an int array of at least 4 count + 1
// words: pivots (count), marks (count), a copy of the pivots (count), then word 3 count
// the end of the compressed columns and words 3 count + 1 + c the nonzero marks of the
// columns c (from 0).
#pragma once

namespace redundancy {

// Clears mark(1..end), then marks the positions that the interchanges piv(1..count) do
// not bring into 1..count. An empty list (piv(1) = 0, or count <= 0) marks nothing; a
// full list (piv(count) nonzero) makes end - count marks; a partial list also marks the
// positions that land on one of its 0 entries.
void markNonPivots(int count, int end, const int* piv, int* mark);

// markNonPivots for the rows (nRows) and then the columns (nCols).
void markNonPivotRowsColumns(int unused, int count, int nCols, int nRows, const int* rowPiv,
                             const int* colPiv, int* rowMark, int* colMark);

// out(i, j) := A(j, i) for j = 1..count, i = 1..n (both with leading dimension n),
// divided by scale(i) when scale is given; with scale every row of out is then divided
// by 1 plus the sum of its magnitudes.
void transposeScaled(const double* A, double* out, int count, int n, const double* scale);

// 1 when the equations that a new flagged factorisation of the transposed matrix leaves
// out are inconsistent: an element of the values matrix (n rows) at such a position is 0
// or NaN, or the factorisation fails. 0 at once while ModelControl word 3 is set.
// iwork: 3n ints (new pivots, marks, the stored pivots kept).
int checkRedundantEquations(const double* matrix, double* work, int k, int n, int* iwork,
                            const double* values, const double* scale);
int checkRedundantEquationsUnscaled(const double* matrix, double* work, int k, int n, int* iwork,
                                    const double* values);

// 1 when a complete-pivoting factorisation of the m x n source, preferring the rows and
// columns that the stored pivots chose, does not confirm the selection that the flags
// (m row flags, then n column flags) hold. 0 at once while ModelControl word 3 is set.
// iwork: row pivots (len), column pivots (len), row marks (m), column marks (n), new row
// and column pivots (len each). work: m x n.
int factorRedundantSubmatrix(const double* source, double* work, int sourceLd, int m, int n,
                             int r, int len, int* iwork, const int* flags);

// The n x n system of the rows i of the count x n source with flag(i) 0, in order,
// completed by unit rows e_j for the columns j with flag(count + j) nonzero.
void selectIndependentRows(const double* source, int sourceStride, double* dest, int destStride,
                           int count, int n, const int* flags);
void selectIndependentSquare(const double* source, double* dest, int lda, int count, int n,
                             const int* flags);
// The same in place on A and the right-hand side rhs; the unit rows take their right-hand
// sides in order from extraRhs. Unit rows without extraRhs: the model error "Unexpected
// loss of rank for linear system.".
void selectIndependentSystem(double* A, double* rhs, const double* extraRhs, int lda, int count,
                             int n, const int* flags);

// The rank-revealing factorisation of the m x n source (r equations must be independent)
// and the selection it makes: flags := 1 for the dependent rows and the free columns; the
// pivots are written in place (iwork: row pivots len, column pivots len, row marks m,
// column marks n). With a basis (n rows), its columns are the unit columns of the free
// variables and y := basis' x. A rank deficiency among the first r equations ends the
// evaluation with the model error "Redundant linear system was too singular, rank=%d\n".
void solveRedundantSystem(const double* source, double* work, int sourceLd, int m, int n, int r,
                          int len, int* iwork, int* flags, double* basis, const double* x,
                          double* y);

// out := rhs(i) of the unflagged i, in order, then, when A (row-stored, n per row) is
// given, A_k x - b(k) for k = 1, 2, ... up to n entries in all.
void dependentResiduals(int count, int n, double* out, const int* flags, const double* rhs,
                        const double* A, const double* x, const double* b);

// The selection matrix of the dependent equations into out (n rows): one column per
// position that a flagged factorisation of the transposed matrix leaves beyond k, with
// 1 (divided by its scale) at that position.
void dependentSelection(const double* A, double* work, int k, int c, int n, int* iwork,
                        double* out, const double* scale);
void dependentSelectionUnscaled(const double* A, double* work, int k, int c, int n, int* iwork,
                                double* out);

// Moves the columns start..end-1 (from 0) of the row-stored count-column matrix that hold
// an entry other than 0 onto the columns from start on (marks in the indicator, counted
// when flag is set).
void compressColumns(int flag, double* matrix, int unused1, int unused2, int start, int end,
                     int count, int* indicator);
// The same, moving the vector's entries along, and recording in tracked (2 (end - start)
// doubles) the columns that have become nonzero.
void compressColumnsTracked(int flag, double* matrix, int unused1, double* vector, int start,
                            int end, int count, int* indicator, int unused2, double* tracked);

// Fills the values of newly nonzero columns, builds the selection of the dependent
// equations into product (count rows, by columns), y := product' x, and puts it behind the
// compressed columns of matrix and vector.
void projectRedundantA(double* matrix, double* work, double* vector, int c, int end, int count,
                       int* indicator, double* product, const double* x, double* y,
                       double* tracked);
void projectRedundantB(double* matrix, double* work, double* vector, int c, int unused, int count,
                       int* indicator, double* product, const double* x, double* y);

// The consistency test of the dependent equations (an inconsistency sets the step-restart
// word 6 of ModelControl), then the selection and y copied back behind the compressed
// columns (the selection only when b differs from the compressed end).
void restoreRedundant(double* matrix, double* work, double* vector, int unused, int b, int count,
                      int* indicator, const double* product, const double* y);

}  // namespace redundancy
