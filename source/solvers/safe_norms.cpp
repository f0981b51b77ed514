// Finite-safe Euclidean norms: the scaled sum of squares of the reference norm, written
// here so that a non-finite element ends the sum instead of poisoning it.
#include "solvers/safe_norms.h"

#include <cmath>

double safeNrm2ByValue(int n, const double* x, int incx) {
  if (n <= 0 || incx <= 0 || x == nullptr) return 0.0;
  if (n == 1) return std::fabs(x[0]);
  // scale * sqrt(ssq) is the norm of the elements seen so far.
  double scale = 0.0;
  double ssq = 1.0;
  for (int k = 0; k < n; ++k) {
    const double xk = x[static_cast<long>(k) * incx];
    if (!std::isfinite(xk)) return largestDouble;
    if (xk == 0.0) continue;
    const double absxk = std::fabs(xk);
    if (scale < absxk) {
      const double r = scale / absxk;
      ssq = 1.0 + ssq * r * r;
      scale = absxk;
    } else {
      const double r = absxk / scale;
      ssq += r * r;
    }
  }
  return scale * std::sqrt(ssq);
}

double safeNrm2(const int* n, const double* x, const int* incx) {
  if (n == nullptr || incx == nullptr) return 0.0;
  return safeNrm2ByValue(*n, x, *incx);
}

double safeEnorm(int n, const double* x) { return safeNrm2ByValue(n, x, 1); }
