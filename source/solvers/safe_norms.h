// Euclidean norms that stop at the first element that is not a finite number. They stand
// in for the reference norm everywhere in the solvers (the hybrid Newton iteration, the
// SQP optimiser and the QR routines of the dense linear solver): a residual vector that
// holds an infinite or NaN element has the norm 1.7976931348623157e308, which the callers
// treat as a failed evaluation.
#pragma once

// The largest double: the norm of a vector with a non-finite element, and the value the
// nonlinear solver stores into every residual it failed to evaluate.
constexpr double largestDouble = 1.7976931348623157e308;

// Norm of n elements of x with stride incx (both by address). The running scale and sum
// of squares of the reference algorithm, zero elements skipped; the first element that is
// not finite gives largestDouble. n <= 0 or incx <= 0 gives 0; n == 1 gives |x[0]| without
// the finiteness test (so infinity or NaN for a single non-finite element).
double safeNrm2(const int* n, const double* x, const int* incx);

// The same with n and incx by value.
double safeNrm2ByValue(int n, const double* x, int incx);

// The same for n contiguous elements.
double safeEnorm(int n, const double* x);
