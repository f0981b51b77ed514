// LU factorisations that prefer unflagged rows (and columns) as pivots: a candidate pivot
// whose row or column carries a nonzero flag has its magnitude multiplied by 0.9 before
// the comparison, and the flags travel with their rows and columns. DGETF2P and DGETRFP
// are LAPACK's DGETF2 and DGETRF with that pivot factor; DGEFF2 is k steps of complete
// pivoting that accepts any nonzero pivot among the first r rows (the equations that
// must be independent) and only pivots above 1e-8 after them, so that info - 1 is the
// rank found.
//
// Arguments by address in the LAPACK convention (column-major, leading dimension,
// indices from 1); flag arrays may be null (no flags). Argument errors call xerbla_
// (silent in the run time) and come back through info. C++ linkage in the project's
// namespace, apart from LAPACK's own dgetrf_.
#pragma once

namespace tarvlapack {

// Unblocked LU with partial pivoting and the pivot factor (rowFlags: m ints or null).
// info: 0, -1 (m < 0), -2 (n < 0), -4 (lda < max(1, m)), or the first j with a zero
// pivot.
void DGETF2P(int* m, int* n, double* A, int* lda, int* ipiv, int* rowFlags, int* info);

// Blocked LU (block size from ILAENV for "DGETRF") with DGETF2P for its panels; without
// flags it computes what LAPACK's DGETRF computes.
void DGETRFP(int* m, int* n, double* A, int* lda, int* ipiv, int* rowFlags, int* info);

// k steps of LU with complete pivoting (ipiv: row interchanges, jpiv: column
// interchanges, k entries each). info: 0; -1 (m < 0), -2 (n < 0), -3 (k < 0, k > m or
// k > n), -5 (lda < max(1, m)); or the first step whose pivot was rejected (zero among
// the first r rows, at most 1e-8 after them). A rejected pivot records no interchange.
void DGEFF2(int* m, int* n, int* r, int* k, double* A, int* lda, int* ipiv, int* jpiv,
            int* rowFlags, int* colFlags, int* info);

}  // namespace tarvlapack
