// The SQP iteration on problems with known solutions and against scipy's SLSQP, with its
// work-length check, clipping of the start point and the recovered augmented subproblem.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "solvers/sqp_iteration.h"
#include "support/test_fixtures.h"

namespace {

using Vector = std::vector<double>;

// A minimisation of f over n unknowns within xl and xu, under m constraints. The first meq of them
// must equal zero and the rest must be at least zero, so equalities have to come first in c and in
// the rows of jac.
struct Problem {
  int n, m, meq;
  std::function<double(const Vector&)> f;
  std::function<void(const Vector&, Vector&)> c;      // m values
  std::function<void(const Vector&, Vector&)> g;      // n values
  std::function<void(const Vector&, Vector&)> jac;    // m x n, row-major
  Vector xl, xu;
};

// How a run ended: result is the last return value of RPSLS1, nonzero on failure, and status its
// last request or code, 0 once converged. Both are needed, since a run stopped by the call cap
// leaves result at 0 with a nonzero status.
struct Outcome {
  int result, status, iter;
  Vector x;
  double f;
};

// Drives RPSLS1 by reverse communication until it converges or fails.
Outcome solve(const Problem& p, Vector x, int limit = 100, double acc = 1e-10) {
  // The leading dimension stays at least 1 even for a problem without constraints.
  const int la = std::max(p.m, 1);
  // The matrix a has n + 1 columns, one more than the gradients fill; rows holds the Jacobian as
  // the problem writes it.
  Vector c(std::max(p.m, 1)), g(p.n), a(la * (p.n + 1)), rows(p.m * p.n);
  auto gradients = [&]() {
    p.g(x, g);
    p.jac(x, rows);
    // Turns the row-major Jacobian into the column-major layout with leading dimension la. For the
    // polygon (la = 5), the x derivative of the second constraint moves from rows[2] to a[1].
    for (int j = 0; j < p.m; ++j)
      for (int i = 0; i < p.n; ++i) a[j + la * i] = rows[j * p.n + i];
  };
  // The first call already needs the values and the gradients at the start point, so both are
  // computed before the loop.
  double f = p.f(x);
  p.c(x, c);
  gradients();
  int lw = sqpWorkLength(p.m, p.meq, p.n);
  Vector w(lw);
  std::vector<int> jw(p.m + 2 * (p.n + 1));
  // iter goes in as the iteration limit and comes back as the count used; status 0 on entry marks
  // a new solve.
  int iter = limit, status = 0, result = 0;
  for (int calls = 0; calls < 10000; ++calls) {
    // x is updated in place, while f is passed by value and must be recomputed here on request.
    // The work arrays, iter and status are handed back untouched between calls.
    result = RPSLS1(p.m, p.meq, la, p.n, x.data(), p.xl.data(), p.xu.data(), f, c.data(),
                    g.data(), a.data(), acc, &iter, &status, w.data(), lw, jw.data());
    // Status 0 after a call means convergence, although the same value started the solve, so this
    // test has to follow the call.
    if (result != 0 || status == 0) break;
    // Status 1 asks for f and c at the new x; the other nonzero status reaching this point asks
    // for the gradients there.
    if (status == 1) {
      f = p.f(x);
      p.c(x, c);
    } else {
      gradients();
    }
  }
  return {result, status, iter, x, f};
}

// Stands in for a missing bound.
const double big = 1e10;

// The textbook example: min (x - 1)^2 + (y - 2.5)^2 over a polygon.
Problem polygon() {
  // At the solution (1.4, 1.7) the first constraint is active: 1.4 - 3.4 + 2 = 0. The second still
  // has 1.2 to spare.
  return {2, 5, 0,
          [](const Vector& x) { return (x[0] - 1) * (x[0] - 1) + (x[1] - 2.5) * (x[1] - 2.5); },
          [](const Vector& x, Vector& c) {
            c[0] = x[0] - 2 * x[1] + 2;
            c[1] = -x[0] - 2 * x[1] + 6;
            c[2] = -x[0] + 2 * x[1] + 2;
            c[3] = x[0];
            c[4] = x[1];
          },
          [](const Vector& x, Vector& g) {
            g[0] = 2 * (x[0] - 1);
            g[1] = 2 * (x[1] - 2.5);
          },
          [](const Vector&, Vector& a) {
            // One pair of derivatives per constraint, in the order of c; the assignment keeps the
            // ten elements that rows was sized for.
            a = {1, -2, -1, -2, -1, 2, 1, 0, 0, 1};
          },
          {-big, -big}, {big, big}};
}

TEST(SqpIteration, TextbookPolygon) {
  resetSimulatorState();
  Outcome out = solve(polygon(), {2, 0});
  ASSERT_EQ(out.result, 0);
  EXPECT_EQ(out.status, 0);
  EXPECT_NEAR(out.x[0], 1.4, 1e-6);
  EXPECT_NEAR(out.x[1], 1.7, 1e-6);
  EXPECT_GT(out.iter, 0);
}

// Hock-Schittkowski 21, 35 and 71, compared with scipy's SLSQP.
std::vector<Problem> hockSchittkowski() {
  // The minimum lies on the lower bound of x[0], at (2, 0) with f = 0.04 - 100 = -99.96, where the
  // constraint is slack at 10.
  Problem hs21{2, 1, 0,
               [](const Vector& x) { return 0.01 * x[0] * x[0] + x[1] * x[1] - 100; },
               [](const Vector& x, Vector& c) { c[0] = 10 * x[0] - x[1] - 10; },
               [](const Vector& x, Vector& g) {
                 g[0] = 0.02 * x[0];
                 g[1] = 2 * x[1];
               },
               [](const Vector&, Vector& a) { a = {10, -1}; },
               {2, -50}, {50, 50}};
  // Here the constraint is active: the minimum is (4/3, 7/9, 4/9) with f = 1/9, and 3 - 4/3 - 7/9
  // - 8/9 = 0.
  Problem hs35{3, 1, 0,
               [](const Vector& x) {
                 return 9 - 8 * x[0] - 6 * x[1] - 4 * x[2] + 2 * x[0] * x[0] + 2 * x[1] * x[1] +
                        x[2] * x[2] + 2 * x[0] * x[1] + 2 * x[0] * x[2];
               },
               [](const Vector& x, Vector& c) { c[0] = 3 - x[0] - x[1] - 2 * x[2]; },
               [](const Vector& x, Vector& g) {
                 g[0] = -8 + 4 * x[0] + 2 * x[1] + 2 * x[2];
                 g[1] = -6 + 4 * x[1] + 2 * x[0];
                 g[2] = -4 + 2 * x[2] + 2 * x[0];
               },
               [](const Vector&, Vector& a) { a = {-1, -1, -2}; },
               {0, 0, 0}, {big, big, big}};
  // The sum of squares is the equality (meq = 1), hence c[0]; the product is the inequality. The
  // start (1, 5, 5, 1) violates the equality by 12 and meets the product limit exactly.
  Problem hs71{4, 2, 1,
               [](const Vector& x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; },
               [](const Vector& x, Vector& c) {
                 c[0] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] - 40;
                 c[1] = x[0] * x[1] * x[2] * x[3] - 25;
               },
               [](const Vector& x, Vector& g) {
                 g[0] = x[3] * (2 * x[0] + x[1] + x[2]);
                 g[1] = x[0] * x[3];
                 g[2] = x[0] * x[3] + 1;
                 g[3] = x[0] * (x[0] + x[1] + x[2]);
               },
               [](const Vector& x, Vector& a) {
                 a = {2 * x[0], 2 * x[1], 2 * x[2], 2 * x[3],
                      x[1] * x[2] * x[3], x[0] * x[2] * x[3], x[0] * x[1] * x[3], x[0] * x[1] * x[2]};
               },
               {1, 1, 1, 1}, {5, 5, 5, 5}};
  return {hs21, hs35, hs71};
}

TEST(SqpIteration, HockSchittkowskiAgainstScipy) {
  TemporaryDirectory dir;
  // The script states the same problems in the same order as hockSchittkowski(), also with
  // inequalities as values of at least zero. It prints one line per problem, f first and then x,
  // with repr so that no digits are lost.
  ProgramResult py = runPython(dir,
      "import numpy as np\n"
      "from scipy.optimize import minimize\n"
      "cases = [\n"
      " (lambda x: 0.01*x[0]**2 + x[1]**2 - 100, [-1, -1],\n"
      "  [{'type': 'ineq', 'fun': lambda x: 10*x[0] - x[1] - 10}], [(2, 50), (-50, 50)]),\n"
      " (lambda x: 9 - 8*x[0] - 6*x[1] - 4*x[2] + 2*x[0]**2 + 2*x[1]**2 + x[2]**2\n"
      "            + 2*x[0]*x[1] + 2*x[0]*x[2], [0.5, 0.5, 0.5],\n"
      "  [{'type': 'ineq', 'fun': lambda x: 3 - x[0] - x[1] - 2*x[2]}], [(0, None)]*3),\n"
      " (lambda x: x[0]*x[3]*(x[0] + x[1] + x[2]) + x[2], [1, 5, 5, 1],\n"
      "  [{'type': 'eq', 'fun': lambda x: x @ x - 40},\n"
      "   {'type': 'ineq', 'fun': lambda x: np.prod(x) - 25}], [(1, 5)]*4)]\n"
      "for f, x0, cons, bounds in cases:\n"
      "    r = minimize(f, x0, method='SLSQP', constraints=cons, bounds=bounds,\n"
      "                 options={'ftol': 1e-12, 'maxiter': 200})\n"
      "    print(repr(r.fun), *map(repr, r.x))\n");
  ASSERT_EQ(py.exitCode, 0) << py.out;
  std::istringstream in(py.out);
  // These must match the script's start points and order. The first one, (-1, -1), lies below the
  // lower bound 2 of x[0].
  const std::vector<Vector> starts = {{-1, -1}, {0.5, 0.5, 0.5}, {1, 5, 5, 1}};
  std::vector<Problem> problems = hockSchittkowski();
  for (size_t k = 0; k < problems.size(); ++k) {
    double fExpected;
    ASSERT_TRUE(in >> fExpected);
    Vector xExpected(problems[k].n);
    for (double& v : xExpected) in >> v;
    resetSimulatorState();
    Outcome out = solve(problems[k], starts[k]);
    ASSERT_EQ(out.result, 0) << "problem " << k << LastErrorText;
    // f is evaluated afresh at the returned x, so the check does not rest on the value kept by the
    // driver.
    EXPECT_NEAR(problems[k].f(out.x), fExpected, 1e-6) << "problem " << k;
    for (int i = 0; i < problems[k].n; ++i)
      EXPECT_NEAR(out.x[i], xExpected[i], 1e-6) << "problem " << k << " x" << i;
  }
}

TEST(SqpIteration, StartOutsideTheBoundsIsClipped) {
  resetSimulatorState();
  Problem p = polygon();
  p.xl = {0, 0};
  p.xu = {1.2, 10};
  Vector x = {5, -3};
  // Sizes for m = 5 and n = 2: a has 5 rows and n + 1 = 3 columns, and jw below has 5 + 2 * 3 = 11
  // elements.
  Vector c(5), g(2), a(5 * 3), w(sqpWorkLength(5, 0, 2));
  std::vector<int> jw(5 + 6);
  p.c(x, c);
  p.g(x, g);
  Vector rows(10);
  p.jac(x, rows);
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 2; ++i) a[j + 5 * i] = rows[j * 2 + i];
  int iter = 50, status = 0;
  // A single direct call from (5, -3), outside both bounds, has to end in a request for new
  // function values rather than an error.
  RPSLS1(5, 0, 5, 2, x.data(), p.xl.data(), p.xu.data(), p.f(x), c.data(), g.data(), a.data(),
         1e-10, &iter, &status, w.data(), static_cast<int>(w.size()), jw.data());
  EXPECT_EQ(status, 1);
  Outcome out = solve(p, {5, -3});
  ASSERT_EQ(out.result, 0);
  // The upper bound holds x[0] at 1.2, and the first constraint then limits x[1] to (1.2 + 2) / 2
  // = 1.6, short of the unconstrained 2.5.
  EXPECT_NEAR(out.x[0], 1.2, 1e-8);
  EXPECT_NEAR(out.x[1], 1.6, 1e-6);
}

TEST(SqpIteration, WorkOneElementShort) {
  resetSimulatorState();
  const int required = sqpWorkLength(5, 0, 2);
  // w really has the required length and only the length passed below is one short, so the test
  // itself stays within the array.
  Vector x = {0, 0}, xl = {-1, -1}, xu = {1, 1}, c(5), g(2), a(15), w(required);
  std::vector<int> jw(11);
  int iter = 10, status = 0;
  EXPECT_EQ(RPSLS1(5, 0, 5, 2, x.data(), xl.data(), xu.data(), 0, c.data(), g.data(), a.data(),
                   1e-8, &iter, &status, w.data(), required - 1, jw.data()),
            1);
  // On this error status carries the length needed instead of a request, while the error number 3
  // goes to the simulator state.
  EXPECT_EQ(status, required);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 3);
  EXPECT_NE(std::string(LastErrorText).find("RPERRT ERROR 3: Working space W is too small"),
            std::string::npos);
}

TEST(SqpIteration, InconsistentLinearisationRecoversThroughTheAugmentedSubproblem) {
  // min (x - 3)^2 with x^2 - 4 = 0 started at x = 0, where the linearised equality
  // 0 * s - 4 = 0 cannot hold: the augmented subproblem takes the first step, and the code
  // of the failed first attempt does not stay behind.
  resetSimulatorState();
  Problem p{1, 1, 1, [](const Vector& x) { return (x[0] - 3) * (x[0] - 3); },
            [](const Vector& x, Vector& c) { c[0] = x[0] * x[0] - 4; },
            [](const Vector& x, Vector& g) { g[0] = 2 * (x[0] - 3); },
            [](const Vector& x, Vector& a) { a[0] = 2 * x[0]; }, {-10}, {10}};
  Outcome out = solve(p, {0});
  ASSERT_EQ(out.result, 0) << LastErrorText;
  EXPECT_EQ(out.status, 0);
  // Both -2 and 2 satisfy the equality; 2 has the lower objective, 1 against 25.
  EXPECT_NEAR(out.x[0], 2, 1e-8);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 0);
}

TEST(SqpIteration, IterationLimit) {
  resetSimulatorState();
  // The same problem and start converge under the default limit of 100, so the failure here comes
  // from allowing just 2 iterations.
  Outcome out = solve(hockSchittkowski()[2], {1, 5, 5, 1}, 2);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.status, 8);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 8);
}

}  // namespace
