// The building blocks of the hybrid iteration: the dogleg's keep-start and overflow guard,
// qrfac's small-pivot report, QR with qform reproducing the matrix, the rank-one update,
// and the evaluations fdjac1 asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "solvers/hybrid_blocks.h"
#include "support/test_fixtures.h"

namespace {

const int one = 1;   // the pivot array of one unknown

TEST(Dogleg, KeepStartReturnsTheFullGaussNewtonStep) {
  const double r[] = {1.0}, diag[] = {1.0}, qtb[] = {10.0};
  double x[1], wa1[1], wa2[1];
  dogleg(1, r, 1, diag, qtb, 1.0, x, wa1, wa2, nullptr, 1);
  EXPECT_EQ(x[0], 10.0);
  dogleg(1, r, 1, diag, qtb, 1.0, x, wa1, wa2, nullptr, 0);
  EXPECT_DOUBLE_EQ(x[0], 1.0);   // cut to the trust region
}

TEST(Dogleg, OverflowGuardKeepsTheDirection) {
  // R = [1 1; 0 1e-250], qtb = (1, 1): the solution (1 - 1e250, 1e250) scaled by 1e-50.
  const double r[] = {1.0, 1.0, 1e-250}, diag[] = {1.0, 1.0}, qtb[] = {1.0, 1.0};
  double x[2], wa1[2], wa2[2];
  dogleg(2, r, 3, diag, qtb, 1e300, x, wa1, wa2, nullptr, 1);
  EXPECT_DOUBLE_EQ(x[1], 1e200);
  EXPECT_DOUBLE_EQ(x[0], -1e200);
}

TEST(Dogleg, PivotsPermuteTheResultBack) {
  // R of the columns in the order (2, 1): R x_perm = qtb, x(ipvt(k)) = x_perm(k).
  const double r[] = {2.0, 0.0, 4.0}, diag[] = {1.0, 1.0}, qtb[] = {2.0, 8.0};
  const int ipvt[] = {2, 1};
  double x[2], wa1[2], wa2[2];
  dogleg(2, r, 3, diag, qtb, 1e10, x, wa1, wa2, ipvt, 0);
  EXPECT_DOUBLE_EQ(x[1], 1.0);
  EXPECT_DOUBLE_EQ(x[0], 2.0);
}

// Q R = A P for the factors of qrfac and qform.
TEST(Qrfac, FactorsWithPivotingReproduceTheMatrix) {
  const double a0[9] = {2, -1, 0, 1, 3, 5, -4, 0.5, 1};   // column-major
  std::vector<double> a(a0, a0 + 9), rdiag(3), acnorm(3), wa(3);
  int ipvt[3];
  qrfac(3, 3, a.data(), 3, 1, ipvt, 3, rdiag.data(), acnorm.data(), wa.data(), nullptr, nullptr, 0);
  double R[9] = {};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < j; ++i) R[i + 3 * j] = a[i + 3 * j];
    R[j + 3 * j] = rdiag[j];
  }
  qform(3, 3, a.data(), 3, wa.data());
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      double qr = 0;
      for (int k = 0; k < 3; ++k) qr += a[i + 3 * k] * R[k + 3 * j];
      EXPECT_NEAR(qr, a0[i + 3 * (ipvt[j] - 1)], 1e-14) << i << "," << j;
    }
}

TEST(Qrfac, SmallPivotReport) {
  const char* names[] = {"p", "q"};
  const double x[] = {0.5, 2.0};
  double rdiag[2], acnorm[2], wa[2];
  int ipvt[2];
  // Both columns tiny from the start: the general text once, no note, two variable lines.
  double tiny[4] = {1e-12, 0, 0, 2e-12};
  captureMessages();
  qrfac(2, 2, tiny, 2, 1, ipvt, 2, rdiag, acnorm, wa, names, x, solverFlagDetails);
  EXPECT_EQ(capturedMessages(),
            "The non-linear system is difficult to solve, this could either be\n"
            "due to a dependency between equations, or due to bad start-values.\n"
            "Variable 2(q)=2 has small pivot 2e-12 and is hard to solve,\n"
            "Variable 1(p)=0.5 has small pivot 1e-12 and is hard to solve.\n");
  // Dependent columns, neither small: the note, then the one small pivot.
  double dependent[4] = {1, 1, 1, 1};
  captureMessages();
  qrfac(2, 2, dependent, 2, 1, ipvt, 2, rdiag, acnorm, wa, nullptr, x, solverFlagDetails);
  const std::string out = capturedMessages();
  EXPECT_NE(out.find("Note: None of the columns are small on their own"), std::string::npos);
  EXPECT_NE(out.find("(?)="), std::string::npos);
  EXPECT_NE(out.find("hard to solve.\n"), std::string::npos);
  // Without the flag nothing.
  double again[4] = {1e-12, 0, 0, 2e-12};
  captureMessages();
  qrfac(2, 2, again, 2, 1, ipvt, 2, rdiag, acnorm, wa, names, x, 0);
  EXPECT_EQ(capturedMessages(), "");
}

TEST(R1updt, UpdatedFactorsReproduceTheRankOneChange) {
  // A = Q R with Q = I, R upper triangular; A + u v^T: the rotations of r1updt applied to Q
  // (r1mpyq) give Q' with Q' S' = A + u v^T where S' is the updated R.
  // r1updt works on the transposed view: s holds R by rows, u scales the spike, v is in
  // the Q space; here the check is R^T + v u^T against S'^T Q'^T.
  const int n = 3;
  double s[6] = {2, 1, -1, 3, 0.5, 4};   // R by rows
  double R[9] = {2, 1, -1, 0, 3, 0.5, 0, 0, 4};   // row-major
  const double u[3] = {0.3, -0.2, 0.7};
  double v[3] = {1.0, 2.0, -1.0}, w[3];
  const double v0[3] = {1.0, 2.0, -1.0};
  int sing = 0;
  r1updt(n, n, s, 6, u, v, w, &sing, nullptr);
  EXPECT_EQ(sing, 0);
  // Q = I rotated.
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  r1mpyq(n, n, Q, n, v, w);
  // Expected: Q' * S' = R + v0 u^T (column-major Q', S' upper by rows).
  double S[9] = {s[0], s[1], s[2], 0, s[3], s[4], 0, 0, s[5]};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double qs = 0;
      for (int k = 0; k < n; ++k) qs += Q[i + n * k] * S[k * n + j];
      EXPECT_NEAR(qs, R[i * n + j] + v0[i] * u[j], 1e-13) << i << "," << j;
    }
}

TEST(Fdjac1, EvaluationsAndStep) {
  for (int central : {0, 1}) {
    const int n = 3;
    double x[3] = {0.0, 2.0, -1.0}, f[3], J[9], wa1[3], wa2[3], values[3];
    int words[2], iflag = 0, calls = 0;
    const double nominal[3] = {1.0, 1.0, 1.0};
    auto residual = [&](const double* p, double* r) {
      r[0] = p[0] * p[0] + p[1];
      r[1] = 3 * p[1] - p[2];
      r[2] = p[0] * p[2];
    };
    residual(x, f);
    double firstStep = 0;
    do {
      fdjac1(&iflag, n, x, f, J, n, n - 1, n - 1, nominal, wa1, wa2, {values, words}, central, 0,
             nullptr, 0);
      if (iflag == 1) {
        if (calls == 0) firstStep = x[0];
        ++calls;
        residual(x, f);
      }
    } while (iflag == 1);
    EXPECT_EQ(calls, central ? 2 * n : n);
    EXPECT_EQ(firstStep, central ? 1e-6 : std::sqrt(2.220446049250313e-16));
    const double exact[9] = {0, 0, -1, 1, 3, 0, 0, -1, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(J[k], exact[k], central ? 1e-9 : 1e-7) << k;
    EXPECT_EQ(x[0], 0.0);   // restored
    EXPECT_EQ(f[0], 2.0);   // the base residual
  }
}

// The one-unknown routines give the bits of the general ones for m = n = 1 (any NaN for a
// NaN), outputs and scratch alike, over ordinary values, signed zeros, tiny and huge magnitudes, infinities
// and NaN, with and without a pivot array, and for trust regions on both sides of the
// Gauss-Newton step.
TEST(ScalarBlocks, SameBitsAsTheGeneralRoutinesForOneUnknown) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 3.5, -2.25e-3, 7e-310, -1e-300,
                                1e250, -3e200, 1e-9, inf, -inf, nan};
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> uniform(-2, 2);
  for (int k = 0; k < 40; ++k) values.push_back(uniform(random) * std::pow(10.0, uniform(random) * 4));
  // Bits equal, or both NaN: the sign of a NaN made from two NaN operands depends on the
  // order in which the compiler puts a product's operands, which C++ leaves open.
  auto same = [](double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
  };
  for (double a : values) {
    for (int pivot : {0, 1}) {
      double ga = a, gr = 0, gc = 0, gw = 0, sa = a, sr = 0, sc = 0, sw = 0;
      int gp = 0, sp = 0;
      qrfac(1, 1, &ga, 1, pivot, &gp, 1, &gr, &gc, &gw, nullptr, nullptr, 0);
      qrfacScalar(&sa, pivot, &sp, &sr, &sc, &sw);
      EXPECT_TRUE(same(ga, sa) && same(gr, sr) && same(gc, sc) && same(gw, sw) && gp == sp) << a;
      double gq = ga, gwa = 0, sq = sa, swa = 0;
      qform(1, 1, &gq, 1, &gwa);
      qformScalar(&sq, &swa);
      EXPECT_TRUE(same(gq, sq) && same(gwa, swa)) << a;
    }
    for (double b : {values[2], values[4], values[5], values[9], a}) {
      for (double delta : {1e-6, 0.5, 100.0}) {
        for (int keep : {0, 1}) {
          for (const int* ipvt : {static_cast<const int*>(nullptr), &one}) {
            const double r = a, diag = 0.75, qtb = b;
            double gx = 9, g1 = 9, g2 = 9, sx = 9, s1 = 9, s2 = 9;
            dogleg(1, &r, 1, &diag, &qtb, delta, &gx, &g1, &g2, ipvt, keep);
            doglegScalar(&r, &diag, &qtb, delta, &sx, &s1, &s2, ipvt, keep);
            EXPECT_TRUE(same(gx, sx) && same(g1, s1) && same(g2, s2))
                << a << " " << b << " " << delta << " " << keep;
          }
        }
      }
      for (const int* ipvt : {static_cast<const int*>(nullptr), &one}) {
        double gs = a, gv = b, gw = 0, ss = a, sv = b, sw = 0;
        const double u = 0.5;
        int gsing = 7, ssing = 7;
        r1updt(1, 1, &gs, 1, &u, &gv, &gw, &gsing, ipvt);
        r1updtScalar(&ss, &u, &sv, &sw, &ssing, ipvt);
        EXPECT_TRUE(same(gs, ss) && same(gv, sv) && same(gw, sw) && gsing == ssing) << a << " " << b;
      }
    }
  }
}

}  // namespace
