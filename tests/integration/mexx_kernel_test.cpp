// The MEXX kernel called directly through its callbacks: the extrapolated Gragg method on
// ODEs against analytic solutions, the constrained path on the planar pendulum in
// index-2 form (and with its position constraint as a third group) against a reference
// of scipy's solve_ivp on the pendulum's ODE, the number of columns, the first column
// plan, the convergence monitor and the projection test, the refusals and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "integration/kernels/mexx.h"
#include "support/kernel_arguments.h"
#include "support/test_fixtures.h"

namespace {

int evaluations = 0;
int failAfter = -1;        // every evaluation after this many fails (-1: never)
bool wantStepEvent = false;
unsigned noiseSeed = 1;

bool countAndFail() {
  ++evaluations;
  return failAfter >= 0 && evaluations > failAfter;
}

// x'' = -x as x' = v, v' = -x: cos t, -sin t
int oscillator(int* cs, int*, double*, double* y, double* f) {
  if (cs[callStepQuery] == 1) {
    if (!wantStepEvent) cs[callStepQuery] = 0;
    return 0;
  }
  if (countAndFail()) return 1;
  f[0] = y[1];
  f[1] = -y[0];
  return 0;
}

// y' = 1 + 0.5 r with r pseudo-random in [-1, 1] on every evaluation: no column converges
int noise(int*, int*, double*, double*, double* f) {
  ++evaluations;
  noiseSeed = noiseSeed * 1103515245u + 12345u;
  f[0] = 1.0 + 0.5 * (static_cast<double>((noiseSeed >> 8) & 0xffff) / 32767.5 - 1.0);
  return 0;
}

// y' = 1 + t^0.01: the error expansion in h^2 does not hold at t = 0, so that every
// extrapolation stays about as far from the solution at any step size
int rough(int*, int*, double* t, double*, double* f) {
  ++evaluations;
  f[0] = 1.0 + std::pow(*t, 0.01);
  return 0;
}

constexpr double gravity = 9.81;

// The planar pendulum (length 1) in index-2 form: group 1 x, y, vx, vy, group 2 lambda
// with the constraint x vx + y vy = 0; with mu (group 3) the position constraint
// (x^2 + y^2 - 1)/2 = 0 too, mu moving the positions along (x, y).
int pendulum(int*, int* request, double*, double* y, double* f, bool withPosition) {
  if (countAndFail()) return 1;
  const double x = y[0], yy = y[1], vx = y[2], vy = y[3], lambda = y[4];
  const double mu = withPosition ? y[5] : 0.0;
  if (request[0] != 0) {
    f[0] = vx - mu * x;
    f[1] = vy - mu * yy;
    f[2] = -lambda * x;
    f[3] = -lambda * yy - gravity;
  }
  if (request[1] != 0) f[4] = x * vx + yy * vy;
  if (withPosition && request[2] != 0) f[5] = 0.5 * (x * x + yy * yy - 1.0);
  return 0;
}
int pendulumIndex2(int* cs, int* r, double* t, double* y, double* f) {
  return pendulum(cs, r, t, y, f, false);
}
int pendulumWithPosition(int* cs, int* r, double* t, double* y, double* f) {
  return pendulum(cs, r, t, y, f, true);
}

// The pendulum's Jacobian in the kernel's rows and columns (G = 5, column-major).
int pendulumJacobian(int* cs, double*, double* y, double* pd, int* ld, double*, int*) {
  EXPECT_EQ(cs[0], 7);
  const int n = *ld;
  for (int k = 0; k < n * n; ++k) pd[k] = 0.0;
  auto J = [&](int r, int c) -> double& { return pd[r + c * n]; };
  const double x = y[0], yy = y[1], vx = y[2], vy = y[3], lambda = y[4];
  J(0, 2) = 1.0;
  J(1, 3) = 1.0;
  J(2, 0) = -lambda;
  J(2, 4) = -x;
  J(3, 1) = -lambda;
  J(3, 4) = -yy;
  J(4, 0) = vx;
  J(4, 1) = vy;
  J(4, 2) = x;
  J(4, 3) = yy;
  return 0;
}

// A constraint that does not depend on the solution: the projection matrix is zero.
int constantConstraint(int*, int* request, double*, double* y, double* f) {
  ++evaluations;
  if (request[0] != 0) f[0] = y[1];
  if (request[1] != 0) f[1] = 0.0;
  return 0;
}

// x' = lambda with the constraint x^2 + 1 = 0, which no x meets.
int unreachableConstraint(int*, int* request, double*, double* y, double* f) {
  ++evaluations;
  if (request[0] != 0) f[0] = y[1];
  if (request[1] != 0) f[1] = y[0] * y[0] + 1.0;
  return 0;
}

struct MexxRun : KernelArguments {
  HdaeDims dims;
  std::vector<double> yprime;
  KernelState saved{};
  MexxRhsCallback f;
  OdeJacobianCallback jac = nullptr;

  // y0 holds group 1, then the n2 group-2 values; the same tolerance for each of group 1.
  MexxRun(MexxRhsCallback rhs, std::vector<double> y0, int n2 = 0, int n3 = 0, double tol = 1e-8)
      : KernelArguments(std::vector<double>(y0.begin(), y0.end() - n2), tol), f(rhs) {
    const int n1 = neq;
    y = std::move(y0);
    dims = {{n1, n2, n3}};
    yprime.assign(n1, 0.0);
    info[infoVectorTolerance] = 1;
    sizeWork(mexxRealWork(12, n1, n2, n3), n1 + n2 + n3);
    evaluations = 0;
    failAfter = -1;
    wantStepEvent = false;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(saved);
    c.mexxF = f;
    c.jac = jac;
    c.hdaeDims = &dims;
    c.YPRIME = yprime.data();
    return RPDAX1(c);
  }

  // Interval mode to TOUT, continuing after warnings as the driver does.
  void integrateTo(double to) {
    for (int k = 0; k < 100 && t < to; ++k) {
      ASSERT_EQ(call(to), 0);
      ASSERT_GT(idid, 0) << "IDID " << idid << " at T = " << t;
    }
    ASSERT_EQ(t, to);
  }
};

// ---------------------------------------------------------------------------
// ODEs

TEST(MexxKernel, OscillatorFollowsTheCosineForEveryColumnCount) {
  // INFO(9) = 0 (12 columns) and MAXORD 2 (4 columns) at two tolerances each
  for (int maxord : {0, 2}) {
    double error[2];
    int k = 0;
    for (double tol : {1e-6, 1e-10}) {
      MexxRun r(oscillator, {1.0, 0.0}, 0, 0, tol);
      if (maxord > 0) {
        r.info[infoMaxOrder] = 1;
        r.idata.maxord = maxord;
      }
      for (int p = 1; p <= 10; ++p) r.integrateTo(p);
      error[k++] = std::max(std::fabs(r.y[0] - std::cos(10.0)), std::fabs(r.y[1] + std::sin(10.0)));
      EXPECT_EQ(r.saved.mexx.KM, maxord > 0 ? 4 : 12);
      EXPECT_NEAR(r.yprime[0], -std::sin(10.0), 1e3 * tol);
      EXPECT_LE(r.idata.lastOrder, 2 * r.saved.mexx.KM);
      EXPECT_EQ(r.idata.jacobianEvaluations, 0);  // nothing to project
    }
    EXPECT_LT(error[1], 1e-8) << maxord;
    EXPECT_LT(error[1], error[0]) << maxord;
  }
}

TEST(MexxKernel, ColumnsFollowMaxord) {
  const int cases[][3] = {  // INFO(9), MAXORD, KM
      {0, 0, 12}, {1, 24, 12}, {1, 30, 12}, {1, 9, 4}, {1, 8, 4}, {1, 10, 5}, {1, 2, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(mexxColumns(c[0], c[1]), c[2]) << c[1];
    MexxRun r(oscillator, {1.0, 0.0});
    r.info[infoMaxOrder] = c[0];
    r.idata.maxord = c[1];
    ASSERT_EQ(r.call(0.5), 0);
    EXPECT_EQ(r.idid, 2);
    EXPECT_EQ(r.saved.mexx.KM, c[2]) << c[1];
  }
}

TEST(MexxKernel, FirstColumnPlanFollowsTheTolerance) {
  // KC = max(3, min(trunc(1.5 - 0.6 log10 TOL), KM - 2)); the failing first evaluation
  // leaves the plan of the first call in the saved state
  struct Case {
    double rtol, atol;
    int vector, maxord, kc;
  } cases[] = {
      {5e-7, 5e-7, 0, 0, 5},    // TOL = RTOL + ATOL = 1e-6: trunc(5.1)
      {1e-6, 1e-3, 1, 0, 3},    // vector: TOL = min(1, RTOL + ATOL) = 1.001e-3: 3
      {2e-12, 1e-11, 1, 0, 8},  // 1.2e-11: trunc(8.05)
      {0.5, 0.5, 1, 0, 3},      // TOL 1
      {2e-12, 1e-12, 1, 8, 3},  // four columns: at most KM - 1 = 3
  };
  for (const Case& c : cases) {
    MexxRun r(oscillator, {1.0, 0.0});
    r.rtol.assign(2, c.rtol);
    r.atol.assign(2, c.atol);
    r.info[infoVectorTolerance] = c.vector;
    r.info[infoMaxOrder] = c.maxord > 0;
    r.idata.maxord = c.maxord;
    failAfter = 0;
    EXPECT_EQ(r.call(1.0), 1);
    EXPECT_EQ(r.idid, ididResidualFailed);
    EXPECT_EQ(r.saved.mexx.KC, c.kc) << c.rtol;
    EXPECT_EQ(r.info[infoStart], 1);
  }
}

TEST(MexxKernel, ConvergenceMonitorDecidesAfterEachColumn) {
  // n_j = 2, 4, 6, 8, 10, 12, ...; KC = 5: (n5 n6)^2 = 14400 after column 4, n6^2 = 144
  // after column 5
  struct Case {
    int j, kc;
    double err;
    bool sequential, reject;
    MexxVerdict verdict;
  } cases[] = {
      {1, 5, 1e9, false, false, mexxNextColumn},
      {3, 5, 1e9, false, false, mexxNextColumn},
      {4, 5, 14400.5, false, false, mexxReject},
      {4, 5, 14400.0, false, false, mexxNextColumn},
      {4, 5, 1.0, false, false, mexxAccept},
      {4, 5, 14400.5, false, true, mexxNextColumn},  // after a rejection: column KC
      {4, 5, 0.5, false, true, mexxNextColumn},
      {5, 5, 144.5, false, false, mexxReject},
      {5, 5, 144.0, false, false, mexxNextColumn},
      {5, 5, 1.0, false, false, mexxAccept},
      {6, 5, 1.0, false, false, mexxAccept},
      {6, 5, 1.0001, false, false, mexxReject},
      {1, 2, 0.0, false, false, mexxNextColumn},      // KC = 2: no test after column 1
      {2, 2, 36.5, false, false, mexxReject},         // n3^2 = 36
      // first step or last steps: columns 1 .. KC, accepting from column 2 on
      {1, 5, 0.0, true, false, mexxNextColumn},
      {2, 5, 1.0, true, false, mexxAccept},
      {4, 5, 1e9, true, false, mexxNextColumn},
      {5, 5, 144.5, true, false, mexxReject},
      {5, 5, 2.0, true, false, mexxNextColumn},
      {6, 5, 2.0, true, false, mexxReject},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mexxColumnVerdict(c.j, c.kc, c.err, c.sequential, c.reject), c.verdict)
        << "column " << c.j << " KC " << c.kc << " ERR " << c.err;
}

TEST(MexxKernel, ProjectionChangeUpToTenIsAccepted) {
  EXPECT_EQ(mexxProjectionFactor(0.0), 1.0);
  EXPECT_EQ(mexxProjectionFactor(10.0), 1.0);
  EXPECT_EQ(mexxProjectionFactor(20.0), 0.45);
  EXPECT_EQ(mexxProjectionFactor(10.5), 0.45);  // 0.9 / 10.5 is below the bound
  EXPECT_EQ(mexxProjectionFactor(NAN), 0.45);
}

// The two tests below start with the whole interval as the first step (H0 = 1): from the
// kernel's own small first step these models creep on instead of being rejected.
TEST(MexxKernel, TwentyFirstFailedColumnGivesMinus6) {
  MexxRun r(noise, {0.0});
  r.info[infoInitialStep] = 1;
  r.rdata.h0 = 1.0;
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_EQ(r.idid, ididErrorTestFailures);
  EXPECT_EQ(r.t, 0.0);
  EXPECT_EQ(r.idata.steps, 21);  // 20 rejections go on, the 21st ends the call
  EXPECT_EQ(r.idata.errorTestFailures, 0);  // each one a failed column
  EXPECT_GT(r.rdata.nextStep, 0.0);
  EXPECT_LT(r.rdata.nextStep, 1.0);
}

TEST(MexxKernel, TwentyFirstRejectionByTheMonitorGivesMinus6) {
  MexxRun r(rough, {0.0});
  r.atol.assign(1, 1e-300);
  r.info[infoInitialStep] = 1;
  r.rdata.h0 = 1.0;
  ASSERT_EQ(r.call(1.0), 0);
  EXPECT_EQ(r.idid, ididErrorTestFailures);
  EXPECT_EQ(r.t, 0.0);
  EXPECT_EQ(r.idata.errorTestFailures, 21);  // every attempt rejected by the monitor
  EXPECT_EQ(r.idata.steps, 21);
}

TEST(MexxKernel, StepBudgetIsPerCall) {
  // with and without a first interval that ends with a last step (whose flag then holds
  // through the following steps: the budget counts there too)
  for (double first : {0.0, 1e-3}) {
    MexxRun r(oscillator, {1.0, 0.0});
    r.info[infoMaxStep] = 1;
    r.rdata.hmax = 1e-3;
    if (first > 0.0) {
      ASSERT_EQ(r.call(first), 0);
      EXPECT_EQ(r.idid, 2);
      EXPECT_EQ(r.saved.mexx.last, 1);
    }
    int budgetReturns = 0;
    double previous = r.t;
    for (int k = 0; k < 10 && r.t < 1.0; ++k) {
      ASSERT_EQ(r.call(1.0), 0);
      if (r.idid == ididTooMuchWork) {
        ++budgetReturns;
        EXPECT_GT(r.t, previous + 0.4);  // each call makes progress
        previous = r.t;
        r.info[infoStart] = 1;
      }
    }
    EXPECT_EQ(budgetReturns, 2) << first;
    EXPECT_EQ(r.t, 1.0);
    EXPECT_EQ(r.idid, 2);
    EXPECT_NEAR(r.y[0], std::cos(1.0), 1e-7);
  }
}

TEST(MexxKernel, OneStepModeAndStepEvents) {
  MexxRun r(oscillator, {1.0, 0.0});
  r.info[infoEveryStep] = 1;
  ASSERT_EQ(r.call(20.0), 0);
  EXPECT_EQ(r.idid, 1);
  EXPECT_GT(r.t, 0.0);
  EXPECT_LT(r.t, 20.0);
  EXPECT_EQ(r.rdata.lastStep, r.t);
  r.integrateTo(20.0);
  EXPECT_EQ(r.idid, 2);

  MexxRun e(oscillator, {1.0, 0.0});
  e.info[infoStepEvents] = 1;
  wantStepEvent = true;
  const int before = evaluations;
  ASSERT_EQ(e.call(20.0), 0);
  EXPECT_EQ(e.idid, ididStepEvent);
  EXPECT_GT(e.t, 0.0);
  EXPECT_LT(e.t, 20.0);
  EXPECT_EQ(e.idata.fEvaluations, evaluations - before);  // the query is not counted
  wantStepEvent = false;
  e.info[infoStart] = 1;
  ASSERT_EQ(e.call(20.0), 0);
  EXPECT_EQ(e.idid, 2);
  EXPECT_NEAR(e.y[0], std::cos(20.0), 1e-6);
}

TEST(MexxKernel, ShortIntervalTakesNoStep) {
  MexxRun r(oscillator, {1.0, 0.0});
  ASSERT_EQ(r.call(1e-14), 0);
  EXPECT_EQ(r.idid, 2);
  EXPECT_EQ(r.t, 0.0);
  EXPECT_EQ(evaluations, 0);
}

TEST(MexxKernel, FailedEvaluationEndsTheCallWithResult1) {
  MexxRun r(oscillator, {1.0, 0.0});
  ASSERT_EQ(r.call(1.0), 0);
  failAfter = evaluations + 5;
  r.info[infoStart] = 1;
  EXPECT_EQ(r.call(2.0), 1);
  EXPECT_EQ(r.idid, ididResidualFailed);
}

TEST(MexxKernel, TooSmallToleranceOnAFirstCallStartsAfreshNextTime) {
  const double cases[][2] = {{1e-12, 1e-6}, {1e-6, 0.0}};  // RTOL not above 100 u; ATOL 0
  const int expected[] = {ididToleranceTooSmall, ididErrorWeightZero};
  for (int k = 0; k < 2; ++k) {
    MexxRun r(oscillator, {1.0, 0.0});
    r.rtol.assign(2, cases[k][0]);
    r.atol.assign(2, cases[k][1]);
    for (int attempt = 0; attempt < 2; ++attempt) {
      ASSERT_EQ(r.call(1.0), 0);
      EXPECT_EQ(r.idid, expected[k]);
      EXPECT_EQ(r.info[infoStart], 0);
      EXPECT_EQ(r.t, 0.0);
      EXPECT_EQ(evaluations, 0);
      r.info[infoStart] = 1;  // as the driver continues after a warning
    }
    r.rtol.assign(2, 1e-8);
    r.atol.assign(2, 1e-8);
    r.integrateTo(1.0);
    EXPECT_NEAR(r.y[0], std::cos(1.0), 1e-6);
  }
}

TEST(MexxKernel, InvalidCallsAreReportedWithTheirError) {
  struct Case {
    const char* what;
    int code;
    void (*spoil)(MexxRun&);
    double tout;
  } cases[] = {
      {"INFO(3) = 2", 1, [](MexxRun& r) { r.info[infoEveryStep] = 2; }, 1.0},
      {"N1 = 0", 2, [](MexxRun& r) { r.dims.n[0] = 0; }, 1.0},
      {"DUM short", 4, [](MexxRun& r) { --r.ldum; }, 1.0},
      {"IDUM short", 5, [](MexxRun& r) { r.lidum = 1; }, 1.0},
      {"RTOL < 0", 6, [](MexxRun& r) { r.rtol[1] = -1e-6; }, 1.0},
      {"ATOL < 0", 7, [](MexxRun& r) { r.atol[1] = -1e-6; }, 1.0},
      {"all zero", 8, [](MexxRun& r) { r.rtol.assign(2, 0.0); r.atol.assign(2, 0.0); }, 1.0},
      {"HMAX < 0", 10, [](MexxRun& r) { r.info[infoMaxStep] = 1; r.rdata.hmax = -1.0; }, 1.0},
      {"T = TOUT", 11, [](MexxRun&) {}, 0.0},
      {"H0 = 0", 12, [](MexxRun& r) { r.info[infoInitialStep] = 1; r.rdata.h0 = 0.0; }, 1.0},
  };
  for (const Case& c : cases) {
    MexxRun r(oscillator, {1.0, 0.0});
    c.spoil(r);
    captureMessages();
    EXPECT_EQ(r.call(c.tout), 1) << c.what;
    EXPECT_EQ(r.info[infoStart], -1) << c.what;
    EXPECT_EQ(evaluations, 0) << c.what;
    const std::string text = IntegratorErrorTexts[c.code];
    const std::string start = text.substr(0, std::min(text.find('%'), text.find('\n')));
    EXPECT_NE(capturedMessages().find(start), std::string::npos) << c.what << ": "
                                                                 << capturedMessages();
  }
  // the needed length with four columns: 4 (2 N1 + N2) + G^2 + N1 + 4 G + 1 for an ODE of 2
  MexxRun r(oscillator, {1.0, 0.0});
  r.info[infoMaxOrder] = 1;
  r.idata.maxord = 9;
  r.ldum = 30;
  captureMessages();
  EXPECT_EQ(r.call(1.0), 1);
  EXPECT_NE(capturedMessages().find("DUM is 31,"), std::string::npos) << capturedMessages();
}

// ---------------------------------------------------------------------------
// The constrained pendulum

const double pendulumPeriod = 2.0409898935;           // scipy DOP853, rtol 1e-13
const double pendulumXAt1 = -0.499107860028;         // scipy Radau and DOP853, rtol 1e-13
const double startX = 0.5, startY = -0.8660254037844386;

// One-step mode over one period with an output point at t = 1: every projected step
// meets the velocity constraint (and the position constraint with the third group).
void checkPendulum(MexxRun& r, bool withPosition) {
  r.info[infoEveryStep] = 1;
  double xAt1 = NAN;
  int steps = 0;
  for (double to : {1.0, pendulumPeriod}) {
    while (r.t < to && steps < 5000) {
      ASSERT_EQ(r.call(to), 0);
      ASSERT_GT(r.idid, 0) << "IDID " << r.idid << " at T = " << r.t;
      ++steps;
      const double* y = r.y.data();
      EXPECT_LT(std::fabs(y[0] * y[2] + y[1] * y[3]), 1e-6) << "T = " << r.t;
      if (withPosition) {
        EXPECT_LT(std::fabs(y[0] * y[0] + y[1] * y[1] - 1.0), 1e-6) << r.t;
      }
    }
    if (to == 1.0) xAt1 = r.y[0];
  }
  EXPECT_EQ(r.t, pendulumPeriod);
  EXPECT_NEAR(xAt1, pendulumXAt1, 1e-6);
  EXPECT_NEAR(r.y[0], startX, 1e-6);  // back at the start after one period
  EXPECT_NEAR(r.y[1], startY, 1e-6);
  EXPECT_GT(r.idata.jacobianEvaluations, 0);
  EXPECT_GT(steps, 3);
}

TEST(MexxKernel, PendulumInIndex2FormKeepsItsConstraint) {
  MexxRun r(pendulumIndex2, {startX, startY, 0.0, 0.0, 8.0}, 1);
  checkPendulum(r, false);
  // lambda = (vx^2 + vy^2 - g y) / L^2 on the solution
  const double* y = r.y.data();
  EXPECT_NEAR(y[4], y[2] * y[2] + y[3] * y[3] - gravity * y[1], 1e-3);
}

TEST(MexxKernel, PendulumWithTheJacobianCallbackAgrees) {
  MexxRun r(pendulumIndex2, {startX, startY, 0.0, 0.0, 8.0}, 1);
  r.jac = pendulumJacobian;
  r.info[infoJacobian] = 1;
  checkPendulum(r, false);
}

TEST(MexxKernel, PendulumWithThePositionConstraintAsThirdGroup) {
  MexxRun r(pendulumWithPosition, {startX, startY, 0.0, 0.0, 8.0}, 1, 1);
  checkPendulum(r, true);
}

TEST(MexxKernel, ProjectionFailuresEndWithTheirCodes) {
  // a constraint without dependence on the solution: singular matrix, -8 with result 0
  MexxRun s(constantConstraint, {1.0, 0.0}, 1);
  ASSERT_EQ(s.call(1.0), 0);
  EXPECT_EQ(s.idid, ididSingularMatrix);
  EXPECT_EQ(s.t, 0.0);
  // a constraint no value meets: the Newton iteration fails, -7 with result 0
  MexxRun u(unreachableConstraint, {1.0, 0.0}, 1);
  ASSERT_EQ(u.call(1.0), 0);
  EXPECT_EQ(u.idid, ididCorrectorFailures);
  EXPECT_EQ(u.t, 0.0);
}

}  // namespace
