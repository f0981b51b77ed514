// QR with column pivoting, the trapezoidal reduction and the reflector generator, written
// after LAPACK 3.11's DGEQPF (with the column-norm downdate of LAPACK Working Note 176),
// DTZRQF and DLARFG, with the finite-safe norm in place of DNRM2.
#include "solvers/qr_pivoting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "solvers/lapack_translation.h"
#include "solvers/safe_norms.h"

namespace tarvlapack {

namespace {

// DLAMCH('E') of double precision: the relative machine precision (half the spacing of
// doubles at 1, the rounding unit).
constexpr double roundingUnit = 1.1102230246251565e-16;

// DGEQR2: unpivoted QR of the M x K leading columns, then the update of the trailing
// N - K columns is left to the caller (DGEQPF applies Q' with DORM2R).
void unpivotedQr(int m, int k, int n, double* a, int lda, double* tau, double* work) {
  for (int i = 1; i <= k; ++i) {
    const int len = m - i + 1;
    const int inc = 1;
    DLARFG(&len, at(a, lda, i, i), at(a, lda, std::min(i + 1, m), i), &inc, &tau[i - 1]);
    if (i < n) {
      const double aii = *at(a, lda, i, i);
      *at(a, lda, i, i) = 1.0;
      const int cols = k - i;
      if (cols > 0) dlarf_("Left", &len, &cols, at(a, lda, i, i), &inc, &tau[i - 1],
                           at(a, lda, i, i + 1), &lda, work, 4);
      *at(a, lda, i, i) = aii;
    }
  }
}

}  // namespace

void DLARFG(const int* N, double* ALPHA, double* X, const int* INCX, double* TAU) {
  const int n = *N;
  if (n <= 1) {
    *TAU = 0.0;
    return;
  }
  const int nm1 = n - 1;
  double xnorm = safeNrm2(&nm1, X, INCX);
  if (xnorm == 0.0) {
    *TAU = 0.0;
    return;
  }
  double beta = -std::copysign(dlapy2_(ALPHA, &xnorm), *ALPHA);
  const double safmin = safeMinimum / roundingUnit;
  int knt = 0;
  if (std::fabs(beta) < safmin) {
    // xnorm and beta may be inaccurate: scale x and recompute them.
    const double rsafmn = 1.0 / safmin;
    do {
      ++knt;
      dscal_(&nm1, &rsafmn, X, INCX);
      beta *= rsafmn;
      *ALPHA *= rsafmn;
    } while (std::fabs(beta) < safmin && knt < 20);
    xnorm = safeNrm2(&nm1, X, INCX);
    beta = -std::copysign(dlapy2_(ALPHA, &xnorm), *ALPHA);
  }
  *TAU = (beta - *ALPHA) / beta;
  const double scale = 1.0 / (*ALPHA - beta);
  dscal_(&nm1, &scale, X, INCX);
  for (int j = 0; j < knt; ++j) beta *= safmin;
  *ALPHA = beta;
}

void DGEQPF(const int* M, const int* N, double* A, const int* LDA, int* JPVT, double* TAU,
            double* WORK, int* INFO) {
  const int m = *M, n = *N, lda = *LDA;
  *INFO = 0;
  if (m < 0)
    *INFO = -1;
  else if (n < 0)
    *INFO = -2;
  else if (lda < std::max(1, m))
    *INFO = -4;
  if (*INFO != 0) {
    reportArgument("DGEQPF", *INFO);
    return;
  }
  const int mn = std::min(m, n);
  const double tol3z = std::sqrt(roundingUnit);
  const int one = 1;

  // Move the leading columns to the front.
  int itemp = 1;
  for (int i = 1; i <= n; ++i) {
    if (JPVT[i - 1] != 0) {
      if (i != itemp) {
        dswap_(&m, at(A, lda, 1, i), &one, at(A, lda, 1, itemp), &one);
        JPVT[i - 1] = JPVT[itemp - 1];
        JPVT[itemp - 1] = i;
      } else {
        JPVT[i - 1] = i;
      }
      ++itemp;
    } else {
      JPVT[i - 1] = i;
    }
  }
  --itemp;

  // Factorise the leading columns and update the free ones.
  if (itemp > 0) {
    const int ma = std::min(itemp, m);
    unpivotedQr(m, ma, ma, A, lda, TAU, WORK);
    if (ma < n) {
      const int rest = n - ma;
      int info = 0;
      dorm2r_("Left", "Transpose", &m, &rest, &ma, A, &lda, TAU, at(A, lda, 1, ma + 1), &lda,
              WORK, &info, 4, 9);
    }
  }
  if (itemp >= mn) return;

  // Exact norms of the free columns in WORK(1..N), their copies for the downdate test in
  // WORK(N+1..2N).
  for (int i = itemp + 1; i <= n; ++i) {
    WORK[i - 1] = safeNrm2ByValue(m - itemp, at(A, lda, itemp + 1, i), 1);
    WORK[n + i - 1] = WORK[i - 1];
  }
  for (int i = itemp + 1; i <= mn; ++i) {
    // The pivot column: the largest remaining norm.
    const int remaining = n - i + 1;
    const int pvt = (i - 1) + idamax_(&remaining, &WORK[i - 1], &one);
    if (pvt != i) {
      dswap_(&m, at(A, lda, 1, pvt), &one, at(A, lda, 1, i), &one);
      std::swap(JPVT[pvt - 1], JPVT[i - 1]);
      WORK[pvt - 1] = WORK[i - 1];
      WORK[n + pvt - 1] = WORK[n + i - 1];
    }
    // The reflector H(i).
    if (i < m) {
      const int len = m - i + 1;
      DLARFG(&len, at(A, lda, i, i), at(A, lda, i + 1, i), &one, &TAU[i - 1]);
    } else {
      DLARFG(&one, at(A, lda, m, m), at(A, lda, m, m), &one, &TAU[m - 1]);
    }
    if (i < n) {
      // Apply H(i) to A(i:m, i+1:n) from the left.
      const double aii = *at(A, lda, i, i);
      *at(A, lda, i, i) = 1.0;
      const int rows = m - i + 1, cols = n - i;
      dlarf_("LEFT", &rows, &cols, at(A, lda, i, i), &one, &TAU[i - 1], at(A, lda, i, i + 1),
             &lda, &WORK[2 * n], 4);
      *at(A, lda, i, i) = aii;
    }
    // Downdate the partial column norms (LAPACK Working Note 176), recomputing a norm
    // when cancellation has eaten too much of it.
    for (int j = i + 1; j <= n; ++j) {
      if (WORK[j - 1] == 0.0) continue;
      double temp = std::fabs(*at(A, lda, i, j)) / WORK[j - 1];
      temp = 1.0 - temp * temp;
      temp = std::max(temp, 0.0);
      const double ratio = WORK[j - 1] / WORK[n + j - 1];
      const double temp2 = temp * (ratio * ratio);
      if (temp2 <= tol3z) {
        if (m - i > 0) {
          WORK[j - 1] = safeNrm2ByValue(m - i, at(A, lda, i + 1, j), 1);
          WORK[n + j - 1] = WORK[j - 1];
        } else {
          WORK[j - 1] = 0.0;
          WORK[n + j - 1] = 0.0;
        }
      } else {
        WORK[j - 1] *= std::sqrt(temp);
      }
    }
  }
}

void DTZRQF(const int* M, const int* N, double* A, const int* LDA, double* TAU, int* INFO) {
  const int m = *M, n = *N, lda = *LDA;
  *INFO = 0;
  if (m < 0)
    *INFO = -1;
  else if (n < m)
    *INFO = -2;
  else if (lda < std::max(1, m))
    *INFO = -4;
  if (*INFO != 0) {
    reportArgument("DTZRQF", *INFO);
    return;
  }
  if (m == 0) return;
  if (m == n) {
    for (int i = 0; i < n; ++i) TAU[i] = 0.0;
    return;
  }
  const int m1 = std::min(m + 1, n);
  const int len = n - m + 1, cols = n - m, one = 1;
  const double unit = 1.0;
  for (int k = m; k >= 1; --k) {
    // The reflection that zeroes row k beyond the triangle.
    DLARFG(&len, at(A, lda, k, k), at(A, lda, k, m1), &lda, &TAU[k - 1]);
    if (TAU[k - 1] != 0.0 && k > 1) {
      // A := A * P(k): w = a(k) + B * z(k) in TAU(1..k-1), where a(k) is the first k-1
      // elements of column k and B the first k-1 rows of the last n-m columns; then
      // a(k) := a(k) - tau * w and B := B - tau * w * z(k)'.
      const int km1 = k - 1;
      const double minusTau = -TAU[k - 1];
      dcopy_(&km1, at(A, lda, 1, k), &one, TAU, &one);
      dgemv_("No transpose", &km1, &cols, &unit, at(A, lda, 1, m1), &lda, at(A, lda, k, m1),
             &lda, &unit, TAU, &one, 12);
      daxpy_(&km1, &minusTau, TAU, &one, at(A, lda, 1, k), &one);
      dger_(&km1, &cols, &minusTau, TAU, &one, at(A, lda, k, m1), &lda, at(A, lda, 1, m1), &lda);
    }
  }
}

// Undoes the column permutation of the solution as DGELSX does, following each cycle;
// the null-space flags move with their values.
void undoColumnPermutation(int n, double* b, int* flags, const int* jpvt, double* marks) {
  for (int i = 0; i < n; ++i) marks[i] = 1.0;
  for (int i = 1; i <= n; ++i) {
    if (marks[i - 1] != 1.0 || jpvt[i - 1] == i) continue;
    int k = i;
    double t1 = b[k - 1], t2 = b[jpvt[k - 1] - 1];
    int f1 = flags[k - 1], f2 = flags[jpvt[k - 1] - 1];
    for (;;) {
      b[jpvt[k - 1] - 1] = t1;
      flags[jpvt[k - 1] - 1] = f1;
      marks[k - 1] = 0.0;
      t1 = t2;
      f1 = f2;
      k = jpvt[k - 1];
      t2 = b[jpvt[k - 1] - 1];
      f2 = flags[jpvt[k - 1] - 1];
      if (jpvt[k - 1] == i) break;
    }
    b[i - 1] = t1;
    flags[i - 1] = f1;
    marks[k - 1] = 0.0;
  }
}

void applyReflectorsTransposed(int n, const double* qr, const double* tau, double* b) {
  for (int i = 0; i < n; ++i) {
    const double t = tau[i];
    if (t == 0.0) continue;
    const double* v = qr + i + static_cast<std::ptrdiff_t>(i) * n;  // v[0] counts as 1
    double* c = b + i;
    int length = n - i;
    while (length > 1 && v[length - 1] == 0.0) --length;
    bool nonzero = false;
    for (int k = 0; k < length && !nonzero; ++k) nonzero = c[k] != 0.0;
    if (!nonzero) continue;
    double w = 0.0 + c[0];
    for (int k = 1; k < length; ++k) w = w + c[k] * v[k];
    if (w == 0.0) continue;
    const double scaled = -t * w;
    c[0] = c[0] + scaled;
    for (int k = 1; k < length; ++k) c[k] = c[k] + v[k] * scaled;
  }
}

void solveUpperTriangle(int rank, const double* r, int ld, double* b) {
  for (int k = rank - 1; k >= 0; --k) {
    if (b[k] == 0.0) continue;
    const double* column = r + static_cast<std::ptrdiff_t>(k) * ld;
    b[k] = b[k] / column[k];
    const double bk = b[k];
    for (int i = 0; i < k; ++i) b[i] = b[i] - bk * column[i];
  }
}

}  // namespace tarvlapack
