// The hybrid Newton iteration on the standard test problems of Moré, Garbow and Hillstrom
// (1981) against scipy.optimize.root (method "hybr", MINPACK's hybrd) from the standard
// starts, the scalar-system paths (sign-change search, bracket, bisection), the start
// values of ido, failed evaluations and the mended cases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "solvers/hybrid_newton.h"
#include "solvers/safe_norms.h"
#include "support/test_fixtures.h"
#include "tests/solvers/nonlinear_problems.h"

namespace {

using Vector = std::vector<double>;
using Residual = std::function<void(const Vector& x, Vector& f)>;

// Every problem gives its analytic Jacobian (column-major).
using Jacobian = std::function<void(const Vector& x, Vector& J)>;

struct Outcome {
  int info = -1;
  Vector x;
  Vector f;
  int calls = 0;        // returns with ido > 0
  int lastIdo = 0;
};

// Drives TrvNL until it finishes; fail(ido, x) tells which requested evaluations fail.
Outcome drive(int method, Vector x, const Residual& f, const Jacobian& J, int startIdo = -1,
              double tol = 1e-13, double tol2 = 1e-13,
              const std::function<bool(int, const Vector&)>& fail = nullptr,
              int lrwork = -1, int flags = 0) {
  const int n = static_cast<int>(x.size());
  Vector fvec(n, 0.0), fjac(n * n, 0.0), rwork(hybridRealWorkLength(n), 0.0);
  std::vector<int> iwork(hybridStateWords + n, 0);
  Outcome o;
  int ido = startIdo;
  if (startIdo <= -10 && startIdo >= -30) {
    f(x, fvec);
    J(x, fjac);
  }
  for (int guard = 0; guard < 100000; ++guard) {
    int info = -1;
    TrvNL(&ido, method, n, x.data(), fvec.data(), fjac.data(), tol, tol2, &info, rwork.data(),
          lrwork < 0 ? static_cast<int>(rwork.size()) : lrwork, iwork.data(), nullptr, nullptr,
          iwork.data() + hybridStateWords, flags, 0);
    o.info = info;
    if (ido <= 0) break;
    ++o.calls;
    o.lastIdo = ido;
    if (fail && fail(ido, x)) {
      ido += hybridFailedOffset;
      continue;
    }
    f(x, fvec);
    if (ido == hybridJacobian) J(x, fjac);
  }
  o.x = x;
  o.f = fvec;
  return o;
}

// A problem of the shared set in this file's calling convention.
Residual residualOf(const NonlinearProblem& p) {
  return [&p](const Vector& x, Vector& f) { p.residual(static_cast<int>(x.size()), x.data(), f.data()); };
}
Jacobian jacobianOf(const NonlinearProblem& p) {
  return [&p](const Vector& x, Vector& J) {
    J.resize(x.size() * x.size());
    p.jacobian(static_cast<int>(x.size()), x.data(), J.data());
  };
}

TEST(HybridNewton, StandardProblemsWithEveryMethod) {
  const std::vector<NonlinearProblem> problems = nonlinearProblems();
  for (const NonlinearProblem& p : problems) {
    for (int method : {1, 2, 3}) {
      SCOPED_TRACE(std::string(p.name) + ", method " + std::to_string(method));
      const Outcome o = drive(method, p.start, residualOf(p), jacobianOf(p), method == 3 ? -11 : -1);
      if (p.root.empty()) {
        // Powell singular: the root 0 is singular; the iteration ends near it.
        EXPECT_LT(safeEnorm(static_cast<int>(o.x.size()), o.x.data()), 1e-4);
        continue;
      }
      EXPECT_EQ(o.info, hybridSolved);
      for (size_t i = 0; i < p.root.size(); ++i) {
        if (std::fabs(p.root[i]) <= p.absolute)
          EXPECT_NEAR(o.x[i], p.root[i], 1e-8) << i;
        else
          EXPECT_NEAR(o.x[i], p.root[i], 1e-8 * std::fabs(p.root[i])) << i;
      }
    }
  }
}

const Residual cubic = [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] * x[0] - 2 * x[0] + 2; };
const Jacobian cubicJ = [](const Vector& x, Vector& J) { J[0] = 3 * x[0] * x[0] - 2; };

TEST(HybridNewton, ScalarSystems) {
  // Newton from 0 cycles between 0 and 1 on x^3 - 2x + 2: the sign-change search and the
  // bracket find the root (scipy.optimize.brentq).
  const Outcome c = drive(1, {0.0}, cubic, cubicJ, -11, 1e-13, 1e-13);
  EXPECT_EQ(c.info, hybridSolved);
  EXPECT_NEAR(c.x[0], -1.7692923542386314, 1e-12);
  const Outcome r = drive(1, {1.0}, [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 2; },
                          [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; }, -11);
  EXPECT_EQ(r.info, hybridSolved);
  EXPECT_NEAR(r.x[0], std::sqrt(2.0), 1e-12);
}

TEST(HybridNewton, StartValues) {
  const Residual sq2 = [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 2; };
  const Jacobian sq2J = [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; };
  // Method 4: improper, ido unchanged.
  {
    Vector x = {1}, f = {0}, J = {0}, rw(28), none;
    std::vector<int> iw(21);
    int ido = -11, info = -1;
    TrvNL(&ido, 4, 1, x.data(), f.data(), J.data(), 1e-10, 1e-10, &info, rw.data(), 28,
          iw.data(), nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(info, hybridImproperInput);
    EXPECT_EQ(ido, -11);
  }
  // -12 with method 1: one Newton step from 1 (to 1.5), not evaluated, info 1.
  const Outcome one = drive(1, {1.0}, sq2, sq2J, -12);
  EXPECT_EQ(one.info, hybridSolved);
  EXPECT_EQ(one.calls, 0);
  EXPECT_DOUBLE_EQ(one.x[0], 1.5);
  // -13: two steps, the first evaluated, the second by the secant (Broyden) slope 2.5.
  const Outcome two = drive(1, {1.0}, sq2, sq2J, -13);
  EXPECT_EQ(two.calls, 1);
  EXPECT_NEAR(two.x[0], 1.5 - 0.25 / 2.5, 1e-12);
  // rwork shorter than 20 + 7n + n(n+1)/2: improper input.
  const Outcome shortWork = drive(1, {1.0}, sq2, sq2J, -11, 1e-13, 1e-13, nullptr, 27);
  EXPECT_EQ(shortWork.info, hybridImproperInput);
  EXPECT_EQ(shortWork.calls, 0);
}

TEST(HybridNewton, RestartReusesTheFactorisation) {
  const Residual sq2 = [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 2; };
  const Jacobian sq2J = [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; };
  Vector x = {1}, f = {0}, J = {0}, rw(28, 0.0);
  std::vector<int> iw(21, 0);
  auto run = [&](int ido) {
    int info = -1, first = 0;
    for (int k = 0; k < 1000; ++k) {
      TrvNL(&ido, 1, 1, x.data(), f.data(), J.data(), 1e-12, 1e-12, &info, rw.data(), 28,
            iw.data(), nullptr, nullptr, iw.data() + 20, 0, 0);
      if (k == 0) first = ido;
      if (ido == 0) break;
      sq2(x, f);
      if (ido == 2) sq2J(x, J);
    }
    return std::make_pair(info, first);
  };
  sq2(x, f);
  sq2J(x, J);
  EXPECT_EQ(run(-11).first, hybridSolved);
  x = {1.5};
  sq2(x, f);
  const auto again = run(-20);
  EXPECT_EQ(again.second, hybridTrial);   // no Jacobian asked for first
  EXPECT_EQ(again.first, hybridSolved);
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
}

TEST(HybridNewton, FailedEvaluations) {
  const Residual sq2 = [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 2; };
  const Jacobian sq2J = [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; };
  // The start residual fails twice: every residual the largest double, info 4.
  const Outcome start = drive(1, {1.0}, sq2, sq2J, -1, 1e-12, 1e-12,
                              [](int ido, const Vector&) { return ido == 1; });
  EXPECT_EQ(start.info, hybridNoProgress);
  EXPECT_EQ(start.f[0], largestDouble);
  // Once only: the shifted point is used.
  int failures = 0;
  const Outcome once = drive(1, {1.0}, sq2, sq2J, -1, 1e-12, 1e-12,
                             [&](int ido, const Vector&) { return ido == 1 && failures++ == 0; });
  EXPECT_EQ(once.info, hybridSolved);
  EXPECT_NEAR(once.x[0], std::sqrt(2.0), 1e-12);
  // Evaluations beyond x = 1.2 fail: the trials are rejected and the steps shrink towards
  // 1.2 without progress, until the sign-change search finds the root -sqrt(2).
  const Outcome trials = drive(1, {1.0}, sq2, sq2J, -11, 1e-12, 1e-12,
                               [](int, const Vector& x) { return x[0] > 1.2; });
  EXPECT_EQ(trials.info, hybridSolved);
  EXPECT_NEAR(trials.x[0], -std::sqrt(2.0), 1e-12);
  // A failed trial under a step limit is rejected and the countdown goes on (-14: three
  // steps, the first trial fails).
  int trial = 0;
  const Outcome limited = drive(1, {1.0}, sq2, sq2J, -14, 1e-12, 1e-12,
                                [&](int ido, const Vector&) { return ido >= 11 && trial++ == 0; });
  EXPECT_EQ(limited.info, hybridSolved);
  EXPECT_EQ(limited.calls, 2);
  EXPECT_GT(limited.x[0], 1.0);
  // A failed difference column: the variable and base residual restored, info 4.
  const Outcome column = drive(2, {1.0}, sq2, sq2J, -1, 1e-12, 1e-12,
                               [](int ido, const Vector&) { return ido == 3; });
  EXPECT_EQ(column.info, hybridNoProgress);
  EXPECT_EQ(column.x[0], 1.0);
  EXPECT_EQ(column.f[0], -1.0);
  // A failed analytic Jacobian falls back to differences.
  const Outcome jac = drive(1, {1.0}, sq2, sq2J, -1, 1e-12, 1e-12,
                            [](int ido, const Vector&) { return ido == 2; });
  EXPECT_EQ(jac.info, hybridSolved);
  EXPECT_NEAR(jac.x[0], std::sqrt(2.0), 1e-10);
}

TEST(HybridNewton, MethodThreeFromNothingDifferencesTheFirstJacobian) {
  // fjac holds garbage: a -1 start must not use it.
  Vector x = {1}, f = {0}, J = {-1e300}, rw(28, 0.0);
  std::vector<int> iw(21, 0);
  int ido = -1, info = -1;
  for (int k = 0; k < 1000 && ido != 0; ++k) {
    TrvNL(&ido, 3, 1, x.data(), f.data(), J.data(), 1e-12, 1e-12, &info, rw.data(), 28,
          iw.data(), nullptr, nullptr, iw.data() + 20, 0, 0);
    if (ido > 0) f[0] = x[0] * x[0] - 2;
  }
  EXPECT_EQ(info, hybridSolved);
  EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-10);
}

TEST(HybridNewton, SingularJacobianIsPerturbed) {
  // J = 0 at the start x = 0 of x^2 + x - 2 shifted: f = x^2 - 1 has f'(0) = 0.
  const Outcome o = drive(1, {0.0}, [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 1; },
                          [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; }, -1);
  EXPECT_EQ(o.info, hybridSolved);
  EXPECT_NEAR(std::fabs(o.x[0]), 1.0, 1e-12);
}

TEST(HybridNewton, DiagnosticLineSearchAfterAFailure) {
  // x^2 + 1 has no real root: the sign-change search gives up and, with 0x100, the line
  // search prints the residual along the last direction before the solve ends.
  captureMessages();
  const Outcome o = drive(1, {1.0}, [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] + 1; },
                          [](const Vector& x, Vector& J) { J[0] = 2 * x[0]; }, -11, 1e-12, 1e-12,
                          nullptr, -1, 0x100);
  EXPECT_EQ(o.info, hybridNoProgress);
  const std::string out = capturedMessages();
  EXPECT_NE(out.find("Line search: DX-norm scaled-residua-norm residual (unscaled)\n"),
            std::string::npos);
  EXPECT_NE(out.find("Amat={\n{ 0, "), std::string::npos);
  EXPECT_NE(out.find("}};\nplotArray(Amat[:,1],Amat[:,2],-1);\n\n"), std::string::npos);
  EXPECT_EQ(o.f[0], o.x[0] * o.x[0] + 1);   // unscaled residual of the final point
  // A failed difference column leaves no direction: the search stops after one point.
  captureMessages();
  const Outcome column = drive(2, {1.0}, [](const Vector& x, Vector& f) { f[0] = x[0] * x[0] - 2; },
                               nullptr, -1, 1e-12, 1e-12,
                               [](int ido, const Vector&) { return ido == 3; }, -1, 0x100);
  EXPECT_EQ(column.info, hybridNoProgress);
  EXPECT_LE(column.calls, 3);
  EXPECT_EQ(column.x[0], 1.0);
}

}  // namespace
