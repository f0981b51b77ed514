// Dense and banded LU routines against LAPACK (dgesv, dgbsv, dgecon) and the
// published condition number of the Hilbert matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "solvers/dense_lu.h"

extern "C" {
// LAPACK's Fortran entry points take every argument by pointer and matrices by column. The solvers
// overwrite a with its factors and b with the solution, so the tests below hand them copies
// whenever the original is needed again.
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgbsv_(const int* n, const int* kl, const int* ku, const int* nrhs, double* ab,
            const int* ldab, int* ipiv, double* b, const int* ldb, int* info);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// anorm is the norm of the matrix before factoring, while a holds the factors from dgetrf_.
// normLength is the hidden length that Fortran compilers append for a character argument, here 1
// for "1".
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, long normLength);
}

namespace {

using Matrix = std::vector<double>;  // column-major

// Entries come from the caller's generator in storage order, so each test's fixed seed and its
// order of calls determine the matrices it sees.
Matrix randomMatrix(int n, std::mt19937& gen) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Matrix a(static_cast<size_t>(n) * n);
  for (double& v : a) v = d(gen);
  return a;
}

// 1-norm condition number from LAPACK.
double lapackCondition(Matrix a, int n) {
  // The largest column sum has to be taken first, because dgetrf_ replaces the entries. The matrix
  // is passed by value, so the caller's copy survives.
  double anorm = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::fabs(a[i + j * n]);
    anorm = std::max(anorm, s);
  }
  std::vector<int> ipiv(n), iwork(n);
  std::vector<double> work(4 * n);
  int info = 0;
  dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
  double rcond = 0.0;
  dgecon_("1", &n, a.data(), &n, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  return 1.0 / rcond;
}

// Largest absolute difference over the largest entry of y. The reference solution goes second; it
// must be at least as long as x and have a nonzero entry, since it supplies the divisor.
double relativeDifference(const std::vector<double>& x, const std::vector<double>& y) {
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    num = std::max(num, std::fabs(x[i] - y[i]));
    den = std::max(den, std::fabs(y[i]));
  }
  return num / den;
}

Matrix transposed(const Matrix& a, int n) {
  Matrix t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[j + i * n] = a[i + j * n];
  return t;
}

}  // namespace

TEST(DenseLu, SolvesAgreeWithLapackDgesv) {
  std::mt19937 gen(12345);
  for (int n : {1, 2, 3, 7, 20, 83}) {
    // job 0 solves A x = b and job 1 solves trans(A) x = b, both from the same kind of
    // factorisation of A; only the reference needs an explicit transpose.
    for (int job : {0, 1}) {
      Matrix a = randomMatrix(n, gen);
      std::vector<double> b(n);
      for (int i = 0; i < n; ++i) b[i] = std::sin(1.0 + i);
      const double cond = lapackCondition(a, n);

      // reference: dgesv on A or trans(A)
      Matrix ar = job == 0 ? a : transposed(a, n);
      std::vector<double> xr = b;
      std::vector<int> ipr(n);
      int one = 1, info = 0;
      dgesv_(&n, &one, ar.data(), &n, ipr.data(), xr.data(), &n, &info);
      ASSERT_EQ(info, 0);

      Matrix lu = a;
      std::vector<int> ipvt(n);
      int lda = n, jobArg = job;
      DGEFA(lu.data(), &lda, &n, ipvt.data(), &info);
      ASSERT_EQ(info, 0);
      std::vector<double> x = b;
      DGESL(lu.data(), &lda, &n, ipvt.data(), x.data(), &jobArg);
      // The error allowed grows with the condition number, as rounding errors in a solve do: a
      // condition of 1000 permits a relative difference of 1e-9.
      EXPECT_LE(relativeDifference(x, xr), 1e-12 * cond) << "n=" << n << " job=" << job;
    }
  }
}

TEST(DenseLu, LeadingDimensionLargerThanN) {
  // A 3x3 system stored in a 5-row array; the extra rows must not be touched.
  int n = 3, lda = 5, info = 0, job = 0;
  // 99.0 marks the padding: rows 3 and 4 of each column stay at that value because the loop fills
  // only rows 0 to 2. The check at the end runs after both the factoring and the solve.
  Matrix a(lda * n, 99.0);
  const double m[3][3] = {{4, 1, 2}, {1, 5, 1}, {2, 1, 6}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i + j * lda] = m[i][j];
  std::vector<int> ipvt(n);
  DGEFA(a.data(), &lda, &n, ipvt.data(), &info);
  ASSERT_EQ(info, 0);
  std::vector<double> x = {7, 7, 9};  // solution (1, 1, 1)
  DGESL(a.data(), &lda, &n, ipvt.data(), x.data(), &job);
  for (double v : x) EXPECT_NEAR(v, 1.0, 1e-14);
  for (int j = 0; j < n; ++j)
    for (int i = 3; i < lda; ++i) EXPECT_EQ(a[i + j * lda], 99.0);
}

// info is the 1-based column of a zero pivot, or 0. In the rank-one case the pivot row is (2, 4),
// and eliminating the other row leaves 2 - 0.5 * 4 = 0 in column 2.
TEST(DenseLu, ZeroPivotsReportTheirColumn) {
  struct Case {
    int n;
    std::vector<double> a;  // column-major
    int info;
  } cases[] = {
      {1, {0.0}, 1},
      {1, {3.0}, 0},
      {3, {1, 2, 3, 0, 0, 0, 4, 5, 7}, 2},  // second column zero below the first pivot
      {2, {1, 2, 2, 4}, 2},                  // rank one: last pivot zero
  };
  for (auto& c : cases) {
    // Starting from -1 shows that a result of 0 was written by DGEFA.
    int info = -1;
    std::vector<int> ipvt(c.n);
    DGEFA(c.a.data(), &c.n, &c.n, ipvt.data(), &info);
    EXPECT_EQ(info, c.info) << "n=" << c.n;
    // The last column has nothing left to eliminate, yet its pivot entry must still be set, to n
    // itself in 1-based numbering.
    EXPECT_EQ(ipvt[c.n - 1], c.n);
  }
  // N = 1 solve divides by the element
  int n = 1, info = 0, job = 0;
  double a = 4.0, b = 2.0;
  int ip = 0;
  DGEFA(&a, &n, &n, &ip, &info);
  DGESL(&a, &n, &n, &ip, &b, &job);
  EXPECT_EQ(ip, 1);
  EXPECT_DOUBLE_EQ(b, 0.5);
}

TEST(DenseLu, ConditionEstimate) {
  // 5x5 Hilbert matrix: 1-norm condition number 943656 (from its exact inverse; numpy's
  // linalg.cond(scipy.linalg.hilbert(5), 1) gives 943655.99999994).
  int n = 5;
  Matrix h(25);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) h[i + j * 5] = 1.0 / (i + j + 1);
  std::vector<int> ipvt(n);
  std::vector<double> z(n);
  double rcond = -1.0;
  DGECO(h.data(), &n, &n, ipvt.data(), &rcond, z.data());
  // This is 1/943660, slightly below the true 1/943656, which leaves a few parts per million for
  // rounding in the lower bound.
  const double exact = 1.0 / 9.4366e5;
  EXPECT_GE(rcond, exact);  // an estimate of the condition number never exceeds it
  EXPECT_LT(rcond, exact * 3.0);

  // the zero matrix: RCOND 0
  Matrix zero(9, 0.0);
  int three = 3;
  std::vector<int> ip3(3);
  std::vector<double> z3(3);
  DGECO(zero.data(), &three, &three, ip3.data(), &rcond, z3.data());
  EXPECT_EQ(rcond, 0.0);

  // identity: RCOND 1; the factors solve as DGEFA's do
  Matrix id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  DGECO(id.data(), &three, &three, ip3.data(), &rcond, z3.data());
  EXPECT_DOUBLE_EQ(rcond, 1.0);

  // random matrices: within a small factor of LAPACK's estimate
  std::mt19937 gen(7);
  for (int m : {4, 10, 30}) {
    Matrix a = randomMatrix(m, gen);
    // Must precede DGECO, which overwrites a with its factors.
    const double cond = lapackCondition(a, m);
    std::vector<int> ip(m);
    std::vector<double> w(m);
    DGECO(a.data(), &m, &m, ip.data(), &rcond, w.data());
    // rcond * cond is LAPACK's condition estimate over DGECO's, so 1 means agreement. Both are
    // estimates and either may be the larger, hence bounds on both sides.
    EXPECT_GT(rcond * cond, 0.1) << m;
    EXPECT_LT(rcond * cond, 10.0) << m;
  }
}

namespace {

// A band matrix in LINPACK storage (leading dimension 2*ml+mu+1) and in LAPACK's
// dgbsv storage (the same layout: kl fill-in rows, then the band).
struct Band {
  int n, ml, mu, lda;
  Matrix abd;    // band storage
  Matrix dense;  // the same matrix, dense
};

Band randomBand(int n, int ml, int mu, std::mt19937& gen) {
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  Band b{n, ml, mu, 2 * ml + mu + 1, {}, {}};
  b.abd.assign(static_cast<size_t>(b.lda) * n, 0.0);
  b.dense.assign(static_cast<size_t>(n) * n, 0.0);
  const int m = ml + mu + 1;
  for (int j = 1; j <= n; ++j) {
    for (int i = std::max(1, j - mu); i <= std::min(n, j + ml); ++i) {
      const double v = d(gen);
      // With 1-based i and j, the diagonal lies in band row m and the top ml rows stay zero for
      // fill-in from row interchanges. For n = 10, ml = 2, mu = 1, lda is 6 and m is 4: element
      // (3, 2) goes to abd[4 + 6] and dense[2 + 10].
      b.abd[(i - j + m - 1) + (j - 1) * b.lda] = v;
      b.dense[(i - 1) + (j - 1) * n] = v;
    }
  }
  return b;
}

}  // namespace

TEST(BandedLu, SolvesAgreeWithLapackDgbsv) {
  std::mt19937 gen(99);
  // Each shape is n, ml, mu. They run from purely diagonal to unequal bandwidths on either side of
  // the diagonal.
  const int shapes[][3] = {{1, 0, 0}, {5, 0, 0}, {6, 1, 1}, {10, 2, 1}, {12, 1, 3}, {9, 4, 4}, {30, 3, 2}};
  for (auto& s : shapes) {
    for (int job : {0, 1}) {
      Band b = randomBand(s[0], s[1], s[2], gen);
      int n = b.n, ml = b.ml, mu = b.mu, lda = b.lda, one = 1, info = 0;
      std::vector<double> rhs(n);
      for (int i = 0; i < n; ++i) rhs[i] = std::cos(0.3 * i);
      const double cond = lapackCondition(b.dense, n);

      std::vector<double> xr = rhs;
      std::vector<int> ipr(n);
      // dgbsv solves only with A itself, so the transposed reference comes from dgesv on the dense
      // copy.
      if (job == 0) {
        Matrix ab = b.abd;
        dgbsv_(&n, &ml, &mu, &one, ab.data(), &lda, ipr.data(), xr.data(), &n, &info);
      } else {
        Matrix t = transposed(b.dense, n);
        dgesv_(&n, &one, t.data(), &n, ipr.data(), xr.data(), &n, &info);
      }
      ASSERT_EQ(info, 0);

      Matrix abd = b.abd;
      std::vector<int> ipvt(n);
      int jobArg = job;
      DGBFA(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), &info);
      ASSERT_EQ(info, 0);
      std::vector<double> x = rhs;
      DGBSL(abd.data(), &lda, &n, &ml, &mu, ipvt.data(), x.data(), &jobArg);
      EXPECT_LE(relativeDifference(x, xr), 1e-12 * cond)
          << "n=" << n << " ml=" << ml << " mu=" << mu << " job=" << job;
    }
  }
}

// The zeros sit in columns 2 and 4 and the later one is reported, so factoring must continue past
// the first. With ml = 0 there are no rows below the diagonal to swap with, and every pivot is its
// own row.
TEST(BandedLu, DiagonalBandReportsLastZero) {
  int n = 4, ml = 0, mu = 0, lda = 1, info = 0;
  Matrix d = {2, 0, 3, 0};
  std::vector<int> ipvt(n);
  DGBFA(d.data(), &lda, &n, &ml, &mu, ipvt.data(), &info);
  EXPECT_EQ(info, 4);
  for (int k = 0; k < n; ++k) EXPECT_EQ(ipvt[k], k + 1);
}
