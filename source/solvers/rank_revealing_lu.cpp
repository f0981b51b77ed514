// The flagged LU factorisations, written after LAPACK 3.11's DGETF2 and DGETRF.
#include "solvers/rank_revealing_lu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "solvers/lapack_translation.h"

namespace tarvlapack {

namespace {

// The pivot factor: a flagged candidate counts with 0.9 of its magnitude.
constexpr double flaggedWeight = 0.9;
// Pivots after the r rows that must be independent are accepted only above this.
constexpr double clearPivot = 1e-8;

double weight(const int* flags, int i) {
  return flags != nullptr && flags[i - 1] != 0 ? flaggedWeight : 1.0;
}

// Divides rows i+1..m of column i by the pivot A(i, i), as DGETF2 does.
void scaleBelowPivot(int m, int i, double* A, int lda) {
  if (i >= m) return;
  const int len = m - i, one = 1;
  const double pivot = *at(A, lda, i, i);
  if (std::fabs(pivot) >= safeMinimum) {
    const double inverse = 1.0 / pivot;
    dscal_(&len, &inverse, at(A, lda, i + 1, i), &one);
  } else {
    for (int p = i + 1; p <= m; ++p) *at(A, lda, p, i) /= pivot;
  }
}

// A(i+1:m, i+1:n) -= A(i+1:m, i) * A(i, i+1:n).
void rankOneUpdate(int m, int n, int i, double* A, int lda) {
  if (i >= m || i >= n) return;
  const int rows = m - i, cols = n - i, one = 1;
  const double minusOne = -1.0;
  dger_(&rows, &cols, &minusOne, at(A, lda, i + 1, i), &one, at(A, lda, i, i + 1), &lda,
        at(A, lda, i + 1, i + 1), &lda);
}

}  // namespace

void DGETF2P(int* m, int* n, double* A, int* lda, int* ipiv, int* rowFlags, int* info) {
  *info = 0;
  if (*m < 0)
    *info = -1;
  else if (*n < 0)
    *info = -2;
  else if (*lda < std::max(1, *m))
    *info = -4;
  if (*info != 0) {
    reportArgument("DGETF2", *info);
    return;
  }
  const int rows = *m, cols = *n, ld = *lda;
  if (rows == 0 || cols == 0) return;
  for (int j = 1; j <= std::min(rows, cols); ++j) {
    // The pivot: the largest weighted magnitude, the first one on ties.
    int jp = j;
    double best = -1.0;
    for (int i = j; i <= rows; ++i) {
      const double candidate = std::fabs(*at(A, ld, i, j)) * weight(rowFlags, i);
      if (candidate > best) {
        best = candidate;
        jp = i;
      }
    }
    ipiv[j - 1] = jp;
    if (rowFlags != nullptr) std::swap(rowFlags[j - 1], rowFlags[jp - 1]);
    if (*at(A, ld, jp, j) != 0.0) {
      if (jp != j) dswap_(&cols, at(A, ld, j, 1), &ld, at(A, ld, jp, 1), &ld);
      scaleBelowPivot(rows, j, A, ld);
    } else if (*info == 0) {
      *info = j;
    }
    if (j < std::min(rows, cols)) rankOneUpdate(rows, cols, j, A, ld);
  }
}

void DGETRFP(int* m, int* n, double* A, int* lda, int* ipiv, int* rowFlags, int* info) {
  *info = 0;
  if (*m < 0)
    *info = -1;
  else if (*n < 0)
    *info = -2;
  else if (*lda < std::max(1, *m))
    *info = -4;
  if (*info != 0) {
    reportArgument("DGETRF", *info);
    return;
  }
  const int rows = *m, cols = *n, ld = *lda;
  if (rows == 0 || cols == 0) return;
  const int ispec = 1, minusOne = -1;
  const int nb = ilaenv_(&ispec, "DGETRF", " ", m, n, &minusOne, &minusOne, 6, 1);
  const int mn = std::min(rows, cols);
  if (nb <= 1 || nb >= mn) {
    DGETF2P(m, n, A, lda, ipiv, rowFlags, info);
    return;
  }
  const int one = 1;
  const double unit = 1.0, minusUnit = -1.0;
  for (int j = 1; j <= mn; j += nb) {
    int jb = std::min(mn - j + 1, nb);
    // Factor the panel and test for exact singularity.
    int panelRows = rows - j + 1, panelInfo = 0;
    DGETF2P(&panelRows, &jb, at(A, ld, j, j), lda, &ipiv[j - 1],
            rowFlags != nullptr ? &rowFlags[j - 1] : nullptr, &panelInfo);
    if (*info == 0 && panelInfo > 0) *info = panelInfo + j - 1;
    const int last = std::min(rows, j + jb - 1);
    for (int i = j; i <= last; ++i) ipiv[i - 1] += j - 1;
    // The interchanges to the columns left of the panel.
    int left = j - 1, k2 = j + jb - 1;
    dlaswp_(&left, A, lda, &j, &k2, ipiv, &one);
    if (j + jb <= cols) {
      // The interchanges to the columns right of it, the block row of U, the update of
      // the trailing matrix.
      int right = cols - j - jb + 1;
      dlaswp_(&right, at(A, ld, 1, j + jb), lda, &j, &k2, ipiv, &one);
      dtrsm_("Left", "Lower", "No transpose", "Unit", &jb, &right, &unit, at(A, ld, j, j), lda,
             at(A, ld, j, j + jb), lda, 4, 5, 12, 4);
      if (j + jb <= rows) {
        int below = rows - j - jb + 1;
        dgemm_("No transpose", "No transpose", &below, &right, &jb, &minusUnit,
               at(A, ld, j + jb, j), lda, at(A, ld, j, j + jb), lda, &unit,
               at(A, ld, j + jb, j + jb), lda, 12, 12);
      }
    }
  }
}

void DGEFF2(int* m, int* n, int* r, int* k, double* A, int* lda, int* ipiv, int* jpiv,
            int* rowFlags, int* colFlags, int* info) {
  *info = 0;
  if (*m < 0)
    *info = -1;
  else if (*n < 0)
    *info = -2;
  else if (*k < 0 || *k > *m || *k > *n)
    *info = -3;
  else if (*lda < std::max(1, *m))
    *info = -5;
  if (*info != 0) {
    reportArgument("DGEFF2", *info);
    return;
  }
  const int rows = *m, cols = *n, ld = *lda, independent = *r;
  const int one = 1;
  for (int i = 1; i <= *k; ++i) {
    // The largest weighted magnitude in the remaining block, row by row; rows up to r
    // only while the equations that must be independent are not used up.
    const int lastRow = i <= independent ? std::min(independent, rows) : rows;
    int p = i, q = i;
    double best = -1.0;
    for (int row = i; row <= lastRow; ++row)
      for (int col = i; col <= cols; ++col) {
        const double candidate =
            std::fabs(*at(A, ld, row, col)) * weight(rowFlags, row) * weight(colFlags, col);
        if (candidate > best) {
          best = candidate;
          p = row;
          q = col;
        }
      }
    const double pivot = *at(A, ld, p, q);
    const bool accepted = i <= independent ? pivot != 0.0 : std::fabs(pivot) > clearPivot;
    if (accepted) {
      ipiv[i - 1] = p;
      jpiv[i - 1] = q;
      if (rowFlags != nullptr) std::swap(rowFlags[i - 1], rowFlags[p - 1]);
      if (colFlags != nullptr) std::swap(colFlags[i - 1], colFlags[q - 1]);
      if (p != i) dswap_(&cols, at(A, ld, i, 1), &ld, at(A, ld, p, 1), &ld);
      if (q != i) dswap_(&rows, at(A, ld, 1, i), &one, at(A, ld, 1, q), &one);
      scaleBelowPivot(rows, i, A, ld);
    } else {
      ipiv[i - 1] = i;
      jpiv[i - 1] = i;
      if (*info == 0) *info = i;
    }
    rankOneUpdate(rows, cols, i, A, ld);
  }
}

}  // namespace tarvlapack
