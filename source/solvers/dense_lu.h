// Dense and banded LU factorisation and solution in the LINPACK form: Gaussian
// elimination with partial pivoting, negated multipliers stored below the
// diagonal, row interchanges recorded in IPVT and applied column by column.
// Shared by the stiff integration kernels and the linear-system solver.
//
// Every argument is passed by reference. Matrices are stored by columns with
// leading dimension LDA; A points to A(1,1). Vectors and pivot indices are 1-based
// in meaning (IPVT holds row numbers 1..N). Nothing is printed or allocated; a
// zero pivot is reported only through INFO.
#pragma once

// Factorises the N x N matrix A. INFO := 0, or the last k with U(k,k) = 0 (the
// factorisation completes, a solve would divide by zero).
void DGEFA(double* A, int* LDA, int* N, int* IPVT, int* INFO);

// Solves A*x = b (JOB = 0) or trans(A)*x = b (JOB != 0) with the factors of
// DGEFA or DGECO. B holds b on entry and x on return.
void DGESL(double* A, int* LDA, int* N, int* IPVT, double* B, int* JOB);

// DGEFA plus an estimate RCOND of the reciprocal 1-norm condition number.
// Z(N) is work space; near singularity it holds an approximate null vector.
// RCOND = 0 when the 1-norm of A is 0.
void DGECO(double* A, int* LDA, int* N, int* IPVT, double* RCOND, double* Z);

// Factorises a band matrix in LINPACK band storage: ML subdiagonals, MU
// superdiagonals, LDA >= 2*ML + MU + 1; A(i,j) is ABD(i - j + ML + MU + 1, j), rows
// 1..ML of ABD are fill-in space. INFO as for DGEFA.
void DGBFA(double* ABD, int* LDA, int* N, int* ML, int* MU, int* IPVT, int* INFO);

// Solves with the band factors of DGBFA; JOB as for DGESL.
void DGBSL(double* ABD, int* LDA, int* N, int* ML, int* MU, int* IPVT, double* B, int* JOB);
