// The least-squares building blocks: NNLS against scipy's nnls, least distance with its
// incompatible case, equality elimination, the LDL' update against a dense product, and
// the Householder and Givens blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "solvers/sqp_subproblems.h"
#include "support/test_fixtures.h"

namespace {

using Vector = std::vector<double>;

TEST(Nnls, AgreesWithScipyOnRandomProblems) {
  TemporaryDirectory dir;
  ProgramResult py = runPython(dir,
      "import numpy as np\n"
      "from scipy.optimize import nnls\n"
      "rng = np.random.default_rng(7)\n"
      "for m, n in [(6, 4), (8, 8), (5, 3), (10, 6), (4, 7)]:\n"
      "    A = rng.standard_normal((m, n)) + 2 * np.eye(m, n)\n"
      "    b = rng.standard_normal(m)\n"
      "    x, r = nnls(A, b)\n"
      "    print(m, n, *A.flatten(order='F'), *b, *x, r)\n");
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream in(py.out);
  int m, n, cases = 0;
  while (in >> m >> n) {
    Vector a(m * n), b(m), expected(n), x(n), w(n), zz(m);
    std::vector<int> index(n);
    double expectedNorm, rnorm = -1;
    for (double& v : a) in >> v;
    for (double& v : b) in >> v;
    for (double& v : expected) in >> v;
    in >> expectedNorm;
    ASSERT_EQ(RPNNLS(a.data(), m, m, n, b.data(), x.data(), &rnorm, w.data(), zz.data(),
                     index.data()), 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], expected[i], 1e-10) << m << "x" << n;
    EXPECT_NEAR(rnorm, expectedNorm, 1e-10);
    ++cases;
  }
  EXPECT_EQ(cases, 5);
}

TEST(Nnls, DimensionError) {
  resetSimulatorState();
  double a[4] = {1, 0, 0, 1}, b[2] = {1, 1}, x[2], w[2], zz[2], rnorm;
  int index[2];
  EXPECT_EQ(RPNNLS(a, 2, 0, 2, b, x, &rnorm, w, zz, index), 1);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 12);
  EXPECT_NE(std::string(LastErrorText).find("RPERRT ERROR 12: Dimension error: M.le.0 or N.le.0"),
            std::string::npos);

}

TEST(LeastDistance, SimpleAndIncompatible) {
  resetSimulatorState();
  // G = I, h = (1, 1): x = (1, 1) with multipliers (1, 1).
  double g[4] = {1, 0, 0, 1}, h[2] = {1, 1}, x[2], xnrm, w[3 * 4 + 4];
  int jw[2];
  ASSERT_EQ(RPLDPI(g, 2, 2, 2, h, x, &xnrm, w, jw), 0);
  EXPECT_NEAR(x[0], 1, 1e-14);
  EXPECT_NEAR(x[1], 1, 1e-14);
  EXPECT_NEAR(xnrm, std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(w[0], 1, 1e-14);
  EXPECT_NEAR(w[1], 1, 1e-14);

  // G = [1; -1], h = (1, 1): x >= 1 and -x >= 1 cannot both hold.
  double g2[2] = {1, -1}, x2[1], w2[2 * 4 + 4];
  EXPECT_EQ(RPLDPI(g2, 2, 2, 1, h, x2, &xnrm, w2, jw), 1);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 16);
  EXPECT_NE(std::string(LastErrorText).find("The inequality constraints are incompatible"),
            std::string::npos);

  // No free unknowns: only decides whether h <= 0 can hold; n < 0 is the dimension error.
  double hNeg[2] = {-1, 0}, hPos[2] = {-1, 0.5};
  EXPECT_EQ(RPLDPI(g, 2, 2, 0, hNeg, x, &xnrm, w, jw), 0);
  EXPECT_EQ(RPLDPI(g, 2, 2, 0, hPos, x, &xnrm, w, jw), 1);
  EXPECT_EQ(RPLDPI(g, 2, 2, -1, h, x, &xnrm, w, jw), 1);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 15);
}

TEST(LeastDistance, WithEqualities) {
  resetSimulatorState();
  // min |x| with x1 + x2 + x3 = 3 and x3 >= 2: x = (0.5, 0.5, 2), multipliers 0.5 and 1.5.
  double ae[3] = {1, 1, 1}, be[1] = {3}, g[3] = {0, 0, 1}, h[1] = {2}, x[3], xnrm;
  double w[1 + 4 * 3 + 2];
  int jw[1];
  ASSERT_EQ(RPLDPC(ae, 1, 1, 3, be, g, 1, 1, h, x, &xnrm, w, jw), 0);
  EXPECT_NEAR(x[0], 0.5, 1e-14);
  EXPECT_NEAR(x[1], 0.5, 1e-14);
  EXPECT_NEAR(x[2], 2.0, 1e-14);
  EXPECT_NEAR(w[0], 0.5, 1e-14);
  EXPECT_NEAR(w[1], 1.5, 1e-14);
  // Equalities only: the minimum-norm solution; a zero row of AE is singular.
  double ae2[3] = {1, 2, 2}, be2[1] = {9}, x2[3];
  ASSERT_EQ(RPLDPC(ae2, 1, 1, 3, be2, nullptr, 1, 0, nullptr, x2, &xnrm, w, jw), 0);
  EXPECT_NEAR(x2[0], 1, 1e-14);
  EXPECT_NEAR(x2[1], 2, 1e-14);
  EXPECT_NEAR(x2[2], 2, 1e-14);
  double ae3[3] = {0, 0, 0}, be3[1] = {1};
  EXPECT_EQ(RPLDPC(ae3, 1, 1, 3, be3, nullptr, 1, 0, nullptr, x2, &xnrm, w, jw), 1);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 14);
}

TEST(LdlUpdate, MatchesTheDenseRankTwoUpdate) {
  const int n = 3;
  // B = L D L' with a chosen L and D; update by u u' - v v' (keeping B positive definite).
  double l[9] = {1, 0.5, -0.25, 0, 1, 0.75, 0, 0, 1}, d[3] = {4, 3, 2};
  double u[3] = {1, 2, 0.5}, v[3] = {0.3, -0.2, 0.4};
  double bExpected[9];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += l[i + 3 * k] * d[k] * l[j + 3 * k];
      bExpected[i + 3 * j] = sum + u[i] * u[j] - v[i] * v[j];
    }
  RPLDL(n, n, l, d, u, v);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) {
        double lik = i == k ? 1 : (i > k ? l[i + 3 * k] : 0);
        double ljk = j == k ? 1 : (j > k ? l[j + 3 * k] : 0);
        sum += lik * d[k] * ljk;
      }
      EXPECT_NEAR(sum, bExpected[i + 3 * j], 1e-12) << i << "," << j;
    }
}

TEST(Blocks, HouseholderGivensAndAxpz) {
  // Mode 1 maps u to (-sign(u1) |u|, 0, 0) and applies the same reflection to c.
  double u[3] = {3, 4, 12}, c[3] = {3, 4, 12}, up;
  RPH12(1, 1, 2, 3, u, 1, &up, c, 1, 1, 1);
  EXPECT_NEAR(u[0], -13, 1e-14);
  EXPECT_NEAR(c[0], -13, 1e-13);
  EXPECT_NEAR(c[1], 0, 1e-13);
  EXPECT_NEAR(c[2], 0, 1e-13);
  double cs, sn, sig;
  RPG1(3, 4, &cs, &sn, &sig);
  EXPECT_DOUBLE_EQ(sig, 5);
  double x = 3, y = 4;
  RPROT(cs, sn, &x, &y);
  EXPECT_NEAR(x, 5, 1e-15);
  EXPECT_NEAR(y, 0, 1e-15);
  RPG1(0, 0, &cs, &sn, &sig);
  EXPECT_EQ(cs, 0);
  EXPECT_EQ(sn, 1);
  EXPECT_EQ(sig, 0);
  // Negative strides start from the far end, as in BLAS.
  double xs[3] = {1, 2, 3}, ys[3] = {10, 20, 30}, z[3];
  RPAXPZ(3, 2.0, xs, -1, ys, 1, z, 1);
  EXPECT_EQ(z[0], 16);
  EXPECT_EQ(z[1], 24);
  EXPECT_EQ(z[2], 32);
}

}  // namespace
