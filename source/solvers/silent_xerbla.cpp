// The run time's LAPACK and BLAS error handler: argument errors print nothing and do not
// stop the process; the routine that found one returns with its status word set.
#include "solvers/lapack_blas.h"

extern "C" void xerbla_(const char*, const int*, size_t) {}
