// The GRK4T kernel called directly through its callbacks: the convergence order with
// fixed steps, the cost of a step, output points met by excursion steps and by
// extrapolation, the tolerance and error-weight returns, singular iteration matrices,
// crowded output points, the counts of the first step, step events and the checks of the
// call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "models/common/test_problems.h"
#include "integration/kernels/grk4t.h"
#include "integration/kernels/kernel_state.h"
#include "support/kernel_arguments.h"

namespace {

int rhsCalls = 0;
int jacobianCalls = 0;
std::vector<double> callTimes;  // times of the right-hand-side calls
bool wantStepEvent = false;
bool failRhs = false;

void record(int* cs, double t) {
  if (cs[callStepQuery] == 1) {
    if (!wantStepEvent) cs[callStepQuery] = 0;
    return;
  }
  ++rhsCalls;
  callTimes.push_back(t);
}

// y' = -y: exp(-t)
int decay(int* cs, double* t, double* y, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = -y[0];
  return failRhs ? 1 : 0;
}
int decayJacobian(int*, double*, double*, double* pd, int*, double*, int*) {
  ++jacobianCalls;
  pd[0] = -1.0;
  return 0;
}

// y' = -(y - cos t) - sin t: cos t (depends on t, so the time-derivative term matters)
int forced(int* cs, double* t, double* y, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = -(y[0] - std::cos(*t)) - std::sin(*t);
  return 0;
}

// x'' = -4 x: cos 2t
int oscillator(int* cs, double* t, double* y, double* yd, double*, int*) {
  record(cs, *t);
  oscillatorDerivatives(*t, y, yd, 2.0);
  return 0;
}
int oscillatorJacobian(int*, double*, double*, double* pd, int* ld, double*, int*) {
  ++jacobianCalls;
  pd[0] = 0.0;
  pd[1] = -4.0;
  pd[*ld] = 1.0;
  pd[*ld + 1] = 0.0;
  return 0;
}

int robertson(int* cs, double* t, double* y, double* yd, double*, int*) {
  record(cs, *t);
  robertsonDerivatives(*t, y, yd, robertsonRates);
  return 0;
}
int robertsonJac(int*, double* t, double* y, double* pd, int* ld, double*, int*) {
  ++jacobianCalls;
  robertsonJacobian(*t, y, pd, *ld, robertsonRates);
  return 0;
}

// a right-hand side that is not a number
int poisoned(int* cs, double* t, double*, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = NAN;
  return 0;
}

int still(int* cs, double* t, double*, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = 0.0;
  return 0;
}

// A Jacobian so large that I/(gamma h) - J rounds to a singular matrix for every h the
// kernel tries.
int flat(int* cs, double* t, double*, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = yd[1] = 0.0;
  return 0;
}
int hugeJacobian(int*, double*, double*, double* pd, int* ld, double*, int*) {
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) pd[i + j * *ld] = 1e300;
  return 0;
}

// y' = lambda y with lambda = 1/(gamma h0): the iteration matrix of a step h0 is exactly 0.
constexpr double resonantStep = 0.5;
double resonantRate() { return 1.0 / (0.231 * resonantStep); }
int resonant(int* cs, double* t, double* y, double* yd, double*, int*) {
  record(cs, *t);
  yd[0] = resonantRate() * y[0];
  return 0;
}
int resonantJacobian(int*, double*, double*, double* pd, int*, double*, int*) {
  pd[0] = resonantRate();
  return 0;
}

// The fixed head of a numbered kernel text (up to its first placeholder or line end).
std::string textHead(int code) {
  const std::string t = IntegratorErrorTexts[code];
  return t.substr(0, std::min(t.find('%'), t.find('\n')));
}

struct Grk4tRun : KernelArguments {
  KernelState saved{};
  OdeRhsCallback f;
  OdeJacobianCallback jac;

  Grk4tRun(OdeRhsCallback rhs, std::vector<double> y0, double tol = 1e-8,
           OdeJacobianCallback jacobian = nullptr)
      : KernelArguments(std::move(y0), tol), f(rhs), jac(jacobian) {
    sizeWork(grk4tRealWork(neq), grk4tIntWork(neq));
    if (jacobian != nullptr) info[infoJacobian] = 1;
    rhsCalls = jacobianCalls = 0;
    callTimes.clear();
    wantStepEvent = failRhs = false;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(saved);
    c.f = f;
    c.jac = jac;
    return RPDOR1(c);
  }

  // Interval mode to TOUT, continuing after warnings as the driver does.
  void integrateTo(double to) {
    for (int k = 0; k < 1000 && t != to; ++k) {
      ASSERT_EQ(call(to), 0);
      ASSERT_GT(idid, ididErrorTestFailures) << "IDID " << idid;
      if (idid < 0) info[infoStart] = 1;
    }
    ASSERT_EQ(t, to);
  }

  // Fixed steps of size h: HMAX and H0 are h, the tolerances too loose to cut it.
  void fixSteps(double h) {
    info[infoMaxStep] = info[infoInitialStep] = 1;
    rdata.hmax = rdata.h0 = h;
    std::fill(rtol.begin(), rtol.end(), 1.0);
    std::fill(atol.begin(), atol.end(), 1.0);
  }
};

TEST(Grk4tKernel, FixedStepsConvergeWithOrderFour) {
  struct Case {
    const char* name;
    OdeRhsCallback f;
    OdeJacobianCallback jac;
    std::vector<double> y0;
    double (*exact)(double);
  } cases[] = {
      {"forced, by differences", forced, nullptr, {1.0}, [](double t) { return std::cos(t); }},
      {"oscillator", oscillator, oscillatorJacobian, {1.0, 0.0},
       [](double t) { return std::cos(2.0 * t); }},
  };
  for (const Case& k : cases) {
    double err[2];
    for (int i = 0; i < 2; ++i) {
      const double h = i == 0 ? 0.1 : 0.05;
      Grk4tRun r(k.f, k.y0, 1.0, k.jac);
      r.fixSteps(h);
      r.integrateTo(2.0);
      EXPECT_EQ(r.idata.errorTestFailures, 0) << k.name;
      EXPECT_NEAR(r.idata.steps, 2.0 / h, 1.0) << k.name;
      err[i] = std::fabs(r.y[0] - k.exact(2.0));
    }
    const double order = std::log2(err[0] / err[1]);
    EXPECT_GT(order, 3.6) << k.name << " " << err[0] << " " << err[1];
    EXPECT_LT(order, 4.5) << k.name << " " << err[0] << " " << err[1];
  }
}

TEST(Grk4tKernel, StiffRobertsonIsSolvedInFewSteps) {
  // scipy Radau, rtol 1e-12, atol 1e-20: y(40)
  const double at40[3] = {0.7158270687194083, 9.185534764557791e-06, 0.28416374574583075};
  for (OdeJacobianCallback jac : {robertsonJac, static_cast<OdeJacobianCallback>(nullptr)}) {
    Grk4tRun r(robertson, {1.0, 0.0, 0.0}, 1e-7, jac);
    r.info[infoVectorTolerance] = 1;
    r.atol = {1e-8, 1e-12, 1e-8};
    r.integrateTo(40.0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.y[i], at40[i], 1e-5 * at40[i]) << i;
    EXPECT_LT(r.idata.steps, 3000);
    EXPECT_EQ(r.idata.fEvaluations, rhsCalls);
    if (jac != nullptr) {
      EXPECT_EQ(r.idata.jacobianEvaluations, jacobianCalls);
    }
    // one Jacobian per accepted point, one factorisation per attempt
    EXPECT_LE(r.idata.jacobianEvaluations, r.idata.steps + 1);
    EXPECT_GE(r.idata.luFactorisations, r.idata.steps + r.idata.errorTestFailures);
  }
}

TEST(Grk4tKernel, TimeDerivativeCostsOneCallPerStep) {
  // per step without rejection: F0, the time-derivative quotient and two stage arguments
  // (stages 3 and 4 share one); plus one call per column for a difference Jacobian (here
  // the autonomous oscillator, df/dt = 0)
  for (bool byCallback : {true, false}) {
    Grk4tRun r(oscillator, {1.0, 0.0}, 1e-6,
               byCallback ? oscillatorJacobian : static_cast<OdeJacobianCallback>(nullptr));
    r.info[infoEveryStep] = 1;
    const int perStep = byCallback ? 4 : 6;
    int checked = 0;
    for (int k = 0; k < 20; ++k) {
      const int calls = rhsCalls, lu = r.idata.luFactorisations;
      const int jacs = r.idata.jacobianEvaluations;
      ASSERT_EQ(r.call(10.0), 0);
      ASSERT_EQ(r.idid, ididIntermediate);
      if (r.idata.luFactorisations - lu != 1) continue;  // a rejected attempt
      EXPECT_EQ(rhsCalls - calls, perStep) << k;
      EXPECT_EQ(r.idata.jacobianEvaluations - jacs, 1) << k;
      ++checked;
    }
    EXPECT_GT(checked, 15);
    EXPECT_EQ(r.idata.fEvaluations, rhsCalls);
  }
}

TEST(Grk4tKernel, ShortStepToToutIsAnExcursion) {
  Grk4tRun r(decay, {1.0}, 1e-8, decayJacobian);
  r.integrateTo(1.0);
  EXPECT_EQ(r.idid, ididTstopReached);
  const double planned = r.rdata.nextStep;
  ASSERT_GT(planned, 0.01);
  // an output point at 15 % of the planned step
  const double tout = 1.0 + 0.15 * planned;
  ASSERT_EQ(r.call(tout), 0);
  EXPECT_EQ(r.idid, ididToutReached);
  EXPECT_EQ(r.t, tout);
  EXPECT_DOUBLE_EQ(r.rdata.lastStep, tout - 1.0);
  EXPECT_NEAR(r.y[0], std::exp(-tout), 1e-8);
  EXPECT_EQ(r.info[infoStart], 1);
  const double kept = r.rdata.nextStep;
  EXPECT_GE(kept, 0.4 * planned);
  EXPECT_LE(kept, planned);
  // the next call goes on from t = 1 with the kept step: its first call is stage 2 of a
  // step from 1 (F0, J and the time derivative of t = 1 are reused)
  callTimes.clear();
  const int calls = rhsCalls;
  ASSERT_EQ(r.call(1.0 + 3.0 * planned), 0);
  ASSERT_FALSE(callTimes.empty());
  EXPECT_DOUBLE_EQ(callTimes[0], 1.0 + 0.462 * kept);
  EXPECT_GT(rhsCalls - calls, 0);
  EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-8);
}

TEST(Grk4tKernel, ToutWithinRoundoffIsExtrapolated) {
  Grk4tRun r(decay, {1.0}, 1e-8, decayJacobian);
  r.integrateTo(1.0);
  const double y1 = r.y[0];
  const double tout = 1.0 + 1e-13;
  const int calls = rhsCalls, lu = r.idata.luFactorisations;
  ASSERT_EQ(r.call(tout), 0);
  EXPECT_EQ(r.idid, ididToutReached);
  EXPECT_EQ(r.t, tout);
  EXPECT_EQ(rhsCalls - calls, 1);  // F0 at t = 1 only
  EXPECT_EQ(r.idata.luFactorisations, lu);
  EXPECT_EQ(r.y[0], y1 + (tout - 1.0) * -y1);
  EXPECT_EQ(r.rdata.lastStep, 0.0);
  // the next call continues from the point before: the first call is a stage of a step
  // from t = 1
  callTimes.clear();
  ASSERT_EQ(r.call(2.0), 0);
  ASSERT_FALSE(callTimes.empty());
  EXPECT_GT(callTimes[0], 1.0);
  EXPECT_NEAR(r.y[0], std::exp(-2.0), 1e-8);
  // a first call with T = TOUT: IDID 3 with the start values
  Grk4tRun s(decay, {2.0}, 1e-8, decayJacobian);
  ASSERT_EQ(s.call(0.0), 0);
  EXPECT_EQ(s.idid, ididToutReached);
  EXPECT_EQ(s.y[0], 2.0);
  s.integrateTo(1.0);
  EXPECT_NEAR(s.y[0], 2.0 * std::exp(-1.0), 2e-8);
}

TEST(Grk4tKernel, TooSmallWeightsRaiseTheTolerances) {
  const double tolmin = 3.1622776601683794e-11;
  struct Case {
    double y0, rtol, atol;
    bool raised;
  } cases[] = {
      {1e-12, 0.0, 1e-20, true},
      {1.0, 0.0, tolmin * 0.999, true},
      // tolmin / w times the tolerances rounds to a weight just below tolmin here: the
      // factor must be nudged, or the next call gives -2 again
      {0.7, 1e-20, 0.0, true},
      {3.0, 7e-13, 0.0, true},
      {1.0, tolmin, 0.0, false},  // the weight equals the smallest: no raise
      {1.0, 0.0, tolmin, false},
  };
  for (const Case& k : cases) {
    Grk4tRun r(still, {k.y0}, 0.0);
    r.rtol[0] = k.rtol;
    r.atol[0] = k.atol;
    ASSERT_EQ(r.call(1.0), 0);
    if (!k.raised) {
      EXPECT_EQ(r.t, 1.0) << k.rtol << " " << k.atol;
      EXPECT_GT(r.idid, 0);
      continue;
    }
    const double factor = tolmin / (k.rtol * k.y0 + k.atol);
    EXPECT_EQ(r.idid, ididToleranceTooSmall);
    EXPECT_EQ(r.t, 0.0);
    EXPECT_EQ(r.info[infoStart], -1);
    EXPECT_DOUBLE_EQ(r.rdata.toleranceScale, factor);
    EXPECT_DOUBLE_EQ(r.atol[0], k.atol * factor);
    EXPECT_DOUBLE_EQ(r.rtol[0], k.rtol * factor);
    // the driver goes on: the raised tolerances are accepted
    r.info[infoStart] = 1;
    ASSERT_EQ(r.call(1.0), 0);
    EXPECT_GT(r.idid, 0);
    EXPECT_EQ(r.t, 1.0);
    EXPECT_EQ(r.y[0], k.y0);
  }
}

TEST(Grk4tKernel, ZeroWeightGivesMinusThree) {
  Grk4tRun r(still, {0.0}, 1e-8);
  r.rtol[0] = 1e-8;
  r.atol[0] = 0.0;
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_EQ(r.idid, ididErrorWeightZero);
  EXPECT_EQ(r.idata.largestErrorComponent, 1);
  EXPECT_EQ(r.t, 0.0);
  EXPECT_EQ(r.info[infoStart], -1);
}

TEST(Grk4tKernel, SingularIterationMatrixRetriesWithShorterSteps) {
  // iteration matrix exactly 0 for the first step only: one retry at 0.75 h
  Grk4tRun r(resonant, {1.0}, 1.0, resonantJacobian);
  r.info[infoInitialStep] = 1;
  r.rdata.h0 = resonantStep;
  r.info[infoEveryStep] = 1;
  ASSERT_EQ(r.call(10.0), 0);
  ASSERT_GE(callTimes.size(), 3u);
  // F0 at 0, the time-derivative quotient, then stage 2 of the step 0.75 h0
  EXPECT_EQ(callTimes[0], 0.0);
  EXPECT_DOUBLE_EQ(callTimes[2], 0.462 * 0.75 * resonantStep);
  EXPECT_GE(r.idata.luFactorisations, 2);

  // singular for every step: retries at 0.75 h until T + 0.1 H = T, then -6
  Grk4tRun s(flat, {1.0, 1.0}, 1e-6, hugeJacobian);
  s.t = 1.0;
  s.info[infoInitialStep] = 1;
  s.rdata.h0 = 1.0;
  ASSERT_EQ(s.call(5.0), 0);
  EXPECT_EQ(s.idid, ididErrorTestFailures);
  EXPECT_EQ(s.t, 1.0);
  EXPECT_EQ(s.info[infoStart], -1);
  int expected = 0;
  double h = 1.0;
  while (1.0 + 0.1 * h != 1.0) {
    ++expected;
    h *= 0.75;
  }
  EXPECT_EQ(s.idata.luFactorisations, expected);
  EXPECT_EQ(s.rdata.nextStep, h);  // the step that failed, for the message
  EXPECT_EQ(s.idata.steps, 0);
}

TEST(Grk4tKernel, RejectionsBeforeTheFirstStepAreNotCounted) {
  // a first step of 10 on y' = -y at 1e-8 is rejected several times
  Grk4tRun r(decay, {1.0}, 1e-8, decayJacobian);
  r.info[infoInitialStep] = 1;
  r.rdata.h0 = 10.0;
  r.info[infoEveryStep] = 1;
  ASSERT_EQ(r.call(100.0), 0);
  EXPECT_EQ(r.idid, ididIntermediate);
  EXPECT_GT(r.idata.luFactorisations, 3);
  EXPECT_EQ(r.idata.steps, 1);
  EXPECT_EQ(r.idata.errorTestFailures, 0);
  EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-8);
  // later rejections count: a step of 10 after the first
  r.rdata.h0 = 0.0;
  r.dum[1] = 10.0;  // the next step size the kernel keeps in DUM(2)
  ASSERT_EQ(r.call(100.0), 0);
  EXPECT_GT(r.idata.errorTestFailures, 0);
  EXPECT_EQ(r.idata.steps, 2);
}

TEST(Grk4tKernel, CrowdedOutputPointsGiveMinusFive) {
  // y' = 0 gives an error estimate of 0: the planned step stays 1 while every output point
  // cuts it to 0.5; after 11 such steps (all of them cut) IDID -5 after every step
  Grk4tRun r(still, {1.0}, 1e-8);
  r.info[infoInitialStep] = 1;
  r.rdata.h0 = 1.0;
  for (int k = 1; k <= 14; ++k) {
    ASSERT_EQ(r.call(0.5 * k), 0);
    EXPECT_EQ(r.t, 0.5 * k);
    EXPECT_EQ(r.idid, k <= 10 ? ididTstopReached : ididOutputIntervalTooSmall) << k;
    EXPECT_EQ(r.rdata.nextStep, 1.0);
    r.info[infoStart] = 1;
  }
  // a restart clears the count
  r.info[infoStart] = 0;
  ASSERT_EQ(r.call(7.5), 0);
  EXPECT_EQ(r.idid, ididTstopReached);
}

TEST(Grk4tKernel, LimitsOfTheStep) {
  // HMAX and TSTOP are respected; backwards in time
  Grk4tRun r(decay, {1.0}, 1e-6, decayJacobian);
  r.info[infoMaxStep] = 1;
  r.rdata.hmax = 0.05;
  r.info[infoUseTstop] = 1;
  r.rdata.tstop = 1.0;
  r.integrateTo(1.0);
  EXPECT_GE(r.idata.steps, 20);
  for (double t : callTimes) EXPECT_LE(t, 1.0 + 1e-7);
  EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-7);

  Grk4tRun b(decay, {1.0}, 1e-8, decayJacobian);
  b.integrateTo(-2.0);
  EXPECT_NEAR(b.y[0], std::exp(2.0), 1e-7 * std::exp(2.0));
  EXPECT_LT(b.rdata.lastStep, 0.0);

  // a first step that is not a number ends the call with -6 (no endless rejections)
  Grk4tRun notANumber(decay, {1.0}, 1e-8, decayJacobian);
  notANumber.info[infoInitialStep] = 1;
  notANumber.rdata.h0 = NAN;
  ASSERT_EQ(notANumber.call(1.0), 0);
  EXPECT_EQ(notANumber.idid, ididErrorTestFailures);
  EXPECT_EQ(notANumber.t, 0.0);
  // an error estimate that is not a number rejects with the largest cut until -6
  Grk4tRun poison(poisoned, {1.0}, 1e-8, decayJacobian);
  poison.t = 1.0;
  ASSERT_EQ(poison.call(2.0), 0);
  EXPECT_EQ(poison.idid, ididErrorTestFailures);
  EXPECT_EQ(poison.t, 1.0);
  EXPECT_LT(poison.idata.luFactorisations, 100);
}

TEST(Grk4tKernel, StepEventsAndFailedCallbacks) {
  Grk4tRun r(decay, {1.0}, 1e-8, decayJacobian);
  r.info[infoStepEvents] = 1;
  wantStepEvent = true;
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_EQ(r.idid, ididStepEvent);
  EXPECT_GT(r.t, 0.0);
  EXPECT_NEAR(r.y[0], std::exp(-r.t), 1e-9);
  EXPECT_EQ(r.info[infoStart], 1);
  wantStepEvent = false;
  r.integrateTo(1.0);
  EXPECT_NEAR(r.y[0], std::exp(-1.0), 1e-8);

  // a failed right-hand side: result 1, INFO(1) left as it was
  failRhs = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(r.call(2.0), 1);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.info[infoStart], 1);
}

TEST(Grk4tKernel, ChecksOfTheCall) {
  struct Case {
    const char* what;
    int code;
    void (*spoil)(Grk4tRun&);
  } cases[] = {
      {"INFO(1) = -1", 21, [](Grk4tRun& r) { r.info[infoStart] = -1; }},
      {"INFO(3) = 2", 1, [](Grk4tRun& r) { r.info[infoEveryStep] = 2; }},
      {"INFO(18) = -1", 1, [](Grk4tRun& r) { r.info[infoStepEvents] = -1; }},
      {"NEQ = 0", 2, [](Grk4tRun& r) { r.neq = 0; }},
      {"LDUM short", 4, [](Grk4tRun& r) { r.ldum -= 1; }},
      {"LIDUM short", 5, [](Grk4tRun& r) { r.lidum -= 1; }},
      {"RTOL < 0", 6, [](Grk4tRun& r) { r.rtol[0] = -1.0; }},
      {"ATOL NaN", 7, [](Grk4tRun& r) { r.atol[0] = NAN; }},
      {"both 0", 13, [](Grk4tRun& r) { r.rtol[0] = r.atol[0] = 0.0; }},
      {"second vector component", 13,
       [](Grk4tRun& r) {
         r.info[infoVectorTolerance] = 1;
         r.rtol[1] = r.atol[1] = 0.0;
       }},
      {"not initialised", 28, [](Grk4tRun& r) { r.info[infoStart] = 1; }},
      {"TSTOP before TOUT", 9,
       [](Grk4tRun& r) {
         r.info[infoUseTstop] = 1;
         r.rdata.tstop = 0.5;
       }},
      {"HMAX 0", 10, [](Grk4tRun& r) { r.info[infoMaxStep] = 1; }},
      {"H0 0", 12, [](Grk4tRun& r) { r.info[infoInitialStep] = 1; }},
  };
  for (const Case& k : cases) {
    Grk4tRun r(oscillator, {1.0, 0.0});
    k.spoil(r);
    const int start = r.info[infoStart];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.call(1.0), 1) << k.what;
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(textHead(k.code)), std::string::npos) << k.what << "\n" << printed;
    EXPECT_EQ(r.info[infoStart], start) << k.what;
    EXPECT_EQ(rhsCalls, 0) << k.what;
  }
  // continuation calls: TSTOP behind T (before the direction is checked), TOUT behind T
  for (int code : {15, 27}) {
    Grk4tRun r(oscillator, {1.0, 0.0});
    r.integrateTo(1.0);
    r.info[infoUseTstop] = code == 15 ? 1 : 0;
    r.rdata.tstop = 0.5;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.call(0.8), 1);
    const std::string printed =
        testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(textHead(code)), std::string::npos) << printed;
    EXPECT_EQ(r.info[infoStart], 1);
  }
}

}  // namespace
