// What the project's own translations of LAPACK routines share: the safe minimum of double
// precision, column-major element addressing from 1 as Fortran counts, and the report of an
// illegal argument through the error handler.
#pragma once

#include <cstddef>

#include "solvers/lapack_blas.h"

namespace tarvlapack {

// DLAMCH('S'): below it the reciprocal of a number would overflow.
constexpr double safeMinimum = 2.2250738585072014e-308;

// Element (i, j), both from 1, of a column-major matrix with leading dimension ld.
inline double* at(double* a, int ld, int i, int j) {
  return a + (static_cast<std::ptrdiff_t>(j) - 1) * ld + (i - 1);
}

// An argument check's info -k reported as argument k of routine.
inline void reportArgument(const char* routine, int info) {
  const int argument = -info;
  xerbla_(routine, &argument, 6);
}

}  // namespace tarvlapack
