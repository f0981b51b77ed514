// The DOPRI5 and DOPRI8 kernels called directly through their callbacks: the tableaus
// against the order conditions, solutions against analytic ones (also of right-hand sides
// that depend on time), the times of the stages, and the edge cases of
// the driver (tolerance raised, T = TOUT, crowded output points, zero error weight, the
// growth of the first step, step events, tolerances of 1 and more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/kernels/dopri.h"
#include "integration/kernels/kernel_state.h"
#include "support/kernel_arguments.h"

namespace {

int rhsCalls = 0;
int failRhsAfter = -1;  // fail every call after this many (-1: never)
bool wantStepEvent = false;

// y' = -y, y(0) = 1: exp(-t)
int decay(int* cs, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  if (failRhsAfter >= 0 && rhsCalls > failRhsAfter) return 1;
  if (cs[callStepQuery] == 1 && !wantStepEvent) cs[callStepQuery] = 0;
  yd[0] = -y[0];
  return 0;
}

// x'' = -x: cos t, -sin t
int oscillator(int*, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = y[1];
  yd[1] = -y[0];
  return 0;
}

// y' = 1: integrated exactly by both pairs
int ramp(int*, double*, double*, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = 1.0;
  return 0;
}

// Right-hand sides that depend on time: y' = 5 t^4 (y = t^5), y' = cos t (y = sin t),
// y' = y cos t (y = exp(sin t)) and y' = -5 (y - sin t) + cos t (y = sin t, drawn to it).
int quintic(int*, double* t, double*, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = 5.0 * std::pow(*t, 4);
  return 0;
}
int cosine(int*, double* t, double*, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = std::cos(*t);
  return 0;
}
int growing(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = y[0] * std::cos(*t);
  return 0;
}
int drawn(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = -5.0 * (y[0] - std::sin(*t)) + std::cos(*t);
  return 0;
}

// y' = cos t, recording the time of every call
std::vector<double> callTimes;
int timedCosine(int* cs, double* t, double* y, double* yd, double* rpar, int* ipar) {
  callTimes.push_back(*t);
  return cosine(cs, t, y, yd, rpar, ipar);
}

// y' = 0 from y = 0
int still(int*, double*, double*, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = 0.0;
  return 0;
}

struct DopriRun : KernelArguments {
  int method;  // 5 DOPRI5, 6 DOPRI8
  KernelState saved{};
  OdeRhsCallback f;

  DopriRun(int m, OdeRhsCallback rhs, std::vector<double> y0)
      : KernelArguments(std::move(y0), 1e-8, true), method(m), f(rhs) {
    sizeWork(12 * neq + 3, 6);
    saved.dopri5FirstCall = saved.dopri8FirstCall = 1;
    rhsCalls = 0;
    failRhsAfter = -1;
    wantStepEvent = false;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(saved);
    c.f = f;
    return method == 5 ? RPDOL1(c) : RPDOM1(c);
  }

  // Interval mode to the end, restarting after warnings as the driver does.
  void integrateTo(double to) {
    for (int k = 0; k < 100 && t != to; ++k) {
      ASSERT_EQ(call(to), 0);
      if (idid < 0) info[infoStart] = 1;
    }
    ASSERT_EQ(t, to);
  }
};

const char* nameOf(int method) { return method == 5 ? "DOPRI5" : "DOPRI8"; }

// ---------------------------------------------------------------------------
// The tableaus satisfy the order conditions of the bushy trees and of the trees
// b . c^q . A c^m and b . A A c^m up to the pair's order (the propagated solution) and
// one less (the embedded one): a wrong digit in any a, b or c breaks one of them.

double treeSum(const DopriTableau& t, const double* w, int q, int m, bool nested) {
  std::vector<double> acm(t.stages, 0.0), aacm(t.stages, 0.0);
  for (int i = 0; i < t.stages; ++i)
    for (int j = 0; j < i; ++j) acm[i] += t.a[i * t.stages + j] * std::pow(t.c[j], m);
  for (int i = 0; i < t.stages; ++i)
    for (int j = 0; j < i; ++j) aacm[i] += t.a[i * t.stages + j] * acm[j];
  double s = 0.0;
  for (int i = 0; i < t.stages; ++i)
    s += w[i] * std::pow(t.c[i], q) * (nested ? aacm[i] : acm[i]);
  return s;
}

TEST(DopriTableau, SatisfiesOrderConditions) {
  struct Case {
    DopriTableau tableau;
    int order, embeddedOrder;
  } cases[] = {{dopri5Tableau(), 5, 4}, {dopri8Tableau(), 8, 7}};
  for (const Case& k : cases) {
    const DopriTableau& t = k.tableau;
    for (int i = 0; i < t.stages; ++i) {
      double row = 0.0;
      for (int j = 0; j < i; ++j) row += t.a[i * t.stages + j];
      EXPECT_NEAR(row, t.c[i], 1e-15) << "row " << i;
    }
    for (const auto& [w, p] : {std::pair{t.b, k.order}, std::pair{t.bHat, k.embeddedOrder}}) {
      for (int q = 0; q < p; ++q) {
        double s = 0.0;
        for (int i = 0; i < t.stages; ++i) s += w[i] * std::pow(t.c[i], q);
        EXPECT_NEAR(s, 1.0 / (q + 1), 1e-15) << "order " << p << " c^" << q;
      }
      for (int q = 0; q + 2 < p; ++q)
        for (int m = 0; q + m + 2 < p + 1; ++m)
          EXPECT_NEAR(treeSum(t, w, q, m, false), 1.0 / ((m + 1) * (q + m + 2)), 1e-14)
              << "order " << p << " q " << q << " m " << m;
      for (int m = 0; m + 3 <= p; ++m)
        EXPECT_NEAR(treeSum(t, w, 0, m, true), 1.0 / ((m + 1) * (m + 2) * (m + 3)), 1e-14)
            << "order " << p << " nested m " << m;
    }
    // the embedded solution differs: an error estimate exists
    double diff = 0.0;
    for (int i = 0; i < t.stages; ++i) diff += std::fabs(t.b[i] - t.bHat[i]);
    EXPECT_GT(diff, 1e-3);
  }
}

// ---------------------------------------------------------------------------
// Accuracy against analytic solutions, in interval and one-step mode.

TEST(DopriKernel, OscillatorFollowsCosineAndTolerance) {
  for (int method : {5, 6}) {
    double errors[2];
    int k = 0;
    for (double tol : {1e-6, 1e-10}) {
      DopriRun r(method, oscillator, {1.0, 0.0});
      r.rtol[0] = r.atol[0] = tol;
      for (int i = 1; i <= 20; ++i) {
        r.integrateTo(0.5 * i);
        EXPECT_NEAR(r.y[0], std::cos(r.t), 1000 * tol) << nameOf(method);
      }
      EXPECT_EQ(r.idid, ididTstopReached);
      EXPECT_EQ(r.idata.fEvaluations, rhsCalls) << nameOf(method);
      errors[k++] = std::fabs(r.y[0] - std::cos(10.0));
    }
    EXPECT_LT(errors[1], errors[0] / 100) << nameOf(method);
  }
}

// Right-hand sides that depend on time follow their exact solutions at the tolerance
// (relative to 1 + |y|), from T = 0.5 to 10.5 with output points 2.5 apart. A stage of
// weight evaluated at a wrong time costs the pair its order, and the error estimate,
// built from the same stages, still passes the steps.
TEST(DopriKernel, TimeDependentRightHandSideFollowsTheExactSolution) {
  struct Problem {
    const char* name;
    OdeRhsCallback f;
    double (*exact)(double);
  } problems[] = {
      {"y' = 5 t^4", quintic, [](double t) { return std::pow(t, 5); }},
      {"y' = cos t", cosine, [](double t) { return std::sin(t); }},
      {"y' = y cos t", growing, [](double t) { return std::exp(std::sin(t)); }},
      {"y' = -5 (y - sin t) + cos t", drawn, [](double t) { return std::sin(t); }},
  };
  for (int method : {5, 6}) {
    for (const Problem& p : problems) {
      for (double tol : {1e-6, 1e-10}) {
        SCOPED_TRACE(std::string(nameOf(method)) + ", " + p.name);
        DopriRun r(method, p.f, {p.exact(0.5)});
        r.t = 0.5;
        r.rtol[0] = r.atol[0] = tol;
        double worst = 0.0;
        for (int i = 1; i <= 4; ++i) {
          r.integrateTo(0.5 + 2.5 * i);
          const double exact = p.exact(r.t);
          worst = std::max(worst, std::fabs(r.y[0] - exact) / (1.0 + std::fabs(exact)));
        }
        EXPECT_LT(worst, 10 * tol) << tol;
      }
    }
  }
}

// The stages of a step from T with step H are evaluated in turn at T + c_i H, i = 2 ..
// stages, with the nodes c_i of the published tableau (checked against the order
// conditions above); DOPRI8 then evaluates f at the new point. Stages of zero weight in
// the solution (DOPRI5's second, DOPRI8's second to fifth) change it too little for any
// accuracy check to see their time.
TEST(DopriKernel, StagesAreEvaluatedAtTheirNodes) {
  struct Case {
    int method;
    DopriTableau tableau;
  } cases[] = {{5, dopri5Tableau()}, {6, dopri8Tableau()}};
  for (const Case& k : cases) {
    SCOPED_TRACE(nameOf(k.method));
    DopriRun r(k.method, timedCosine, {std::sin(1.0)});
    r.t = 1.0;
    r.info[infoEveryStep] = 1;
    ASSERT_EQ(r.call(10.0), 0);
    // the second step, from a T other than 0; the accepted attempt evaluates last
    // (attempts the error test rejects come before it)
    callTimes.clear();
    const double t0 = r.t;
    ASSERT_EQ(r.call(10.0), 0);
    ASSERT_EQ(r.idid, ididIntermediate);
    const double h = r.t - t0;
    const int stages = k.tableau.stages;
    const int after = k.method == 6 ? 1 : 0;
    ASSERT_GE(callTimes.size(), static_cast<size_t>(stages - 1 + after));
    const double* accepted = callTimes.data() + callTimes.size() - after - (stages - 1);
    for (int i = 1; i < stages; ++i)
      EXPECT_NEAR(accepted[i - 1], t0 + k.tableau.c[i] * h, 1e-15 * t0) << "stage " << i + 1;
    if (k.method == 6) {
      EXPECT_EQ(callTimes.back(), r.t);
    }
  }
}

TEST(DopriKernel, OneStepModeReturnsEveryStepAndEndsOnTout) {
  for (int method : {5, 6}) {
    DopriRun r(method, decay, {1.0});
    r.info[infoEveryStep] = 1;
    int steps = 0;
    double last = 0.0;
    while (r.t < 2.0 && steps < 1000) {
      ASSERT_EQ(r.call(2.0), 0);
      ASSERT_GT(r.t, last);
      last = r.t;
      ++steps;
      if (r.t < 2.0) {
        EXPECT_EQ(r.idid, ididIntermediate);
      }
    }
    EXPECT_EQ(r.idid, ididTstopReached);
    EXPECT_EQ(r.t, 2.0);
    EXPECT_EQ(steps, r.idata.steps);
    EXPECT_GT(steps, 3);
    EXPECT_NEAR(r.y[0], std::exp(-2.0), 1e-7);
  }
}

// ---------------------------------------------------------------------------
// Edge cases of the driver.

TEST(DopriKernel, FirstCallAtToutEvaluatesOnce) {
  for (int method : {5, 6}) {
    DopriRun r(method, decay, {1.0});
    ASSERT_EQ(r.call(0.0), 0);
    EXPECT_EQ(r.idid, ididTstopReached);
    EXPECT_EQ(rhsCalls, 1);
    EXPECT_EQ(r.t, 0.0);
    // the next call integrates from there
    ASSERT_EQ(r.call(1.0), 0);
    EXPECT_EQ(r.idid, ididTstopReached);
    EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-7);
  }
}

TEST(DopriKernel, TooSmallRelativeToleranceIsRaisedThenIntegrates) {
  for (int method : {5, 6}) {
    for (int oneStep : {0, 1}) {
      DopriRun r(method, decay, {1.0});
      r.info[infoEveryStep] = oneStep;
      r.rtol[0] = 1e-15;
      ASSERT_EQ(r.call(1.0), 0);
      EXPECT_EQ(r.idid, ididToleranceTooSmall);
      EXPECT_EQ(r.rtol[0], 3e-14);
      EXPECT_EQ(r.info[infoStart], -1);
      EXPECT_EQ(r.t, 0.0);
      r.info[infoStart] = 1;
      ASSERT_EQ(r.call(1.0), 0);
      // the output mode of the call is kept
      EXPECT_EQ(r.idid, oneStep ? ididIntermediate : ididTstopReached);
      EXPECT_GT(r.t, 0.0);
    }
  }
}

TEST(DopriKernel, ZeroComponentWithZeroAbsoluteToleranceGivesMinus3) {
  for (int method : {5, 6}) {
    DopriRun r(method, still, {0.0});
    r.atol[0] = 0.0;
    ASSERT_EQ(r.call(1.0), 0);
    EXPECT_EQ(r.idid, ididErrorWeightZero);
    EXPECT_EQ(r.info[infoStart], -1);
    // going on without raising ATOL is refused
    r.info[infoStart] = 1;
    EXPECT_EQ(r.call(1.0), 1);
  }
}

TEST(DopriKernel, CrowdedOutputPointsWarnOnce) {
  for (int method : {5, 6}) {
    DopriRun r(method, decay, {1.0});
    int warnings = 0, firstWarning = -1;
    for (int i = 1; i <= 300; ++i) {
      ASSERT_EQ(r.call(1e-6 * i), 0);
      if (r.idid == ididOutputIntervalTooSmall) {
        ++warnings;
        if (firstWarning < 0) firstWarning = i;
        r.info[infoStart] = 1;
        ASSERT_EQ(r.call(1e-6 * i), 0);
      }
      ASSERT_EQ(r.idid, ididTstopReached);
      ASSERT_EQ(r.t, 1e-6 * i);
    }
    EXPECT_EQ(warnings, 1) << nameOf(method);
    // the start call's step is not yet chosen: the hundredth crowded call comes soon after
    EXPECT_GE(firstWarning, 100) << nameOf(method);
    EXPECT_LE(firstWarning, 110) << nameOf(method);
    EXPECT_NEAR(r.y[0], std::exp(-3e-4), 1e-12);
  }
}

TEST(DopriKernel, ExactFirstStepGrowsByThePairsFactor) {
  struct Case {
    int method;
    double growth;
  } cases[] = {{5, 1000.0}, {6, 10.0}};
  for (const Case& k : cases) {
    DopriRun r(k.method, ramp, {1.0});
    r.info[infoEveryStep] = 1;
    ASSERT_EQ(r.call(1e6), 0);
    EXPECT_EQ(r.idid, ididIntermediate);
    EXPECT_DOUBLE_EQ(r.rdata.nextStep, k.growth * r.rdata.lastStep) << nameOf(k.method);
  }
}

TEST(DopriKernel, StepEventAnswerIsReturnedInBothModes) {
  for (int method : {5, 6}) {
    for (int oneStep : {0, 1}) {
      DopriRun r(method, decay, {1.0});
      r.info[infoEveryStep] = oneStep;
      r.info[infoStepEvents] = 1;
      ASSERT_EQ(r.call(1.0), 0);
      // no event asked for
      EXPECT_EQ(r.idid, oneStep ? ididIntermediate : ididTstopReached);
      wantStepEvent = true;
      const double before = r.t;
      ASSERT_EQ(r.call(5.0), 0);
      EXPECT_EQ(r.idid, ididStepEvent) << nameOf(method) << " one-step " << oneStep;
      EXPECT_GT(r.t, before);
      EXPECT_LT(r.t, 5.0);
      EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-8);
      wantStepEvent = false;
      // the derivative kept for the next step is unchanged by the query
      r.integrateTo(5.0);
      EXPECT_NEAR(r.y[0], std::exp(-5.0), 1e-8);
    }
  }
}

TEST(DopriKernel, ToleranceOfOneOrMoreGivesFiniteSteps) {
  for (int method : {5, 6}) {
    for (double tol : {1.0, 2.0, 100.0}) {
      DopriRun r(method, oscillator, {1.0, 0.0});
      r.rtol[0] = r.atol[0] = tol;
      r.integrateTo(10.0);
      EXPECT_TRUE(std::isfinite(r.y[0]) && std::isfinite(r.y[1])) << tol;
      EXPECT_TRUE(std::isfinite(r.rdata.nextStep) && r.rdata.nextStep != 0.0) << tol;
    }
  }
}

TEST(DopriKernel, FailedEvaluationEndsTheCallWithResult1) {
  for (int method : {5, 6}) {
    // DOPRI8 evaluates f after accepting a step: the 14th call (1 + 12 + 1) fails there,
    // with T and Y already at the end of the accepted step.
    DopriRun r(method, decay, {1.0});
    failRhsAfter = method == 5 ? 3 : 13;
    EXPECT_EQ(r.call(1.0), 1);
    EXPECT_EQ(r.info[infoStart], -1);
    if (method == 6) {
      EXPECT_GT(r.t, 0.0);
      EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-9);
    } else {
      EXPECT_EQ(r.t, 0.0);
      EXPECT_EQ(r.y[0], 1.0);
    }
    // a later call is refused
    EXPECT_EQ(r.call(1.0), 1);
  }
}

TEST(DopriKernel, InvalidInfoAndToleranceAreFatal) {
  for (int method : {5, 6}) {
    DopriRun a(method, decay, {1.0});
    a.info[infoEveryStep] = 2;
    EXPECT_EQ(a.call(1.0), 1);
    DopriRun b(method, decay, {1.0});
    b.rtol[0] = -1.0;
    EXPECT_EQ(b.call(1.0), 1);
    DopriRun c(method, decay, {1.0});
    c.atol[0] = -1.0;
    EXPECT_EQ(c.call(1.0), 1);
  }
}

}  // namespace
