// The run time's own QR factorisation with column pivoting and the reduction of an upper
// trapezoid to triangular form: translations of LAPACK's DGEQPF, DTZRQF and DLARFG whose
// Euclidean norms are the finite-safe norms (solvers/safe_norms.h), so that a column with
// an infinite or NaN element gets the largest norm instead of poisoning the pivot
// choice. Everything else they need (DLARF, DLAPY2, BLAS) comes from Debian's LAPACK and
// BLAS. C++ linkage in their own namespace: LAPACK exports dgeqpf_ and dtzrqf_ as well,
// and these must never be mixed up with them.
//
// Arguments by address in the LAPACK convention: column-major matrices with a leading
// dimension, indices from 1. Argument errors call xerbla_ (silent in the run time) and
// come back through INFO.
#pragma once

namespace tarvlapack {

// Generates an elementary reflector H = I - tau * (1, v) * (1, v)' with
// H * (alpha, x) = (beta, 0): alpha is overwritten by beta, x (N-1 elements, stride
// INCX) by v. tau = 0 when x is already zero (H the identity).
void DLARFG(const int* N, double* ALPHA, double* X, const int* INCX, double* TAU);

// QR factorisation with column pivoting A*P = Q*R of the M x N matrix A. On entry
// JPVT(i) nonzero moves column i to the front (a leading column), 0 leaves it free; on
// return JPVT(i) = k when column i of A*P was column k of A. R is on and above the
// diagonal, the reflectors below it with their scalars in TAU (min(M, N)). WORK: 3N.
void DGEQPF(const int* M, const int* N, double* A, const int* LDA, int* JPVT, double* TAU,
            double* WORK, int* INFO);

// Reduces the M x N (M <= N) upper trapezoid A to upper triangular form by orthogonal
// transformations from the right, A = (R 0) * Z; the rows of Z beyond the triangle are
// stored in columns M+1..N of A, their scalars in TAU (M).
void DTZRQF(const int* M, const int* N, double* A, const int* LDA, double* TAU, int* INFO);

// The last step of DGELSX's minimum-norm solve: x (in the pivoted order) := P * x by
// following each cycle of the column permutation JPVT (from DGEQPF); flags (n ints)
// move with their values, marks is work for n doubles.
void undoColumnPermutation(int n, double* x, int* flags, const int* jpvt, double* marks);

// Q^T b for the Householder vectors below the diagonal of the n x n factor qr and their
// scalars tau (the left, transposed application of DORM2R to one column). Each
// reflection does what DLARF does with reference BLAS: the vector's trailing zeros are
// left out, an all-zero part of b is not touched, w = b^T v summed in order from +0,
// and b += v (-tau w) unless w is zero: the same bits as the library's routines at a
// fraction of their per-call cost for small orders.
void applyReflectorsTransposed(int n, const double* qr, const double* tau, double* b);

// Solves R x = b in place for the upper triangle of the leading rank x rank block of r
// (leading dimension ld), column by column from the last unknown as DTRSM does for one
// right-hand side: a zero component is skipped, the others divide and are eliminated
// from the rows above.
void solveUpperTriangle(int rank, const double* r, int ld, double* b);

}  // namespace tarvlapack
