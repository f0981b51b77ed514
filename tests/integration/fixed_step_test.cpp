// The fixed-step kernel on its own callbacks: y' = -y (and a few variants), checked
// against the exact one-step amplification factors of the explicit Runge-Kutta rules and
// against the analytic solution.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integration/kernel_model_services.h"
#include "integration/kernels/fixed_step.h"
#include "model/model_interface.h"
#include "common/simulator_state.h"

namespace {

int rhsCalls = 0;
int queryCalls = 0;
int failAtCall = -1;      // fail the right-hand side at this call number
int answerStepEvent = 0;  // keep the step query word set
double crossingLevel = 0.5;

int decay(int* cs, double*, double* y, double* yd, double*, int*) {
  if (cs[2] == 1) {
    ++queryCalls;
    cs[2] = answerStepEvent;
    yd[0] = -y[0];
    return 0;
  }
  if (rhsCalls++ == failAtCall) return 1;
  yd[0] = -y[0];
  return 0;
}

// y' = cos t: the steps are the composite quadrature rules of cos
int cosine(int* cs, double* t, double*, double* yd, double*, int*) {
  if (cs[2] == 1) return 0;
  ++rhsCalls;
  yd[0] = std::cos(*t);
  return 0;
}

int level(int*, double*, double* y, double* g, double*, int*) {
  g[0] = y[0] - crossingLevel;
  return 0;
}

struct FixedStepTest : ::testing::Test {
  int control[modelControlWords] = {};
  double duser[duserElements] = {0.0, 1.0, 1e37, 0.0};
  int info[kernelInfoWords] = {};
  KernelRealData rdata{};
  KernelIntData idata{};
  std::vector<double> dum = std::vector<double>(7);
  int ldum = 7;
  double rpar = 0.0;
  int ipar = 0;
  int neq = 1;
  double z[1] = {0.0};
  double zold[1] = {0.5};
  int ng = 0;
  int crossings = 0;
  int idid = 0;
  OdeRhsCallback rhs = decay;

  void SetUp() override {
    currentState().block.modelControl = control;
    currentState().block.duser = duser;
    rhsCalls = queryCalls = 0;
    failAtCall = -1;
    answerStepEvent = 0;
    crossingLevel = 0.5;
    info[6] = 1;   // INFO(7): fixed step in HMAX
    info[8] = 1;   // INFO(9): order in MAXORD
  }
  void TearDown() override {
    currentState().block.modelControl = nullptr;
    currentState().block.duser = nullptr;
  }
  int run(double* t, double* y, double tout) { return kernel(t, y, &tout); }
  // RPDOF1 with the driver's fixed-step hints, on the model arrays set up above.
  int kernel(double* t, double* y, double* tout) {
    KernelCall c{};
    c.f = rhs;
    c.g = level;
    c.fixedStepHints = fixedStepModelHints;
    c.NEQ = &neq;
    c.T = t;
    c.Y = y;
    c.TOUT = tout;
    c.INFO = info;
    c.rdata = &rdata;
    c.idata = &idata;
    c.IDID = &idid;
    c.DUM = dum.data();
    c.LDUM = &ldum;
    c.RPAR = &rpar;
    c.IPAR = &ipar;
    c.Z = z;
    c.ZOLD = zold;
    c.NG = &ng;
    c.crossingCount = &crossings;
    return RPDOF1(c);
  }
};

TEST_F(FixedStepTest, OneStepMatchesTheAmplificationFactorOfEachOrder) {
  const double h = 0.2;
  const double factor[5] = {0, 1 - h, 1 - h + h * h / 2, 1 - h + h * h / 2 - h * h * h / 6,
                            1 - h + h * h / 2 - h * h * h / 6 + h * h * h * h / 24};
  for (int p = 1; p <= 4; ++p) {
    info[0] = 0;
    idata.maxord = p;
    rdata.hmax = h;
    double t = 0.0, y = 1.0;
    ASSERT_EQ(run(&t, &y, h), 0);
    EXPECT_NEAR(y, factor[p], 1e-15) << "order " << p;
    EXPECT_EQ(idata.fEvaluations, p);
    EXPECT_EQ(idata.steps, 1);
    EXPECT_EQ(idid, 2);
    EXPECT_EQ(info[0], 1);
  }
}

TEST_F(FixedStepTest, Rkfix4ConvergesWithFourthOrder) {
  double err[2];
  for (int k = 0; k < 2; ++k) {
    info[0] = 0;
    idata.maxord = 4;
    rdata.hmax = k == 0 ? 0.1 : 0.05;
    double t = 0.0, y = 1.0;
    ASSERT_EQ(run(&t, &y, 1.0), 0);
    EXPECT_EQ(t, 1.0);
    err[k] = std::fabs(y - std::exp(-1.0));
  }
  EXPECT_LT(err[0], 1e-6);
  EXPECT_NEAR(err[0] / err[1], 16.0, 1.0);
}

// On y' = cos t each order evaluates its stages at their own times: the error of sin 2
// after steps of 0.05 is the leading term of its rule's composite error (Euler-Maclaurin):
// the left rectangle rule (EULER), the midpoint rule (RKFIX2) and Simpson's rule (RKFIX3
// and RKFIX4, which reduce to it when f depends on t alone).
TEST_F(FixedStepTest, TimeDependentRightHandSideHasEachRulesError) {
  rhs = cosine;
  const double h = 0.05, T = 2.0;
  const double leading[5] = {0, h / 2 * (std::cos(T) - 1.0), -h * h / 24 * std::sin(T),
                             -std::pow(h, 4) / 2880 * std::sin(T),
                             -std::pow(h, 4) / 2880 * std::sin(T)};
  for (int p = 1; p <= 4; ++p) {
    info[0] = 0;
    idata.maxord = p;
    rdata.hmax = h;
    double t = 0.0, y = 0.0;
    ASSERT_EQ(run(&t, &y, T), 0);
    EXPECT_EQ(t, T);
    EXPECT_NEAR(std::sin(T) - y, leading[p], 0.02 * std::fabs(leading[p])) << "order " << p;
  }
}

TEST_F(FixedStepTest, LastStepLandsExactlyOnTout) {
  idata.maxord = 1;
  rdata.hmax = 0.3;
  double t = 0.0, y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(idata.steps, 4);
  EXPECT_NEAR(rdata.lastStep, 0.1, 1e-12);
  // A remainder within 1e-9 relative stretches the previous step instead.
  info[0] = 0;
  rdata.hmax = 0.1;
  t = 0.0;
  y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_EQ(t, 1.0);
  EXPECT_EQ(idata.steps, 10);
  // Without a fixed step the whole request is one step.
  info[0] = 0;
  info[6] = 0;
  t = 0.0;
  y = 1.0;
  ASSERT_EQ(run(&t, &y, 0.5), 0);
  EXPECT_EQ(idata.steps, 1);
  EXPECT_DOUBLE_EQ(y, 0.5);
}

TEST_F(FixedStepTest, FirstCallChecks) {
  struct Case {
    int info7, maxord, ldum, result, steps;
  } cases[] = {
      {2, 4, 7, 1, 0},    // INFO(7) not 0 or 1: error 1
      {1, 0, 7, 1, 0},    // MAXORD 0: error 3
      {1, 3, 3, 1, 0},    // RKFIX3 with LDUM 3n: error 4 (5n needed)
      {1, 7, 7, 0, 10},   // MAXORD 7 runs as order 4
  };
  for (const Case& c : cases) {
    info[0] = 0;
    info[6] = c.info7;
    idata = KernelIntData{};
    idata.maxord = c.maxord;
    ldum = c.ldum;
    rdata.hmax = 0.1;
    double t = 0.0, y = 1.0;
    EXPECT_EQ(run(&t, &y, 1.0), c.result);
    EXPECT_EQ(info[0], c.result == 1 ? -1 : 1);
    EXPECT_EQ(idata.steps, c.steps);
    if (c.result == 1) {
      EXPECT_EQ(t, 0.0);
      EXPECT_EQ(y, 1.0);
    } else {
      EXPECT_EQ(idata.lastOrder, 4);
    }
  }
  // A continuation after an error is error 21.
  double t = 0.0, y = 1.0;
  info[0] = -1;
  EXPECT_EQ(run(&t, &y, 1.0), 1);
  // TOUT = T on a first call: no step, INFO(1) := 1, IDID untouched.
  info[0] = 0;
  ldum = 7;
  idid = 99;
  EXPECT_EQ(run(&t, &y, 0.0), 0);
  EXPECT_EQ(idid, 99);
  EXPECT_EQ(info[0], 1);
}

TEST_F(FixedStepTest, EulerWithEventAnticipationScalesTheIncrement) {
  control[controlEventAnticipation] = 2;
  duser[duserStepFactor] = 0.5;
  idata.maxord = 1;
  rdata.hmax = 0.2;
  double t = 0.0, y = 1.0;
  ASSERT_EQ(run(&t, &y, 0.2), 0);
  EXPECT_DOUBLE_EQ(y, 1.0 - 0.1);
  EXPECT_EQ(t, 0.2);
}

TEST_F(FixedStepTest, StopsAtTheFirstStepThatReachesTheTimeEvent) {
  duser[duserNextTimeEvent] = 0.25;
  idata.maxord = 4;
  rdata.hmax = 0.1;
  double t = 0.0, y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_DOUBLE_EQ(t, 0.3);
  EXPECT_EQ(idid, 2);
  EXPECT_EQ(crossings, 0);
}

TEST_F(FixedStepTest, CrossingsAndStepEvents) {
  // exp(-t) falls through 0.5 at ln 2 = 0.693...: detected after the step ending at 0.7.
  ng = 1;
  idata.maxord = 4;
  rdata.hmax = 0.1;
  double t = 0.0, y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_EQ(idid, 4);
  EXPECT_NEAR(t, 0.7, 1e-12);
  EXPECT_LT(t - std::log(2.0), 0.1);
  EXPECT_EQ(crossings, 7);
  EXPECT_NEAR(z[0], std::exp(-0.7) - 0.5, 1e-6);
  // A value that reaches exactly 0 counts as a crossing.
  info[0] = 0;
  crossingLevel = 1.0;
  zold[0] = 1.0;
  info[6] = 0;
  neq = 1;
  t = 0.0;
  y = 1.0;
  idata.maxord = 1;
  // y' = -y from y = 1 with one step of 0: y stays 1, g = 0.
  // (a zero-length first call returns at once, so use a continuation call)
  info[0] = 1;
  idata.lastOrder = 1;
  double tout = 0.0;
  ASSERT_EQ(kernel(&t, &y, &tout), 0);
  EXPECT_EQ(idid, 4);
  // A step event and a crossing after the same step: the crossing wins.
  info[0] = 0;
  info[6] = 1;
  info[17] = 1;
  answerStepEvent = 1;
  crossingLevel = 0.95;
  zold[0] = 0.05;
  t = 0.0;
  y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_EQ(idid, 4);
  EXPECT_EQ(queryCalls, 1);
  // A step event alone ends the call after that step with IDID 5.
  info[0] = 0;
  crossingLevel = -1.0;
  zold[0] = 1.0;
  t = 0.0;
  y = 1.0;
  ASSERT_EQ(run(&t, &y, 1.0), 0);
  EXPECT_EQ(idid, 5);
  EXPECT_NEAR(t, 0.1, 1e-15);
}

// The states of the first step's end come back with their own time, not with the end of
// the step that failed.
TEST_F(FixedStepTest, FailedStageKeepsTheStatesAndReportsTheirTime) {
  idata.maxord = 4;
  rdata.hmax = 0.1;
  failAtCall = 5;   // the second stage of the second step
  double t = 0.0, y = 1.0;
  EXPECT_EQ(run(&t, &y, 1.0), 1);
  EXPECT_NEAR(t, 0.1, 1e-15);
  EXPECT_NEAR(y, 1 - 0.1 + 0.005 - 0.1 * 0.01 / 6 + 0.0001 / 24, 1e-15);
  EXPECT_EQ(info[0], -1);
}

// With the last step's start kept (a work array of fixedStepDoubleWorkLength), a model
// that rejects the point a step produced (the first stage of the next step fails, in the
// same call or the next) gets back the start of that step: the last point it accepted.
// The explicit steps of order 1 and 2 never evaluate their result otherwise.
TEST_F(FixedStepTest, RejectedStepResultReturnsTheStepsStart) {
  struct Case {
    const char* what;
    int order;
    int failAt;       // right-hand-side call that fails
    bool nextCall;    // the failure comes in a second call
    double tBack, yBack;
  } cases[] = {
      {"EULER, third step", 1, 2, false, 0.1, 0.9},
      {"EULER, next call", 1, 1, true, 0.0, 1.0},
      {"RKFIX2, third step", 2, 4, false, 0.1, 1 - 0.1 + 0.005},
      {"RKFIX2, next call", 2, 2, true, 0.0, 1.0},
      {"RKFIX4, next call", 4, 4, true, 0.0, 1.0},
  };
  dum.assign(static_cast<size_t>(fixedStepDoubleWorkLength(4, 1)), 0.0);
  ldum = static_cast<int>(dum.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    info[0] = 0;
    idata.maxord = c.order;
    rdata.hmax = 0.1;
    rhsCalls = 0;
    failAtCall = c.failAt;
    double t = 0.0, y = 1.0;
    if (c.nextCall) {
      ASSERT_EQ(run(&t, &y, 0.1), 0);
      double tKept = -1.0, yKept = -1.0;
      ASSERT_EQ(fixedStepAcceptedPoint(dum.data(), ldum, c.order, 1, t, &tKept, &yKept), 1);
      EXPECT_EQ(tKept, 0.0);
      EXPECT_EQ(yKept, 1.0);
      EXPECT_EQ(fixedStepAcceptedPoint(dum.data(), ldum, c.order, 1, 0.05, &tKept, &yKept), 0);
    }
    EXPECT_EQ(run(&t, &y, 1.0), 1);
    EXPECT_NEAR(t, c.tBack, 1e-15);
    EXPECT_NEAR(y, c.yBack, 1e-15);
    EXPECT_EQ(info[0], -1);
  }
  // the work length of the stage vectors alone keeps nothing: the rejected point returns
  ldum = 1;
  info[0] = 0;
  idata.maxord = 1;
  rhsCalls = 0;
  failAtCall = 2;
  double t = 0.0, y = 1.0;
  EXPECT_EQ(run(&t, &y, 1.0), 1);
  EXPECT_NEAR(t, 0.2, 1e-15);
  EXPECT_NEAR(y, 0.81, 1e-15);
}

}  // namespace
