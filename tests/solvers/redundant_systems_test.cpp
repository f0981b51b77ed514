// The rank-revealing LU routines against LAPACK's dgetrf and hand-checked pivot choices,
// and the routines of redundant linear systems on small systems worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/model_control.h"
#include "common/model_error.h"
#include "common/state_record.h"
#include "solvers/lapack_blas.h"
#include "solvers/rank_revealing_lu.h"
#include "solvers/redundant_systems.h"
#include "support/test_fixtures.h"

namespace {

using namespace redundancy;
using tarvlapack::DGEFF2;
using tarvlapack::DGETF2P;
using tarvlapack::DGETRFP;

// A ModelControl record for the routines that read or set its words, and the message
// capture for model errors.
class Redundant : public ::testing::Test {
 protected:
  void SetUp() override {
    setModelWorkArrays(nullptr, control_);
    captureMessages();
    PendingErrorCode = 0;
  }
  void TearDown() override {
    setModelWorkArrays(nullptr, nullptr);
    currentState().host.messageCallback = nullptr;
  }
  int control_[modelControlWords] = {};
};

TEST(RankRevealingLu, WithoutFlagsEqualsDgetrfBitForBit) {
  std::mt19937_64 random(4107);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (int n : {50, 300}) {
    for (int m : {n, n + 7}) {
      std::vector<double> a(static_cast<size_t>(m) * n);
      for (double& x : a) x = uniform(random);
      std::vector<double> b = a;
      std::vector<int> pa(n), pb(n);
      int infoA = -9, infoB = -9, lda = m;
      DGETRFP(&m, &n, a.data(), &lda, pa.data(), nullptr, &infoA);
      dgetrf_(&m, &n, b.data(), &lda, pb.data(), &infoB);
      EXPECT_EQ(infoA, infoB);
      EXPECT_EQ(pa, pb);
      size_t differing = 0;
      for (size_t k = 0; k < a.size(); ++k) differing += a[k] != b[k];
      EXPECT_EQ(differing, 0u) << m << " x " << n;
    }
  }
}

TEST(RankRevealingLu, PivotFactorAndArgumentErrors) {
  // [[1, 0], [1.05, 1]]: flagged row 2 counts 0.945 and loses to row 1; without flags,
  // or with row 1 flagged, row 2 wins, and the flags travel with their rows.
  struct Case {
    int flags[2];
    int pivot;
    int flagsAfter[2];
  } cases[] = {{{0, 1}, 1, {0, 1}}, {{0, 0}, 2, {0, 0}}, {{1, 0}, 2, {0, 1}}};
  for (Case& c : cases) {
    double a[4] = {1, 1.05, 0, 1};
    int ipiv[2], info = -9, m = 2, n = 2;
    DGETF2P(&m, &n, a, &m, ipiv, c.flags, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv[0], c.pivot);
    EXPECT_EQ(c.flags[0], c.flagsAfter[0]);
    EXPECT_EQ(c.flags[1], c.flagsAfter[1]);
  }
  // The blocked routine passes each panel its rows' flags: row 2 of a matrix larger
  // than the block size loses column 1 to row 1 too.
  const int big = 80;
  std::vector<double> a(big * big, 0.0);
  for (int i = 0; i < big; ++i) a[i + i * big] = 1.0;
  a[1] = 1.05;
  std::vector<int> flags(big, 0), ipiv(big);
  flags[1] = 1;
  int m = big, info = -9;
  DGETRFP(&m, &m, a.data(), &m, ipiv.data(), flags.data(), &info);
  EXPECT_EQ(ipiv[0], 1);
  EXPECT_EQ(info, 0);
  double z[1];
  int piv[1], bad = -1, one = 1, zero = 0;
  DGETF2P(&bad, &one, z, &one, piv, nullptr, &info);
  EXPECT_EQ(info, -1);
  DGETRFP(&one, &bad, z, &one, piv, nullptr, &info);
  EXPECT_EQ(info, -2);
  int two = 2;
  DGETF2P(&two, &one, z, &one, piv, nullptr, &info);
  EXPECT_EQ(info, -4);
  DGEFF2(&one, &one, &one, &two, z, &one, piv, piv, nullptr, nullptr, &info);
  EXPECT_EQ(info, -3);
  DGEFF2(&two, &one, &one, &one, z, &one, piv, piv, nullptr, nullptr, &info);
  EXPECT_EQ(info, -5);
  DGETRFP(&zero, &one, z, &one, piv, nullptr, &info);
  EXPECT_EQ(info, 0);
}

TEST(RankRevealingLu, CompletePivotingRankDecision) {
  // diag(1, 5e-9): the second pivot is clear enough only among the r independent rows.
  for (int r : {1, 2}) {
    double a[4] = {1, 0, 0, 5e-9};
    int ipiv[2], jpiv[2], m = 2, k = 2, info = -9;
    DGEFF2(&m, &m, &r, &k, a, &m, ipiv, jpiv, nullptr, nullptr, &info);
    EXPECT_EQ(info, r == 1 ? 2 : 0);
    EXPECT_EQ(ipiv[1], 2);
    EXPECT_EQ(jpiv[1], 2);
  }
  // Complete pivoting picks the largest weighted element: the flagged column 3 with
  // 3 * 0.9 = 2.7 still beats 2; the column flags travel.
  {
    double a[6] = {1, 2, 0, 0, 3, 1e-9};  // [[1, 0, 3], [2, 0, 1e-9]]
    int ipiv[2], jpiv[2], rows[2] = {0, 0}, cols[3] = {0, 0, 1}, m = 2, n = 3, r = 0, k = 2,
        info = -9;
    DGEFF2(&m, &n, &r, &k, a, &m, ipiv, jpiv, rows, cols, &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipiv[0], 1);
    EXPECT_EQ(jpiv[0], 3);
    EXPECT_EQ(ipiv[1], 2);
    EXPECT_EQ(jpiv[1], 3);
    EXPECT_EQ(cols[0], 1);
    EXPECT_EQ(cols[2], 0);
  }
  // A rejected pivot (5e-9 at row 2, column 3) records no interchange and moves no flags.
  {
    double a[6] = {1, 0, 0, 0, 0, 5e-9};  // [[1, 0, 0], [0, 0, 5e-9]]
    int ipiv[2], jpiv[2], cols[3] = {0, 0, 1}, m = 2, n = 3, r = 1, k = 2, info = -9;
    DGEFF2(&m, &n, &r, &k, a, &m, ipiv, jpiv, nullptr, cols, &info);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(ipiv[1], 2);
    EXPECT_EQ(jpiv[1], 2);
    EXPECT_EQ(cols[1], 0);
    EXPECT_EQ(cols[2], 1);
  }
}

TEST(RedundantSelection, MarksFromPivotSequences) {
  struct Case {
    int count, end;
    std::vector<int> piv, marks;
  } cases[] = {
      {1, 3, {3, 0, 0}, {1, 1, 0}},   // full list: position 3 takes position 1
      {2, 4, {3, 4}, {1, 1, 0, 0}},   // full list of two
      {2, 3, {0, 0}, {0, 0, 0}},      // empty list: no marks
      {2, 3, {3, 0}, {1, 1, 0}},      // partial: 1 goes beyond, 2 sits on a 0 entry
      {0, 2, {1}, {0, 0}},            // nothing chosen: no marks
  };
  for (const Case& c : cases) {
    std::vector<int> mark(c.end, 7);
    markNonPivots(c.count, c.end, c.piv.data(), mark.data());
    EXPECT_EQ(mark, c.marks) << c.count << " " << c.end;
  }
  const int rowPiv[] = {2}, colPiv[] = {3};
  int rowMark[2], colMark[3];
  markNonPivotRowsColumns(0, 1, 3, 2, rowPiv, colPiv, rowMark, colMark);
  EXPECT_EQ(std::vector<int>(rowMark, rowMark + 2), (std::vector<int>{1, 0}));
  EXPECT_EQ(std::vector<int>(colMark, colMark + 3), (std::vector<int>{1, 1, 0}));
}

TEST(RedundantSelection, IndependentRowsAndUnitRows) {
  // count 3, n 2, flags (0, 1, 1 | 0, 1): row 1, then e_2.
  const double source[] = {1, 3, 5, 2, 4, 6};  // rows (1, 2), (3, 4), (5, 6)
  const int flags[] = {0, 1, 1, 0, 1};
  double dest[4];
  selectIndependentSquare(source, dest, 3, 3, 2, flags);
  EXPECT_EQ(std::vector<double>(dest, dest + 4), (std::vector<double>{1, 0, 2, 1}));
  double a[] = {1, 3, 5, 2, 4, 6}, rhs[] = {10, 20, 30};
  const double extra[] = {-1};
  selectIndependentSystem(a, rhs, extra, 3, 3, 2, flags);
  EXPECT_EQ(a[0], 1.0);
  EXPECT_EQ(a[1], 0.0);
  EXPECT_EQ(a[3], 2.0);
  EXPECT_EQ(a[4], 1.0);
  EXPECT_EQ(rhs[0], 10.0);
  EXPECT_EQ(rhs[1], -1.0);
}

TEST_F(Redundant, LossOfRankWithoutExtraRightHandSides) {
  double a[] = {1, 3, 5, 2, 4, 6}, rhs[] = {10, 20, 30};
  const int flags[] = {0, 1, 1, 0, 1};
  const int code = runAtRecoveryPoint([&] { selectIndependentSystem(a, rhs, nullptr, 3, 3, 2, flags); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(capturedMessages().find("Unexpected loss of rank for linear system."), std::string::npos);
  EXPECT_EQ(a[1], 3.0);  // nothing moved
}

TEST_F(Redundant, SolveRedundantSystem) {
  // Three equations in two unknowns, the second twice the first: with r = 1 the rank is
  // 2, the dependent equation is flagged; the pivots end in place.
  const double source[] = {1, 2, 1, 2, 4, 1};  // rows (1, 2), (2, 4), (1, 1)
  double work[6];
  int iwork[2 + 2 + 3 + 2] = {0, 0, 0, 0};
  int flags[5];
  solveRedundantSystem(source, work, 3, 3, 2, 1, 2, iwork, flags, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int>{0, 1, 0, 0, 0}));
  // Two unknowns tied by one equation (x + 2y): one free variable, its basis column,
  // and y its value in x.
  const double one[] = {1, 2};
  double work2[2], basis[4] = {9, 9, 9, 9}, x[] = {3, 4}, y[1] = {0};
  int iwork2[1 + 1 + 1 + 2] = {0, 0};
  int flags2[3];
  solveRedundantSystem(one, work2, 1, 1, 2, 1, 1, iwork2, flags2, basis, x, y);
  EXPECT_EQ(iwork2[0], 1);
  EXPECT_EQ(iwork2[1], 2);  // the larger coefficient is the pivot column
  EXPECT_EQ(std::vector<int>(flags2, flags2 + 3), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(basis[0], 1.0);
  EXPECT_EQ(basis[1], 0.0);
  EXPECT_EQ(y[0], 3.0);
}

TEST_F(Redundant, TooSingularSystemIsAModelError) {
  const double source[] = {1, 2, 2, 4};  // rows (1, 2), (2, 4): rank 1, both required
  double work[4];
  int iwork[2 + 2 + 2 + 2] = {};
  int flags[4];
  const int code = runAtRecoveryPoint(
      [&] { solveRedundantSystem(source, work, 2, 2, 2, 2, 2, iwork, flags, nullptr, nullptr, nullptr); });
  EXPECT_EQ(code, 1);
  EXPECT_NE(capturedMessages().find("Redundant linear system was too singular, rank=1\n"),
            std::string::npos)
      << capturedMessages();
}

TEST_F(Redundant, FactorRedundantSubmatrixConfirmsASelection) {
  // Rows (1, 2), (2, 4), (1, 1): the second row is dependent. Flags (0, 1, 0 | 0, 0)
  // are confirmed; flagging the third row instead, or keeping start points, are not
  // checked against.
  const double source[] = {1, 2, 1, 2, 4, 1};
  double work[6];
  struct Case {
    std::vector<int> flags;
    int keep, result;
  } cases[] = {{{0, 1, 0, 0, 0}, 0, 0}, {{0, 0, 1, 0, 0}, 0, 1}, {{0, 0, 0, 0, 0}, 0, 1},
               {{0, 0, 1, 0, 0}, 1, 0}};
  for (const Case& c : cases) {
    int iwork[2 + 2 + 3 + 2 + 2 + 2] = {};
    control_[controlKeepStartPoint] = c.keep;
    EXPECT_EQ(factorRedundantSubmatrix(source, work, 3, 3, 2, 1, 2, iwork, c.flags.data()), c.result);
  }
}

TEST_F(Redundant, DependentResidualsAndTransposes) {
  const int flags[] = {0, 1, 0};
  const double rhs[] = {5, 6, 7}, A[] = {1, 2, 3, 4, 5, 6}, x[] = {1, 1, 1}, b[] = {1, 2};
  double out[3];
  dependentResiduals(3, 3, out, flags, rhs, A, x, b);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{5, 7, 5}));
  // transposeScaled of a 1 x 2 (ld 2) with scale: out row i = A(1, i) / s(i) / (1 + |.|).
  const double t[] = {2, 9, 6, 9}, scale[] = {2, 3};
  double o[4] = {};
  transposeScaled(t, o, 1, 2, scale);
  EXPECT_DOUBLE_EQ(o[0], 0.5);
  EXPECT_DOUBLE_EQ(o[1], 2.0 / 3.0);
}

TEST_F(Redundant, CompressionProjectionAndConsistency) {
  // Row-stored 2 x 2 matrix [[1, 0], [2, 0]]: column 1 is zero, so one column remains
  // (g = 1); row 1 (half of row 2) is the dependent equation. Its selection column is
  // e_1, placed behind the compressed column with y = x(1).
  const int count = 2;
  double matrix[] = {1, 0, 2, 0}, vector[] = {8, 9}, tracked[4] = {-1, -1, -1, -1};
  std::vector<int> indicator(4 * count + 1, 0);
  compressColumnsTracked(1, matrix, 0, vector, 0, 2, count, indicator.data(), 0, tracked);
  EXPECT_EQ(indicator[3 * count], 1);
  EXPECT_EQ(indicator[3 * count + 1], 1);
  EXPECT_EQ(indicator[3 * count + 2], 0);
  EXPECT_EQ(std::vector<double>(tracked, tracked + 4), (std::vector<double>{1, 0, 0, 0}));
  double work[4], product[4], y[2];
  const double x[] = {3, 4};
  projectRedundantA(matrix, work, vector, 0, 2, count, indicator.data(), product, x, y, tracked);
  // The newly nonzero column's value: (1, 2) . x = 11.
  EXPECT_EQ(tracked[2], 11.0);
  EXPECT_EQ(vector[0], 11.0);
  EXPECT_EQ(std::vector<double>(product, product + 4), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(matrix, matrix + 4), (std::vector<double>{1, 1, 2, 0}));
  EXPECT_EQ(vector[1], 3.0);
  // The consistency test: the selection has its 1 in place, no restart; a zero there
  // requests one.
  restoreRedundant(matrix, work, vector, 0, 1, count, indicator.data(), product, y);
  EXPECT_EQ(control_[controlStepRestart], 0);
  const double none[4] = {0, 0, 0, 0};
  restoreRedundant(matrix, work, vector, 0, 1, count, indicator.data(), none, y);
  EXPECT_EQ(control_[controlStepRestart], 1);
  // Moving: the row-stored 3 x 3 matrix with rows (0, 1, 2), (0, 3, 4), (0, 5, 6) keeps
  // its two nonzero columns, moved to the front with their vector entries.
  double m3[] = {0, 1, 2, 0, 3, 4, 0, 5, 6}, v3[] = {7, 8, 9};
  std::vector<int> ind(4 * 3 + 1, 0);
  double tracked3[6];
  compressColumnsTracked(1, m3, 0, v3, 0, 3, 3, ind.data(), 0, tracked3);
  EXPECT_EQ(ind[9], 2);
  EXPECT_EQ(std::vector<double>(tracked3, tracked3 + 6), (std::vector<double>{0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(std::vector<double>(m3, m3 + 9), (std::vector<double>{1, 2, 2, 3, 4, 4, 5, 6, 6}));
  EXPECT_EQ(std::vector<double>(v3, v3 + 3), (std::vector<double>{8, 9, 9}));
  // Without the flag the marks stand as they are: all set, nothing moves.
  double m2[] = {0, 1, 0, 1};
  std::vector<int> all = {0, 0, 0, 0, 0, 0, 2, 1, 1};
  compressColumns(0, m2, 0, 0, 0, 2, 2, all.data());
  EXPECT_EQ(m2[0], 0.0);
}

}  // namespace
