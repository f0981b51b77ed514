// The reference LAPACK and BLAS routines the run time calls (Debian's liblapack and
// libblas), declared once. Character arguments carry their hidden length (size_t) last,
// as the Fortran calling convention passes it.
#pragma once

#include <cstddef>

extern "C" {
// BLAS level 1.
int idamax_(const int* n, const double* dx, const int* incx);
// Sums absolute values, so it is the 1-norm of the vector and not its Euclidean length; n <= 0
// gives 0.
double dasum_(const int* n, const double* dx, const int* incx);
double ddot_(const int* n, const double* dx, const int* incx, const double* dy, const int* incy);
void daxpy_(const int* n, const double* da, const double* dx, const int* incx, double* dy,
            const int* incy);
// Works in place: dx is input and result, unlike daxpy_, which leaves dx alone and updates dy.
void dscal_(const int* n, const double* da, double* dx, const int* incx);
void dcopy_(const int* n, const double* dx, const int* incx, double* dy, const int* incy);
void dswap_(const int* n, double* dx, const int* incx, double* dy, const int* incy);
// BLAS levels 2 and 3.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, size_t transLength);
// There are no character arguments here, so no hidden length follows; an extra or a missing one
// would break the calling convention.
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
// The four trailing lengths belong to side, uplo, transa and diag in that order, each 1 for a
// single letter. The solution overwrites b.
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag,
            const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            double* b, const int* ldb, size_t, size_t, size_t, size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b,
            const int* ldb, const double* beta, double* c, const int* ldc, size_t, size_t);
// LAPACK.
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// Needs the factors and ipiv exactly as dgetrf_ left them. A positive info from dgetrf_ means a
// zero pivot, by which this solve would divide, so test it first.
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, size_t transLength);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, size_t normLength);
// anorm is the norm of the matrix before factorisation while a holds its LU factors, so dlange_
// has to run before dgetrf_ overwrites the matrix.
void dgecon_(const char* norm, const int* n, const double* a, const int* lda,
             const double* anorm, double* rcond, double* work, int* iwork, int* info,
             size_t normLength);
// Only computes the scale factors and leaves a unchanged; dlaqge_ applies them. A positive info
// names a zero row, or a zero column when it exceeds m: with m = 3, info 5 is column 2.
void dgeequ_(const int* m, const int* n, const double* a, const int* lda, double* r, double* c,
             double* rowcnd, double* colcnd, double* amax, int* info);
// equed tells which scaling was really applied; the right-hand side and the solution must be
// scaled to match it.
void dlaqge_(const int* m, const int* n, double* a, const int* lda, const double* r,
             const double* c, const double* rowcnd, const double* colcnd, const double* amax,
             char* equed, size_t equedLength);
void dorm2r_(const char* side, const char* trans, const int* m, const int* n, const int* k,
             const double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, int* info, size_t, size_t);
void dlaic1_(const int* job, const int* j, const double* x, const double* sest, const double* w,
             const double* gamma, double* sestpr, double* s, double* c);
void dlatzm_(const char* side, const int* m, const int* n, const double* v, const int* incv,
             const double* tau, double* c1, double* c2, const int* ldc, double* work,
             size_t sideLength);
void dlarf_(const char* side, const int* m, const int* n, const double* v, const int* incv,
            const double* tau, double* c, const int* ldc, double* work, size_t sideLength);
double dlapy2_(const double* x, const double* y);
// Interchanges rows k1 to k2 one after another, so their order matters: a negative incx applies
// them backwards, which undoes a forward pass.
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2,
             const int* ipiv, const int* incx);
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2,
            const int* n3, const int* n4, size_t nameLength, size_t optsLength);

// The error handler LAPACK and BLAS call on an illegal argument. The run time's own is
// silent and returns (the reference one prints and stops the process): the callers read
// the routines' status words.
void xerbla_(const char* routine, const int* argument, size_t routineLength);
}
