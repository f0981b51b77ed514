// Dense and banded LU routines (LINPACK, Dongarra, Bunch, Moler and Stewart 1979,
// chapters 1 and 2) on the reference BLAS through its Fortran interface.
#include "solvers/dense_lu.h"

#include <algorithm>
#include <cmath>

#include "solvers/lapack_blas.h"

namespace {

// Factorises a general or band matrix in place by Gaussian elimination with partial pivoting, then
// solves with the stored factors as often as needed. A factor routine must run first, because the
// solvers read both the overwritten matrix and IPVT and need them unchanged. The condition
// estimate factorises the matrix itself, so its output also feeds the full solver. Earlier
// multipliers are not moved by later interchanges, which is why each solve must interleave swaps
// and eliminations in the order the factorisation used.
const int unitStride = 1;

// Thin wrappers that skip empty ranges and keep the call sites short.
void axpy(int n, double a, const double* x, double* y) {
  if (n > 0) daxpy_(&n, &a, x, &unitStride, y, &unitStride);
}
void scal(int n, double a, double* x) {
  if (n > 0) dscal_(&n, &a, x, &unitStride);
}
double dot(int n, const double* x, const double* y) {
  return n > 0 ? ddot_(&n, x, &unitStride, y, &unitStride) : 0.0;
}
double asum(int n, const double* x) {
  return n > 0 ? dasum_(&n, x, &unitStride) : 0.0;
}
// The result is a 1-based position within the range passed, not a matrix row, so callers add their
// own offset; an empty range gives 0.
int iamax(int n, const double* x) {
  return n > 0 ? idamax_(&n, x, &unitStride) : 0;
}

// 1-based column-major element access.
inline double& at(double* a, int lda, int i, int j) {
  return a[(i - 1) + static_cast<long>(j - 1) * lda];
}

}  // namespace

void DGEFA(double* A, int* LDA, int* N, int* IPVT, int* INFO) {
  const int lda = *LDA, n = *N;
  *INFO = 0;
  for (int k = 1; k <= n - 1; ++k) {
    // pivot: largest |A(i,k)|, i >= k
    const int l = iamax(n - k + 1, &at(A, lda, k, k)) + k - 1;
    // With k = 2, a largest element at position 2 of the range gives l = 2 + 2 - 1 = 3, so IPVT(2)
    // = 3.
    IPVT[k - 1] = l;
    // A zero pivot means the column is already zero from row k down, so there is nothing to
    // eliminate. The loop goes on, and a later zero pivot overwrites INFO.
    if (at(A, lda, l, k) == 0.0) {
      *INFO = k;
      continue;
    }
    if (l != k) std::swap(at(A, lda, l, k), at(A, lda, k, k));
    // multipliers, negated
    scal(n - k, -1.0 / at(A, lda, k, k), &at(A, lda, k + 1, k));
    // elimination, column by column with the interchange applied lazily
    for (int j = k + 1; j <= n; ++j) {
      // t must be read before the swap: it is the pivot-row element, and the negated multipliers
      // turn the elimination into an addition of t times column k.
      const double t = at(A, lda, l, j);
      if (l != k) {
        at(A, lda, l, j) = at(A, lda, k, j);
        at(A, lda, k, j) = t;
      }
      if (t != 0.0) axpy(n - k, t, &at(A, lda, k + 1, k), &at(A, lda, k + 1, j));
    }
  }
  if (n >= 1) {
    // The last column needs no elimination, but its pivot entry must be set because DGECO reads
    // IPVT for k = n too.
    IPVT[n - 1] = n;
    if (at(A, lda, n, n) == 0.0) *INFO = n;
  }
}

void DGESL(double* A, int* LDA, int* N, int* IPVT, double* B, int* JOB) {
  const int lda = *LDA, n = *N;
  if (*JOB == 0) {
    // L*y = b
    for (int k = 1; k <= n - 1; ++k) {
      // Swap k has to come just before elimination k; doing all swaps first would pair the
      // multipliers with the wrong elements of B.
      const int l = IPVT[k - 1];
      const double t = B[l - 1];
      if (l != k) {
        B[l - 1] = B[k - 1];
        B[k - 1] = t;
      }
      axpy(n - k, t, &at(A, lda, k + 1, k), &B[k]);
    }
    // U*x = y
    for (int k = n; k >= 1; --k) {
      B[k - 1] /= at(A, lda, k, k);
      axpy(k - 1, -B[k - 1], &at(A, lda, 1, k), &B[0]);
    }
    return;
  }
  // trans(U)*y = b
  for (int k = 1; k <= n; ++k) {
    const double t = dot(k - 1, &at(A, lda, 1, k), &B[0]);
    B[k - 1] = (B[k - 1] - t) / at(A, lda, k, k);
  }
  // trans(L)*x = y, interchanges undone in reverse order
  for (int k = n - 1; k >= 1; --k) {
    B[k - 1] += dot(n - k, &at(A, lda, k + 1, k), &B[k]);
    const int l = IPVT[k - 1];
    if (l != k) std::swap(B[l - 1], B[k - 1]);
  }
}

// Estimates the norm of the inverse by solving trans(A)*y = e and then A*z = y; RCOND is the ratio
// of the norms of y and z, divided by the norm of A. That norm is taken first because DGEFA
// overwrites A.
void DGECO(double* A, int* LDA, int* N, int* IPVT, double* RCOND, double* Z) {
  const int lda = *LDA, n = *N;
  // 1-norm of A
  double anorm = 0.0;
  for (int j = 1; j <= n; ++j) anorm = std::max(anorm, asum(n, &at(A, lda, 1, j)));

  int info = 0;
  DGEFA(A, LDA, N, IPVT, &info);
  if (n < 1) {
    *RCOND = 0.0;
    return;
  }
  double* z = Z - 1;  // 1-based view

  // trans(U)*w = e, with e(k) = +-1 chosen to make w grow
  double ek = 1.0;
  for (int j = 1; j <= n; ++j) z[j] = 0.0;
  for (int k = 1; k <= n; ++k) {
    const double akk = at(A, lda, k, k);
    // Giving ek the sign opposite to z(k) makes the two magnitudes add up: ek = 1 and z(k) = 0.5
    // give ek = -1 and a difference of -1.5.
    if (z[k] != 0.0) ek = std::copysign(ek, -z[k]);
    // Scaling keeps the coming quotient at magnitude 1 or below. A difference of -1.5 with akk =
    // 0.5 gives s = 1/3, hence -0.5 / 0.5 = -1.
    if (std::fabs(ek - z[k]) > std::fabs(akk)) {
      const double s = std::fabs(akk) / std::fabs(ek - z[k]);
      scal(n, s, Z);
      ek *= s;
    }
    double wk = ek - z[k];
    double wkm = -ek - z[k];
    double s = std::fabs(wk);
    double sm = std::fabs(wkm);
    if (akk != 0.0) {
      wk /= akk;
      wkm /= akk;
    } else {
      wk = 1.0;
      wkm = 1.0;
    }
    if (k < n) {
      // Both candidates are tried in one pass: z is updated with wk while sm only sums what wkm
      // would give. If wkm grows more, adding (wkm - wk) times the row converts z afterwards.
      for (int j = k + 1; j <= n; ++j) {
        sm += std::fabs(z[j] + wkm * at(A, lda, k, j));
        z[j] += wk * at(A, lda, k, j);
        s += std::fabs(z[j]);
      }
      if (s < sm) {
        const double t = wkm - wk;
        wk = wkm;
        for (int j = k + 1; j <= n; ++j) z[j] += t * at(A, lda, k, j);
      }
    }
    z[k] = wk;
  }
  scal(n, 1.0 / asum(n, Z), Z);

  // trans(L)*y = w
  for (int k = n; k >= 1; --k) {
    if (k < n) z[k] += dot(n - k, &at(A, lda, k + 1, k), &z[k + 1]);
    if (std::fabs(z[k]) > 1.0) scal(n, 1.0 / std::fabs(z[k]), Z);
    const int l = IPVT[k - 1];
    std::swap(z[l], z[k]);
  }
  scal(n, 1.0 / asum(n, Z), Z);
  // Scalings before this point need no record because y has just been normalised to 1; from here
  // on each scaling of z must also go into ynorm.
  double ynorm = 1.0;

  // L*v = y
  for (int k = 1; k <= n; ++k) {
    const int l = IPVT[k - 1];
    std::swap(z[l], z[k]);
    if (k < n) axpy(n - k, z[k], &at(A, lda, k + 1, k), &z[k + 1]);
    if (std::fabs(z[k]) > 1.0) {
      const double s = 1.0 / std::fabs(z[k]);
      scal(n, s, Z);
      ynorm *= s;
    }
  }
  {
    const double s = 1.0 / asum(n, Z);
    scal(n, s, Z);
    ynorm *= s;
  }

  // U*z = v
  for (int k = n; k >= 1; --k) {
    const double akk = at(A, lda, k, k);
    // A zero akk with nonzero z(k) makes s zero, so ynorm and RCOND become 0; z(k) is then set to
    // 1 to start a null vector.
    if (std::fabs(z[k]) > std::fabs(akk)) {
      const double s = std::fabs(akk) / std::fabs(z[k]);
      scal(n, s, Z);
      ynorm *= s;
    }
    if (akk != 0.0) z[k] /= akk;
    if (akk == 0.0) z[k] = 1.0;
    axpy(k - 1, -z[k], &at(A, lda, 1, k), Z);
  }
  {
    const double s = 1.0 / asum(n, Z);
    scal(n, s, Z);
    ynorm *= s;
  }
  *RCOND = anorm != 0.0 ? ynorm / anorm : 0.0;
}

void DGBFA(double* ABD, int* LDA, int* N, int* ML, int* MU, int* IPVT, int* INFO) {
  const int lda = *LDA, n = *N, ml = *ML, mu = *MU;
  // Row m of ABD holds the diagonal: with ML = 2 and MU = 1, m = 4 and A(3,2) lies in ABD(5,2).
  const int m = ml + mu + 1;
  *INFO = 0;

  // zero the initial fill-in columns
  const int j0 = mu + 2;
  const int j1 = std::min(n, m) - 1;
  // Only fill-in cells that belong to matrix rows 1 and up are cleared. With ML = 2, MU = 1 and N
  // = 10 this is just ABD(2,3); later columns are cleared as the main loop reaches them.
  for (int jz = j0; jz <= j1; ++jz) {
    for (int i = m + 1 - jz; i <= ml; ++i) at(ABD, lda, i, jz) = 0.0;
  }
  int jz = j1;
  // Last column reached by a pivot row so far. It never shrinks, since an earlier interchange may
  // have carried a longer row further right than the current pivot does.
  int ju = 0;

  for (int k = 1; k <= n - 1; ++k) {
    // zero the next fill-in column
    ++jz;
    if (jz <= n) {
      for (int i = 1; i <= ml; ++i) at(ABD, lda, i, jz) = 0.0;
    }
    // pivot among the diagonal and the ML elements below it
    const int lm = std::min(ml, n - k);
    int l = iamax(lm + 1, &at(ABD, lda, m, k)) + m - 1;
    // Converts the band row to a matrix row: m = 4, k = 5 and l = 6 give IPVT(5) = 7.
    IPVT[k - 1] = l + k - m;
    if (at(ABD, lda, l, k) == 0.0) {
      *INFO = k;
      continue;
    }
    if (l != m) std::swap(at(ABD, lda, l, k), at(ABD, lda, m, k));
    scal(lm, -1.0 / at(ABD, lda, m, k), &at(ABD, lda, m + 1, k));

    // elimination over the columns reached so far
    ju = std::min(std::max(ju, mu + IPVT[k - 1]), n);
    int mm = m;
    for (int j = k + 1; j <= ju; ++j) {
      // One column to the right, the same matrix row sits one band row higher, so both row indices
      // step down together.
      --l;
      --mm;
      const double t = at(ABD, lda, l, j);
      if (l != mm) {
        at(ABD, lda, l, j) = at(ABD, lda, mm, j);
        at(ABD, lda, mm, j) = t;
      }
      axpy(lm, t, &at(ABD, lda, m + 1, k), &at(ABD, lda, mm + 1, j));
    }
  }
  if (n >= 1) {
    IPVT[n - 1] = n;
    if (at(ABD, lda, m, n) == 0.0) *INFO = n;
  }
}

void DGBSL(double* ABD, int* LDA, int* N, int* ML, int* MU, int* IPVT, double* B, int* JOB) {
  const int lda = *LDA, n = *N, ml = *ML, mu = *MU;
  const int m = mu + ml + 1;
  if (*JOB == 0) {
    // L*y = b
    if (ml != 0) {
      // With ML = 0 there are no multipliers and each pivot is its own diagonal, so this whole
      // stage can be skipped.
      for (int k = 1; k <= n - 1; ++k) {
        const int lm = std::min(ml, n - k);
        const int l = IPVT[k - 1];
        const double t = B[l - 1];
        if (l != k) {
          B[l - 1] = B[k - 1];
          B[k - 1] = t;
        }
        axpy(lm, t, &at(ABD, lda, m + 1, k), &B[k]);
      }
    }
    // U*x = y
    for (int k = n; k >= 1; --k) {
      B[k - 1] /= at(ABD, lda, m, k);
      // Interchanges can widen U to ML + MU superdiagonals, so lm is capped by m rather than by
      // MU. For m = 4 and k = 6, lm = 3, la = 1 and lb = 3: ABD(1..3,6) acts on B(3..5).
      const int lm = std::min(k, m) - 1;
      const int la = m - lm;
      const int lb = k - lm;
      axpy(lm, -B[k - 1], &at(ABD, lda, la, k), &B[lb - 1]);
    }
    return;
  }
  // trans(U)*y = b
  for (int k = 1; k <= n; ++k) {
    const int lm = std::min(k, m) - 1;
    const int la = m - lm;
    const int lb = k - lm;
    const double t = dot(lm, &at(ABD, lda, la, k), &B[lb - 1]);
    B[k - 1] = (B[k - 1] - t) / at(ABD, lda, m, k);
  }
  // trans(L)*x = y
  if (ml != 0) {
    // Runs backwards, adding the dot product before undoing swap k, the reverse of the forward
    // stage; the plus sign again comes from the negated multipliers.
    for (int k = n - 1; k >= 1; --k) {
      const int lm = std::min(ml, n - k);
      B[k - 1] += dot(lm, &at(ABD, lda, m + 1, k), &B[k]);
      const int l = IPVT[k - 1];
      if (l != k) std::swap(B[l - 1], B[k - 1]);
    }
  }
}
