// Two small utilities of the linear systems of generated models: the capacity check that
// clears a model's matrix, and a LINPACK solve with a singularity test. Arguments by
// address; matrices column-major with leading dimension lda.
#pragma once

// n > lda: prints "--- Too large matrix. MaxMat in trmodel needs to be increased." and
// sets failed := 1, leaving everything untouched. Otherwise clears the n x n leading
// block of the matrix and the first n elements of the vector; failed := 0. Returns 0.
int checkMatrixSize(double* matrix, int* lda, int* n, double* vector, int* failed);

// Factorises with DGECO and, unless 1 + 0.01 * RCOND equals 1 (a singular matrix),
// solves A x = b with DGESL (b holds x on return; z: n doubles, ipvt: n ints). A
// singular matrix prints its three lines with RCOND and sets failed := 1, b untouched.
// The matrix holds the LU factors on return. Returns 0.
int solveLinpackChecked(double* matrix, int* lda, int* n, double* b, double* z, int* ipvt,
                        int* failed);
