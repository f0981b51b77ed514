// The DEABM kernel called directly through its callbacks: solutions against analytic
// ones, interpolation to output points inside a step, the output modes, TSTOP, the
// tolerance and error-weight returns, the stiffness warning, step events and the
// detection of calls that make no progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "integration/kernels/deabm.h"
#include "integration/kernels/kernel_state.h"
#include "support/kernel_arguments.h"

namespace {

int rhsCalls = 0;
double largestTime = -1e300;
bool wantStepEvent = false;

// y' = -y: exp(-t)
int decay(int* cs, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  largestTime = std::max(largestTime, *t);
  if (cs[callStepQuery] == 1 && !wantStepEvent) cs[callStepQuery] = 0;
  yd[0] = -y[0];
  return 0;
}

// x'' = -4 x: cos 2t
int oscillator(int*, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = y[1];
  yd[1] = -4.0 * y[0];
  return 0;
}

// Robertson's stiff chemical kinetics
int robertson(int*, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = -0.04 * y[0] + 1e4 * y[1] * y[2];
  yd[2] = 3e7 * y[1] * y[1];
  yd[1] = -yd[0] - yd[2];
  return 0;
}

// y' = cos t + k sech^2(k (t - 3)), y = sin t + tanh(k (t - 3)) with k = 20: slow and
// smooth, then a fast rise at t = 3 that the long steps of high order run into.
constexpr double riseRate = 20.0;
double risingExact(double t) { return std::sin(t) + std::tanh(riseRate * (t - 3.0)); }
int rising(int*, double* t, double*, double* yd, double*, int*) {
  ++rhsCalls;
  const double c = std::cosh(riseRate * (*t - 3.0));
  yd[0] = std::cos(*t) + riseRate / (c * c);
  return 0;
}

int still(int*, double*, double*, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = 0.0;
  return 0;
}

// The fixed head of a numbered kernel text (up to its first placeholder or line end).
std::string textHead(int code) {
  const std::string t = IntegratorErrorTexts[code];
  return t.substr(0, std::min(t.find('%'), t.find('\n')));
}

struct DeabmRun : KernelArguments {
  KernelState saved{};
  OdeRhsCallback f;

  DeabmRun(OdeRhsCallback rhs, std::vector<double> y0, double tol = 1e-8)
      : KernelArguments(std::move(y0), tol), f(rhs) {
    sizeWork(deabmRealWork(neq), deabmIntWork);
    rhsCalls = 0;
    largestTime = -1e300;
    wantStepEvent = false;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(saved);
    c.f = f;
    return RPDOA1(c);
  }

  // Interval mode to the end, continuing after warnings as the driver does.
  void integrateTo(double to) {
    for (int k = 0; k < 1000 && t != to; ++k) {
      ASSERT_EQ(call(to), 0);
      if (idid < 0) info[infoStart] = 1;
    }
    ASSERT_EQ(t, to);
  }
};

TEST(DeabmKernel, OscillatorFollowsCosineAndTolerance) {
  double errors[2];
  int k = 0;
  for (double tol : {1e-6, 1e-10}) {
    DeabmRun r(oscillator, {1.0, 0.0}, tol);
    double worst = 0.0;
    for (int i = 1; i <= 100; ++i) {
      r.integrateTo(0.1 * i);
      worst = std::max(worst, std::fabs(r.y[0] - std::cos(2.0 * r.t)));
    }
    EXPECT_LT(worst, 1000 * tol);
    EXPECT_EQ(r.idata.fEvaluations, rhsCalls);
    EXPECT_GT(r.idata.lastOrder, 4);  // a smooth problem reaches high orders
    errors[k++] = worst;
  }
  EXPECT_LT(errors[1], errors[0] / 100);
}

// A step that fails restores the differences and the step history before it is retried
// with half the step: the retry at the same order then passes at once or after one more
// halving, and the solution keeps the tolerance. (A wrong history fails the retries too,
// down to order 1 and a tiny step.) In one-step mode an accepted step costs the kernel two
// evaluations (the predicted and the corrected point) and a failed attempt one: the
// evaluations of a call beyond two count its failed attempts.
TEST(DeabmKernel, StepsAfterRejectedStepsKeepTheTolerance) {
  for (double tol : {1e-5, 1e-9}) {
    SCOPED_TRACE(tol);
    DeabmRun r(rising, {risingExact(0.0)}, tol);
    r.info[infoEveryStep] = 1;
    int failuresAtOrder2 = 0, calls = 0, order = 0;
    double worst = 0.0;
    while (r.t != 6.0 && calls < 10000) {
      const int before = r.idata.fEvaluations;
      ASSERT_EQ(r.call(6.0), 0);
      ASSERT_GE(r.idid, 0);
      // the first call evaluates twice more, at the start and at the starting step's trial
      // point, and fails from its too large starting step at order 1
      if (calls++ > 0) {
        const int failed = r.idata.fEvaluations - before - 2;
        ASSERT_GE(failed, 0) << r.t;
        EXPECT_LE(failed, 2) << r.t;
        if (order >= 2) failuresAtOrder2 += failed;
      }
      order = r.idata.nextOrder;
      worst = std::max(worst, std::fabs(r.y[0] - risingExact(r.t)));
    }
    EXPECT_EQ(r.t, 6.0);
    EXPECT_GT(failuresAtOrder2, 0);
    EXPECT_LT(worst, 50 * tol);
  }
}

TEST(DeabmKernel, FirstCallAtToutEvaluatesOnce) {
  DeabmRun r(decay, {2.0});
  ASSERT_EQ(r.call(0.0), 0);
  EXPECT_EQ(r.idid, ididTstopReached);
  EXPECT_EQ(rhsCalls, 1);
  EXPECT_EQ(r.dum[20], -2.0);  // YPOUT = f(T, Y)
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_NEAR(r.y[0], 2.0 * std::exp(-1.0), 1e-7);
}

TEST(DeabmKernel, OutputPointsInsideAStepAreInterpolated) {
  DeabmRun r(decay, {1.0});
  r.integrateTo(1.0);
  // the step has grown well beyond 1e-3: the next points lie inside one step
  const int before = rhsCalls;
  int interpolated = 0;
  for (int i = 1; i <= 20; ++i) {
    ASSERT_EQ(r.call(1.0 + 1e-3 * i), 0);
    EXPECT_EQ(r.t, 1.0 + 1e-3 * i);
    EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-8);
    EXPECT_NEAR(r.dum[20], -std::exp(-r.t), 1e-7);  // YPOUT
    if (r.idid == ididToutReached) ++interpolated;
  }
  EXPECT_GE(interpolated, 15);
  EXPECT_LT(rhsCalls - before, 12);
}

TEST(DeabmKernel, OneStepModeReturnsEveryStep) {
  DeabmRun r(decay, {1.0});
  r.info[infoEveryStep] = 1;
  int calls = 0;
  double last = 0.0;
  while (r.t != 2.0 && calls < 1000) {
    ASSERT_EQ(r.call(2.0), 0);
    ++calls;
    if (r.idid == ididIntermediate) {
      EXPECT_GT(r.t, last);
      EXPECT_LT(r.t, 2.0);
    }
    last = r.t;
  }
  EXPECT_EQ(r.t, 2.0);
  // every step; the step that passes TOUT returns TOUT in place of its own end
  EXPECT_EQ(calls, r.idata.steps);
  EXPECT_NEAR(r.y[0], std::exp(-2.0), 1e-7);
}

TEST(DeabmKernel, TstopIsNeverPassed) {
  DeabmRun r(decay, {1.0});
  r.info[infoUseTstop] = 1;
  r.rdata.tstop = 1.0;
  for (int i = 1; i <= 4; ++i) r.integrateTo(0.25 * i);
  EXPECT_LE(largestTime, 1.0);
  EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-7);
  // TOUT beyond TSTOP: error 15
  EXPECT_EQ(r.call(1.5), 1);
}

TEST(DeabmKernel, ZeroTolerancesAreRaised) {
  DeabmRun r(decay, {1.0}, 0.0);
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_EQ(r.idid, ididToleranceTooSmall);
  EXPECT_EQ(r.rtol[0], 4e-14);
  EXPECT_EQ(r.info[infoStart], -1);
  r.info[infoStart] = 1;
  r.rtol[0] = r.atol[0] = 1e-8;
  r.integrateTo(1.0);
  EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-7);
}

TEST(DeabmKernel, NegativeToleranceIsFatal) {
  struct Case {
    double rtol, atol;
  } cases[] = {{-1.0, 1e-8}, {1e-8, -1.0}, {-1.0, -1.0}};
  const int expected[] = {6, 7, 6};  // both at once: the first found
  for (int i = 0; i < 3; ++i) {
    DeabmRun r(decay, {1.0});
    r.rtol[0] = cases[i].rtol;
    r.atol[0] = cases[i].atol;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.call(1.0), 1);
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.info[infoStart], -1);
    EXPECT_NE(printed.find(textHead(expected[i])), std::string::npos) << printed;
    EXPECT_EQ(printed.find(textHead(expected[i] == 6 ? 7 : 6)), std::string::npos) << printed;
  }
}

TEST(DeabmKernel, RobertsonIsJudgedStiff) {
  DeabmRun r(robertson, {1.0, 0.0, 0.0}, 1e-6);
  r.atol = {1e-8, 1e-12, 1e-8};
  r.info[infoVectorTolerance] = 1;
  int stiff = 0;
  for (int k = 0; k < 200 && r.t != 1.0; ++k) {
    ASSERT_EQ(r.call(1.0), 0);
    if (r.idid == ididStiff) ++stiff;
    if (r.idid < 0) r.info[infoStart] = 1;
  }
  EXPECT_GT(stiff, 0);
  EXPECT_EQ(r.t, 1.0);
  // scipy Radau, rtol 1e-12: y1(1) = 0.9664597…
  EXPECT_NEAR(r.y[0], 0.96645970, 1e-5);
}

TEST(DeabmKernel, StepEventAfterTheInterpolatedPoints) {
  DeabmRun r(decay, {1.0});
  r.info[infoStepEvents] = 1;
  r.integrateTo(1.0);
  // next points inside the current step: interpolated first, then the pending query
  wantStepEvent = true;
  std::vector<int> ididSeen;
  double eventTime = 0.0;
  for (int i = 1; i <= 1000 && ididSeen.size() < 50; ++i) {
    ASSERT_EQ(r.call(1.0 + 1e-3 * i), 0);
    ididSeen.push_back(r.idid);
    if (r.idid == ididStepEvent) {
      eventTime = r.t;
      break;
    }
  }
  ASSERT_FALSE(ididSeen.empty());
  EXPECT_EQ(ididSeen.back(), ididStepEvent);
  EXPECT_GE(ididSeen.size(), 2u);
  for (size_t i = 0; i + 1 < ididSeen.size(); ++i) EXPECT_EQ(ididSeen[i], ididToutReached);
  EXPECT_GT(eventTime, 1.0 + 1e-3 * (ididSeen.size() - 1));
  EXPECT_NEAR(r.y[0], std::exp(-eventTime), 1e-8);
  // one-step mode: every step asks
  DeabmRun s(decay, {1.0});
  s.info[infoStepEvents] = 1;
  s.info[infoEveryStep] = 1;
  wantStepEvent = true;
  ASSERT_EQ(s.call(1.0), 0);
  EXPECT_EQ(s.idid, ididStepEvent);
  EXPECT_GT(s.t, 0.0);
}

TEST(DeabmKernel, ZeroErrorWeightAndCallsWithoutProgress) {
  DeabmRun r(still, {0.0});
  r.atol[0] = 0.0;
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(r.call(1.0), 0) << k;
    EXPECT_EQ(r.idid, ididErrorWeightZero);
    EXPECT_EQ(r.t, 0.0);
    r.info[infoStart] = 1;
  }
  // the sixth call at the same T: an apparent infinite loop
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.call(1.0), 1);
  const std::string printed =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find(textHead(24)), std::string::npos) << printed;
}

}  // namespace
