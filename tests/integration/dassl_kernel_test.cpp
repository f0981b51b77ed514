// The DASSL family's kernels called directly through their callbacks: DASSL with and
// without root finding, ODASSL with constraint rows and the inline DASSL, on problems of
// their own with analytic solutions or published reference values (Robertson: scipy's
// Radau at rtol 1e-12, atol 1e-20; the pendulum: theta'' = -g/L sin theta by scipy at
// 1e-13).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "integration/kernels/dassl.h"
#include "integration/kernels/kernel_state.h"
#include "support/kernel_arguments.h"
#include "common/error_texts.h"
#include "common/simulator_state.h"
#include "models/common/test_problems.h"
#include "support/output_checks.h"

namespace {

// ---------------------------------------------------------------------------
// Problems: residuals in the form G = f(t, y) - y' for differential rows and algebraic
// rows without y', as the model callbacks deliver them.

int resCalls = 0;
int jacCalls = 0;
int rootCalls = 0;
int failResAfter = -1;    // IRES -1 on every call after this many (-1: never)
int failResCode = -1;     // the IRES a failing call answers
int stepEventAlways = 0;  // the step-event query always asks for one
int queryCalls = 0;

bool failing(int* ires) {
  ++resCalls;
  if (failResAfter >= 0 && resCalls > failResAfter) {
    *ires = failResCode;
    return true;
  }
  return false;
}

bool stepQuery(int* cs) {
  if (cs[callStepQuery] != 1) return false;
  ++queryCalls;
  if (!stepEventAlways) cs[callStepQuery] = 0;
  return true;
}

// y' = -y, y(0) = 1.
int decay(int* cs, double*, double* y, double* yp, double* delta, int* ires, double*, int*) {
  if (stepQuery(cs)) return 0;
  if (failing(ires)) return 0;
  delta[0] = -y[0] - yp[0];
  return 0;
}

// Robertson's kinetics as an ODE residual.
int robertsonOde(int* cs, double* t, double* y, double* yp, double* delta, int* ires, double*,
                 int*) {
  if (stepQuery(cs)) return 0;
  if (failing(ires)) return 0;
  robertsonDerivatives(*t, y, delta, robertsonRates);
  for (int i = 0; i < 3; ++i) delta[i] -= yp[i];
  return 0;
}

// Robertson's kinetics as a DAE: the third equation is the mass balance.
int robertsonDae(int* cs, double* t, double* y, double* yp, double* delta, int* ires, double*,
                 int*) {
  if (stepQuery(cs)) return 0;
  if (failing(ires)) return 0;
  double f[3];
  robertsonDerivatives(*t, y, f, robertsonRates);
  delta[0] = f[0] - yp[0];
  delta[1] = f[1] - yp[1];
  delta[2] = y[0] + y[1] + y[2] - 1.0;
  return 0;
}

// The iteration matrix of the ODE residual: J - CJ I.
int robertsonOdeJac(int*, double* t, double* y, double*, double* pd, int* ld, double* cj, double*,
                    int*) {
  ++jacCalls;
  robertsonJacobian(*t, y, pd, *ld, robertsonRates);
  for (int i = 0; i < 3; ++i) pd[i + i * *ld] -= *cj;
  return 0;
}

// The pendulum of length 1 in the unknowns x, y, vx, vy, lambda (g = 9.81): the four
// differential rows, the hidden constraint of index 1 and, for ODASSL, the position and
// velocity constraints x^2 + y^2 - 1 and x vx + y vy.
constexpr double gravity = 9.81;
int pendulumRows = 5;  // 5 square, 7 with the two constraint rows

int pendulum(int* cs, double*, double* u, double* up, double* delta, int* ires, double*, int*) {
  if (stepQuery(cs)) return 0;
  if (failing(ires)) return 0;
  const double x = u[0], y = u[1], vx = u[2], vy = u[3], lam = u[4];
  delta[0] = vx - up[0];
  delta[1] = vy - up[1];
  delta[2] = -lam * x - up[2];
  delta[3] = -lam * y - gravity - up[3];
  delta[4] = vx * vx + vy * vy - lam * (x * x + y * y) - gravity * y;
  if (pendulumRows == 7) {
    delta[5] = x * x + y * y - 1.0;
    delta[6] = x * vx + y * vy;
  }
  return 0;
}

const double pendulumStart[5] = {0.5, -0.8660254037844386, 0.0, 0.0, 8.495709211125343};
const double pendulumStartDerivative[5] = {0.0, 0.0, -0.5 * 8.495709211125343,
                                           0.8660254037844386 * 8.495709211125343 - gravity, 0.0};

int noJacobian(int*, double*, double*, double*, double*, int*, double*, double*, int*) {
  return 1;
}
int noRoots(int*, double*, double*, double*, double*, int*) { return 0; }

int controlWordSeen = 0;  // last value the iteration matrix gave the perturbation word
int controlWordMax = 0;   // largest value (a column number in column-by-column mode)
void recordControlWord(int value) {
  controlWordSeen = value;
  controlWordMax = std::max(controlWordMax, value);
}

// ---------------------------------------------------------------------------
// A kernel call set-up as the integration driver makes it.

enum Variant { plainDassl, odassl, inlineDassl };

struct DasslKernelRun : KernelArguments {
  Variant variant;
  int neqo;
  HdaeDims dims{};
  std::vector<double> yp;
  int ng = 0;
  std::vector<int> jcross, jroot;
  DaeResidualCallback res;
  DaeJacobianCallback jac = noJacobian;
  RootCallback g = noRoots;
  InlineResidualCallback inlineRes = nullptr;
  const int* groups = nullptr;
  int groupsLength = 0;
  int highestOrder = 0;

  DasslKernelRun(Variant v, DaeResidualCallback residual, std::vector<double> y0,
                 std::vector<double> yp0, double tol, int crossings = 0, int rows = 0)
      : KernelArguments(std::move(y0), tol), variant(v), neqo(rows > 0 ? rows : neq),
        yp(std::move(yp0)), ng(crossings), res(residual) {
    info[infoVectorTolerance] = 1;
    dims.n[0] = neq;
    dims.n[1] = neq;
    sizeWork(v == odassl        ? odasslDoubleWorkLength(neqo, neq, ng, 5)
             : v == inlineDassl ? inlineDasslDoubleWorkLength(neq, 5)
                                : dasslDoubleWorkLength(neq, ng, 5),
             v == odassl ? odasslIntWorkLength(neqo) : dasslIntWorkLength(neq));
    jcross.assign(ng > 0 ? ng : 1, 0);
    jroot.assign(ng > 0 ? ng : 1, 0);
    currentState().kernels = KernelState{};
    resCalls = jacCalls = rootCalls = queryCalls = 0;
    failResAfter = -1;
    failResCode = -1;
    stepEventAlways = 0;
    controlWordSeen = controlWordMax = 0;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(currentState().kernels);
    c.res = res;
    c.daeJac = jac;
    c.g = g;
    c.inlineRes = inlineRes;
    c.keepStartPoint = recordControlWord;
    c.NEQO = &neqo;
    c.hdaeDims = &dims;
    c.YPRIME = yp.data();
    c.NG = &ng;
    c.JCROSS = jcross.data();
    c.JROOT = jroot.data();
    c.jacobianGroups = groups;
    c.jacobianGroupsLength = groupsLength;
    int result;
    if (variant == odassl) result = odasslEntry(c);
    else if (variant == inlineDassl) result = RPDIA1(c);
    else result = dasslEntry(c);
    highestOrder = std::max(highestOrder, idata.lastOrder);
    return result;
  }

  // Integrates to tout as the driver does, going on after intermediate returns and
  // after 500 steps; after each return calls each (with the returned point).
  void integrateTo(double tout, const std::function<void()>& each = nullptr) {
    for (int k = 0; k < 100000; ++k) {
      ASSERT_EQ(call(tout), 0);
      if (idid == ididTooMuchWork) {
        info[infoStart] = 1;
        continue;
      }
      ASSERT_GT(idid, 0) << "IDID " << idid << " at t=" << t;
      if (each) each();
      if (idid == ididToutReached) return;
    }
    FAIL() << "no end";
  }
};

// Robertson references (scipy Radau, rtol 1e-12, atol 1e-20).
const double robertsonAt40[3] = {0.7158270687194083, 9.185534764557791e-06, 0.28416374574583075};
const double robertsonAt4e5[3] = {0.004938274520980541, 1.9849940879546717e-08,
                                  0.995061705629077};

}  // namespace

// ---------------------------------------------------------------------------
// Shared routines

TEST(DasslShared, NormWeightsAndInterpolation) {
  int n = 2, iwt = 0;
  double rtol[2] = {0.1, 1.0}, atol[2] = {1.0, 5.0}, y[2] = {10.0, -20.0}, wt[2];
  DDAWTS(&n, &iwt, rtol, atol, y, wt, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(wt[0], 2.0);
  EXPECT_DOUBLE_EQ(wt[1], 3.0);  // element 1 of the tolerances for both
  iwt = 1;
  DDAWTS(&n, &iwt, rtol, atol, y, wt, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(wt[1], 25.0);
  double v[2] = {3.0, -4.0}, w1[2] = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(DDANRM(&n, v, w1, nullptr, nullptr), std::sqrt(12.5));
  double zero[2] = {0.0, 0.0};
  EXPECT_EQ(DDANRM(&n, zero, w1, nullptr, nullptr), 0.0);
  int none = 0;
  EXPECT_EQ(DDANRM(&none, v, w1, nullptr, nullptr), 0.0);
  // a quadratic through (0, 1), (-1, 0), (-3, 4) in divided-difference form: the
  // interpolant at TN - 1 + 0.5 = -0.5 of p(t) = 1 + 2t + t^2 ... from PHI columns
  // PHI1 = p(0), PHI2 = psi1 p[0,-1], PHI3 = psi1 psi2 p[0,-1,-3]
  double tn = 0.0, xout = -0.5;
  double psi[3] = {1.0, 3.0, 6.0};  // the routine reads PSI(1..KOLD+1)
  // p(t) = (t + 1)^2: p(0) = 1, p[0,-1] = 1, p[0,-1,-3] = 1
  double phi[3] = {1.0, 1.0 * 1.0, 1.0 * 3.0 * 1.0};
  double yout, ypout;
  int one = 1, kold = 2;
  DDATRP(&tn, &xout, &yout, &ypout, &one, &kold, phi, psi);
  EXPECT_NEAR(yout, 0.25, 1e-15);
  EXPECT_NEAR(ypout, 1.0, 1e-15);
}

// ---------------------------------------------------------------------------
// Accuracy

TEST(DasslKernel, DecayReachesOrderFiveAndTightTolerance) {
  DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-12);
  run.integrateTo(1.0);
  EXPECT_NEAR(run.y[0], 0.36787944117144233, 1e-10);
  EXPECT_NEAR(run.yp[0], -0.36787944117144233, 1e-8);
  EXPECT_EQ(run.highestOrder, 5);
  EXPECT_EQ(run.info[infoStart], 1);
}

TEST(DasslKernel, RobertsonOdeAndDaeFormsMatchReference) {
  struct Case {
    const char* name;
    DaeResidualCallback res;
    DaeJacobianCallback jac;
  } cases[] = {
      {"ODE form, differences", robertsonOde, noJacobian},
      {"ODE form, Jacobian", robertsonOde, robertsonOdeJac},
      {"DAE form, differences", robertsonDae, noJacobian},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DasslKernelRun run(plainDassl, k.res, {1.0, 0.0, 0.0}, {-0.04, 0.04, 0.0}, 1e-8);
    run.atol = {1e-8, 1e-12, 1e-8};
    run.info[infoJacobian] = k.jac == noJacobian ? 0 : 1;
    run.jac = k.jac;
    run.info[infoEveryStep] = 1;
    double worstSum = 0.0;
    auto sum = [&]() {
      worstSum = std::max(worstSum, std::fabs(run.y[0] + run.y[1] + run.y[2] - 1.0));
    };
    run.integrateTo(40.0, sum);
    for (int i = 0; i < 3; ++i) expectRelative(run.y[i], robertsonAt40[i], 1e-5, "t=40");
    run.integrateTo(4e5, sum);
    for (int i = 0; i < 3; ++i) expectRelative(run.y[i], robertsonAt4e5[i], 1e-4, "t=4e5");
    // the mass balance holds after every step to the corrector's tolerance (the ODE
    // forms conserve it to roundoff)
    EXPECT_LT(worstSum, k.res == robertsonDae ? 1e-8 : 1e-12);
    if (k.jac != noJacobian) {
      EXPECT_GT(jacCalls, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// Input errors: printed through the kernel texts, result 1, INFO(1) = -1

TEST(DasslKernel, InputErrorsReportTheirText) {
  struct Case {
    const char* what;
    int code;
    std::function<void(DasslKernelRun&, double&)> set;
  } cases[] = {
      {"INFO(1) = -1", 21, [](DasslKernelRun& r, double&) { r.info[infoStart] = -1; }},
      {"INFO(3) = 2", 1, [](DasslKernelRun& r, double&) { r.info[infoEveryStep] = 2; }},
      {"MAXORD 6", 3, [](DasslKernelRun& r, double&) {
         r.info[infoMaxOrder] = 1;
         r.idata.maxord = 6;
       }},
      {"ML = NEQ", 16, [](DasslKernelRun& r, double&) {
         r.info[infoBanded] = 1;
         r.idata.ml = 1;
       }},
      {"LDUM short", 4, [](DasslKernelRun& r, double&) { r.ldum -= 1; }},
      {"LIDUM short", 5, [](DasslKernelRun& r, double&) { r.lidum = 20; }},
      {"negative RTOL", 6, [](DasslKernelRun& r, double&) { r.rtol[0] = -1.0; }},
      {"negative ATOL", 7, [](DasslKernelRun& r, double&) { r.atol[0] = -1.0; }},
      {"zero tolerances", 8, [](DasslKernelRun& r, double&) { r.rtol[0] = r.atol[0] = 0.0; }},
      {"TOUT = T", 18, [](DasslKernelRun&, double& tout) { tout = 0.0; }},
      {"interval below the minimum", 14, [](DasslKernelRun& r, double& tout) {
         r.t = 1.0;
         tout = 1.0 + 1e-14;  // HMIN = 4e-14 max(|T|, |TOUT|)
       }},
      {"TOUT behind T with H0", 11, [](DasslKernelRun& r, double& tout) {
         r.info[infoInitialStep] = 1;
         r.rdata.h0 = 0.1;
         tout = -1.0;
       }},
      {"H0 = 0", 12, [](DasslKernelRun& r, double&) { r.info[infoInitialStep] = 1; }},
      {"HMAX = 0", 10, [](DasslKernelRun& r, double&) { r.info[infoMaxStep] = 1; }},
      {"TSTOP behind TOUT", 9, [](DasslKernelRun& r, double&) {
         r.info[infoUseTstop] = 1;
         r.rdata.tstop = 0.5;
       }},
      {"TSTOP behind T", 15, [](DasslKernelRun& r, double&) {
         r.info[infoUseTstop] = 1;
         r.rdata.tstop = -0.5;
       }},
      {"zero weight", 13, [](DasslKernelRun& r, double&) {
         r.y[0] = 0.0;
         r.atol[0] = 0.0;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-6);
    double tout = 1.0;
    k.set(run, tout);
    int result = 0;
    const std::string out = captured([&]() { result = run.call(tout); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(out.find(head(IntegratorErrorTexts[k.code])), std::string::npos) << out;
    EXPECT_EQ(run.info[infoStart], -1);
    EXPECT_EQ(resCalls, 0);
  }
}

TEST(DasslKernel, ContinuationErrorsAndAnswersFromTheLastStep) {
  DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-8);
  run.integrateTo(1.0);
  // TOUT = T on a continuation call
  double t = run.t;
  std::string out = captured([&]() { EXPECT_EQ(run.call(t), 1); });
  EXPECT_NE(out.find(head(IntegratorErrorTexts[18])), std::string::npos);
  // a TOUT already passed by TN is answered by interpolation, without a residual
  DasslKernelRun again(plainDassl, decay, {1.0}, {-1.0}, 1e-8);
  again.info[infoEveryStep] = 1;
  ASSERT_EQ(again.call(1.0), 0);
  again.info[infoEveryStep] = 0;
  while (again.t < 0.5) ASSERT_EQ(again.call(1.0), 0);
  const double tn = again.rdata.timeReached;
  const double tout = 0.5 * (again.t + tn);
  ASSERT_GT(tn, again.t);
  const int calls = resCalls;
  ASSERT_EQ(again.call(tout), 0);
  EXPECT_EQ(again.idid, ididToutReached);
  EXPECT_EQ(again.t, tout);
  EXPECT_EQ(resCalls, calls);
  EXPECT_NEAR(again.y[0], std::exp(-tout), 1e-7);
}

// ---------------------------------------------------------------------------
// Step failures and the step-count limit

TEST(DasslKernel, FiveHundredStepsThenGoesOn) {
  DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-10);
  run.info[infoMaxStep] = 1;
  run.rdata.hmax = 1.5e-3;
  ASSERT_EQ(run.call(1.0), 0);
  EXPECT_EQ(run.idid, ididTooMuchWork);
  EXPECT_EQ(run.idata.steps, 500);
  EXPECT_EQ(run.t, run.rdata.timeReached);
  EXPECT_EQ(run.info[infoStart], -1);
  EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-9);
  run.info[infoStart] = 1;
  ASSERT_EQ(run.call(1.0), 0);
  EXPECT_EQ(run.idid, ididToutReached);
  EXPECT_NEAR(run.y[0], std::exp(-1.0), 1e-9);
}

TEST(DasslKernel, FailingResidualsEndTheStep) {
  struct Case {
    int code;      // IRES of the failing residual
    int expected;  // IDID
  } cases[] = {{-1, ididResidualRetry}, {-2, ididResidualFailed}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-8);
    run.info[infoEveryStep] = 1;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(run.call(1.0), 0);
    const double tn = run.rdata.timeReached;
    const double yAccepted = std::exp(-tn);
    failResAfter = resCalls;
    failResCode = k.code;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, k.expected);
    EXPECT_EQ(run.t, tn);
    EXPECT_NEAR(run.y[0], yAccepted, 1e-7);  // back at the last accepted point
    EXPECT_EQ(resCalls - failResAfter, k.code == -1 ? 10 : 1);
  }
}

TEST(DasslKernel, TstopOnAStepBoundaryAndStepEvents) {
  // no step passes TSTOP; the last one ends on it
  DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-8);
  run.info[infoUseTstop] = 1;
  run.info[infoEveryStep] = 1;
  run.rdata.tstop = 0.25;
  do {
    ASSERT_EQ(run.call(0.25), 0);
    EXPECT_LE(run.rdata.timeReached, 0.25);
  } while (run.idid == ididIntermediate);
  EXPECT_TRUE(run.idid == ididTstopReached || run.idid == ididToutReached) << run.idid;
  EXPECT_EQ(run.t, 0.25);
  EXPECT_EQ(run.rdata.timeReached, 0.25);
  EXPECT_NEAR(run.y[0], std::exp(-0.25), 1e-7);

  // a model that always asks for a step event: every call returns after its first step
  DasslKernelRun events(plainDassl, decay, {1.0}, {-1.0}, 1e-8);
  events.info[infoStepEvents] = 1;
  stepEventAlways = 1;
  for (int i = 0; i < 3; ++i) {
    const int steps = events.idata.steps;
    ASSERT_EQ(events.call(1.0), 0);
    EXPECT_EQ(events.idid, ididStepEvent);
    EXPECT_EQ(events.idata.steps, steps + 1);
    EXPECT_EQ(events.t, events.rdata.timeReached);
  }
  EXPECT_GT(queryCalls, 0);
}

// ---------------------------------------------------------------------------
// Iteration matrices

// Two independent decays y1' = -y1, y2' = -2 y2: one group of both columns.
int twoDecays(int* cs, double*, double* y, double* yp, double* delta, int* ires, double*, int*) {
  if (stepQuery(cs)) return 0;
  ++resCalls;
  // the first evaluation for a matrix fails once when asked: with column groups that is
  // the grouped evaluation
  if (failResAfter == 0 && controlWordSeen == 1) {
    failResAfter = -1;
    *ires = -1;
    return 0;
  }
  delta[0] = -y[0] - yp[0];
  delta[1] = -2.0 * y[1] - yp[1];
  return 0;
}

TEST(DasslKernel, MatrixKindsAgree) {
  // dense differences, grouped differences, banded differences and banded Jacobian
  // agree with the analytic solution; the perturbation word is 0 afterwards
  static const int groups[] = {1, 2, 1, 2, 1, 2};  // one group {1, 2}; rows 1 -> 1, 2 -> 2
  struct Case {
    const char* what;
    int banded, grouped, failGroup;
  } cases[] = {{"dense", 0, 0, 0},
               {"grouped", 0, 1, 0},
               {"grouped, a group fails", 0, 1, 1},
               {"banded", 1, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DasslKernelRun run(plainDassl, twoDecays, {1.0, 1.0}, {-1.0, -2.0}, 1e-9);
    run.info[infoBanded] = k.banded;  // ML = MU = 0: the two equations are uncoupled
    if (k.banded) {
      run.ldum = 66;  // the band, the vectors and the save area of one column group
      run.dum.assign(run.ldum, 0.0);
    }
    if (k.grouped) {
      run.groups = groups;
      run.groupsLength = 6;
    }
    if (k.failGroup) failResAfter = 0;
    run.integrateTo(2.0);
    EXPECT_NEAR(run.y[0], std::exp(-2.0), 1e-8);
    EXPECT_NEAR(run.y[1], std::exp(-4.0), 1e-8);
    EXPECT_EQ(controlWordSeen, 0);
    // columns one by one (word 2 for the second) only without groups or after a failure
    EXPECT_EQ(controlWordMax == 2, !k.banded && (!k.grouped || k.failGroup));
  }
}

// The harmonic oscillator y1' = y2, y2' = -y1 as an ODE residual: its Jacobian has no
// diagonal entries, so one group holds both columns.
int rotation(int* cs, double*, double* y, double* yp, double* delta, int* ires, double*, int*) {
  if (stepQuery(cs)) return 0;
  ++resCalls;
  *ires = 0;
  delta[0] = y[1] - yp[0];
  delta[1] = -y[0] - yp[1];
  return 0;
}

TEST(DasslKernel, GroupsWithoutTheDiagonalAreNotUsed) {
  // A table whose row map lacks the diagonal (row 1 -> column 2, row 2 -> column 1)
  // cannot carry the CJ dG/dy' term of the rows: DASSL differences column by column
  // (the word reaches 2) and the solution is cos, -sin. (A table with the diagonal keeps
  // the groups: MatrixKindsAgree.)
  static const int offDiagonal[] = {1, 2, 1, 2, 2, 1};
  DasslKernelRun run(plainDassl, rotation, {1.0, 0.0}, {0.0, -1.0}, 1e-10);
  run.groups = offDiagonal;
  run.groupsLength = 6;
  run.integrateTo(10.0);
  EXPECT_NEAR(run.y[0], std::cos(10.0), 1e-7);
  EXPECT_NEAR(run.y[1], -std::sin(10.0), 1e-7);
  EXPECT_EQ(controlWordMax, 2);
}

// ---------------------------------------------------------------------------
// Root finding

double crossingOffset = 0.3;  // g2 = t - crossingOffset
int zeroCrossing = 0;         // 1: g1 is identically zero

int decayRoots(int*, double* t, double* y, double* g, double*, int*) {
  ++rootCalls;
  g[0] = zeroCrossing ? 0.0 : y[0] - 0.5;
  g[1] = *t - crossingOffset;
  return 0;
}

TEST(DasslRoots, DirectionsSelectTheCrossings) {
  const double ln2 = std::log(2.0);
  struct Case {
    const char* what;
    int jcross[2];
    double roots[2];  // the roots returned in order before TOUT = 1 (0: none)
    int marked[2];    // the function marked at each
  } cases[] = {
      {"both directions", {0, 0}, {0.3, ln2}, {2, 1}},
      {"only rising: the falling y - 0.5 is ignored", {1, 0}, {0.3, 0.0}, {2, 0}},
      {"only falling: t - 0.3 is ignored", {0, -1}, {ln2, 0.0}, {1, 0}},
      {"falling for the rising function", {0, 1}, {0.3, ln2}, {2, 1}},
  };
  crossingOffset = 0.3;
  zeroCrossing = 0;
  // DASSL (RPDAB1) and ODASSL (RPDAD1) share the root finding
  for (Variant v : {plainDassl, odassl})
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SCOPED_TRACE(v == odassl ? "ODASSL" : "DASSL");
    DasslKernelRun run(v, decay, {1.0}, {-1.0}, 1e-10, 2);
    run.g = decayRoots;
    run.jcross = {k.jcross[0], k.jcross[1]};
    for (int r = 0; r < 3; ++r) {
      ASSERT_EQ(run.call(1.0), 0);
      if (r == 2 || k.roots[r] == 0.0) {
        EXPECT_EQ(run.idid, ididToutReached);
        break;
      }
      ASSERT_EQ(run.idid, ididRoot);
      EXPECT_NEAR(run.t, k.roots[r], 1e-9);
      EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-9);
      EXPECT_EQ(run.jroot[k.marked[r] - 1], 1);
      EXPECT_EQ(run.jroot[2 - k.marked[r]], 0);
    }
    EXPECT_GT(run.idata.rootEvaluations, 0);
    EXPECT_EQ(run.idata.rootEvaluations, rootCalls);
  }
}

TEST(DasslRoots, RootNextToToutLandsOnIt) {
  // the crossing lies 1e-15 before TOUT, within the snapping distance
  crossingOffset = 0.3 - 1e-15;
  zeroCrossing = 0;
  DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-10, 2);
  run.g = decayRoots;
  run.jcross = {1, 0};
  ASSERT_EQ(run.call(0.3), 0);
  EXPECT_EQ(run.idid, ididRoot);
  EXPECT_EQ(run.t, 0.3);
  crossingOffset = 0.3;
}

TEST(DasslRoots, ErrorsOfTheCrossingFunctions) {
  crossingOffset = 0.3;
  {
    DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-8, 2);
    run.g = decayRoots;
    run.jcross = {0, 2};
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[23])), std::string::npos) << out;
    EXPECT_NE(out.find("2"), std::string::npos);
  }
  {
    // zero at the start and a small step later
    zeroCrossing = 1;
    DasslKernelRun run(plainDassl, decay, {1.0}, {-1.0}, 1e-8, 2);
    run.g = decayRoots;
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[20])), std::string::npos) << out;
    zeroCrossing = 0;
  }
}

// ---------------------------------------------------------------------------
// ODASSL

namespace {

// x of the pendulum (theta'' = -g/L sin theta from pi/6; scipy at 1e-13).
const double pendulumXAt05 = 0.01661050922532817;
const double pendulumXAt1 = -0.4991078600276481;

DasslKernelRun pendulumRun(Variant v, int rows, double tol) {
  pendulumRows = rows;
  DasslKernelRun run(v, pendulum, {pendulumStart, pendulumStart + 5},
                     {pendulumStartDerivative, pendulumStartDerivative + 5}, tol, 0, rows);
  return run;
}

}  // namespace

TEST(Odassl, PendulumMatchesReferenceAndDassl) {
  struct Case {
    const char* what;
    Variant variant;
    int rows;
  } cases[] = {{"DASSL", plainDassl, 5}, {"ODASSL square", odassl, 5}, {"ODASSL with constraints", odassl, 7}};
  double x05[3], x1[3];
  int c = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DasslKernelRun run = pendulumRun(k.variant, k.rows, 1e-8);
    run.integrateTo(0.5);
    x05[c] = run.y[0];
    EXPECT_NEAR(run.y[0], pendulumXAt05, 1e-5);
    run.integrateTo(1.0);
    x1[c] = run.y[0];
    EXPECT_NEAR(run.y[0], pendulumXAt1, 1e-5);
    ++c;
  }
  // the square ODASSL step is the DASSL step with dense differences
  EXPECT_NEAR(x05[1], x05[0], 1e-6);
  EXPECT_NEAR(x1[1], x1[0], 1e-6);
  pendulumRows = 5;
}

TEST(Odassl, ConstraintRowsHoldAfterEveryStep) {
  // the position and velocity constraints stay at the level of the tolerance after every
  // step over 10 s with the projection; the square system alone lets them drift
  double worst[2][2] = {};
  for (int rows : {7, 5}) {
    DasslKernelRun run = pendulumRun(rows == 7 ? odassl : plainDassl, rows, 1e-10);
    run.info[infoEveryStep] = 1;
    double* w = worst[rows == 7 ? 0 : 1];
    int steps = 0;
    run.integrateTo(10.0, [&]() {
      if (run.idid != ididIntermediate) return;
      const double* u = run.y.data();
      w[0] = std::max(w[0], std::fabs(u[0] * u[0] + u[1] * u[1] - 1.0));
      w[1] = std::max(w[1], std::fabs(u[0] * u[2] + u[1] * u[3]));
      ++steps;
    });
    EXPECT_GT(steps, 100);
  }
  EXPECT_LT(worst[0][0], 1e-9);
  EXPECT_LT(worst[0][1], 1e-9);
  EXPECT_GT(worst[1][0], 10.0 * worst[0][0]);
  EXPECT_GT(worst[1][1], 10.0 * worst[0][1]);
  pendulumRows = 5;
}

TEST(Odassl, RowScalingKeepsTheSolution) {
  // INFO(12): rows 3 to 7 (F rows and both constraint rows) scaled by their norms
  DasslKernelRun plain = pendulumRun(odassl, 7, 1e-8);
  plain.integrateTo(1.0);
  DasslKernelRun scaled = pendulumRun(odassl, 7, 1e-8);
  scaled.info[11] = 1;
  scaled.idata.ml = 3;
  scaled.idata.mu = 7;
  scaled.integrateTo(1.0);
  EXPECT_NEAR(scaled.y[0], pendulumXAt1, 1e-5);
  EXPECT_NEAR(scaled.y[0], plain.y[0], 1e-6);
  // a range outside the equations
  struct Case {
    int ml, mu, code;
  } cases[] = {{0, 3, 16}, {3, 8, 17}, {4, 3, 17}};
  for (const Case& k : cases) {
    DasslKernelRun run = pendulumRun(odassl, 7, 1e-8);
    run.info[11] = 1;
    run.idata.ml = k.ml;
    run.idata.mu = k.mu;
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[k.code])), std::string::npos) << out;
  }
  pendulumRows = 5;
}

TEST(Odassl, ErrorsAndLimits) {
  {
    // fewer residuals than unknowns
    DasslKernelRun run = pendulumRun(odassl, 7, 1e-8);
    run.neqo = 4;
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[37])), std::string::npos) << out;
    EXPECT_EQ(run.info[infoStart], -1);
  }
  {
    // RPDAC1 takes 5000 steps per call
    DasslKernelRun run(odassl, decay, {1.0}, {-1.0}, 1e-8);
    run.info[infoMaxStep] = 1;
    run.rdata.hmax = 1e-4;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, ididTooMuchWork);
    EXPECT_EQ(run.idata.steps, 5000);
    run.info[infoStart] = 1;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, ididTooMuchWork);
    EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-8);
  }
  struct Case {
    int code, expected;
  } cases[] = {{-1, ididResidualRetry}, {-2, ididResidualFailed}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    DasslKernelRun run(odassl, decay, {1.0}, {-1.0}, 1e-8);
    run.info[infoEveryStep] = 1;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(run.call(1.0), 0);
    const double tn = run.t;
    failResAfter = resCalls;
    failResCode = k.code;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, k.expected);
    EXPECT_EQ(run.t, tn);
    EXPECT_NEAR(run.y[0], std::exp(-tn), 1e-7);
  }
}

// ---------------------------------------------------------------------------
// Inline DASSL

namespace {

// The inline code of a model y' = -y: it solves the step's implicit equation itself,
// y = (y_pred - CJI y'_pred) / (1 + CJI), and checks what the kernel published.
int inlineChecks = 0;
int inlineFailures = 0;

int inlineDecay(int*, double*, double* y, double* yp, double* area, int* len, int* ires) {
  const InlineDasslContext& ctx = currentState().kernels.inlineDassl;
  ++resCalls;
  const int n = ctx.neq, nk = ctx.neqk;
  const double cji = area[ctx.scalarPosition - 1];
  bool ok = *len == 5 * n + 1 && ctx.status == -1 && ctx.maxIterations == 4 &&
            ctx.uround == 1e-14 && ctx.scalarPosition == nk + 1 && cji > 0.0 &&
            std::fabs(cji + ctx.h / ctx.alphas) <= 1e-12 * cji;
  for (int i = 0; i < nk; ++i) ok = ok && area[i] == y[i] - cji * yp[i];
  for (int i = 0; i < n; ++i) {
    ok = ok && area[ctx.weightPosition - 1 + i] > 0.0;
    ok = ok && area[ctx.correctionPosition - 1 + i] == 0.0;
  }
  if (!ok) ++inlineFailures;
  ++inlineChecks;
  const double ynew = area[0] / (1.0 + cji);
  area[ctx.correctionPosition - 1] = ynew - y[0];
  yp[0] = -ynew;
  currentState().kernels.inlineDassl.status = 0;
  *ires = 0;
  return 0;
}

}  // namespace

TEST(InlineDassl, KernelModeAgreesWithDassl) {
  struct Case {
    const char* what;
    DaeResidualCallback res;
    int neqk;
  } cases[] = {{"ODE form, every derivative corrected", robertsonOde, 3},
               {"DAE form, y3 corrected directly", robertsonDae, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DasslKernelRun run(inlineDassl, k.res, {1.0, 0.0, 0.0}, {-0.04, 0.04, 0.0}, 1e-8);
    run.atol = {1e-8, 1e-12, 1e-8};
    run.dims.n[1] = k.neqk;
    run.integrateTo(40.0);
    for (int i = 0; i < 3; ++i) expectRelative(run.y[i], robertsonAt40[i], 1e-5, "t=40");
    run.integrateTo(4e5);
    for (int i = 0; i < 3; ++i) expectRelative(run.y[i], robertsonAt4e5[i], 1e-4, "t=4e5");
  }
}

TEST(InlineDassl, InlineModeHandsTheStepToTheModel) {
  DasslKernelRun run(inlineDassl, decay, {1.0}, {-1.0}, 1e-8);
  run.inlineRes = inlineDecay;
  run.info[infoInline] = 1;
  inlineChecks = inlineFailures = 0;
  run.integrateTo(1.0);
  EXPECT_NEAR(run.y[0], std::exp(-1.0), 1e-6);
  EXPECT_GT(inlineChecks, 10);
  EXPECT_EQ(inlineFailures, 0);
}

TEST(InlineDassl, InputErrors) {
  {
    DasslKernelRun run(inlineDassl, decay, {1.0}, {-1.0}, 1e-8);
    run.info[infoInline] = 2;
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[1])), std::string::npos) << out;
  }
  {
    // the DASSL length, without the inline area of 5 NEQ + 1
    DasslKernelRun run(inlineDassl, decay, {1.0}, {-1.0}, 1e-8);
    run.ldum = static_cast<int>(dasslDoubleWorkLength(1, 0, 5));
    std::string out = captured([&]() { EXPECT_EQ(run.call(1.0), 1); });
    EXPECT_NE(out.find(head(IntegratorErrorTexts[4])), std::string::npos) << out;
  }
}

namespace {

// The inline code of y' = -y with the inline Newton routine: its one unknown is the
// derivative (index -1); y follows from it through the area's predictor term and CJI.
double newtonMatrix[1], newtonResidual[1], newtonBase[1];
int newtonPivots[1];
int newtonMatrices = 0, newtonSolves = 0;
double newtonSlope = -1.0;  // dG/dy of the model (0: the residual ignores y')

int inlineDecayNewton(int*, double*, double* y, double* yp, double* area, int*, int* ires) {
  InlineDasslContext& ctx = currentState().kernels.inlineDassl;
  const int index[1] = {-1};
  InlineNewtonWork w{1, index, y, yp, area, newtonResidual, newtonBase, newtonMatrix, newtonPivots};
  InlineNewtonResult result{};
  const double cji = area[ctx.scalarPosition - 1];
  const double predicted = y[0];
  ctx.request = inlineRequestFinished;
  for (int request = inlineNewton(ctx, w, result); request != inlineRequestFinished;
       request = inlineNewton(ctx, w, result)) {
    const double ynow = area[0] + cji * yp[0];
    newtonResidual[0] = newtonSlope == 0.0 ? 1.0 : newtonSlope * ynow - yp[0];
  }
  ++newtonSolves;
  newtonMatrices += result.matrices;
  const double ynew = area[0] + cji * yp[0];
  area[ctx.correctionPosition - 1] = ynew - predicted;
  *ires = 0;
  return 0;
}

}  // namespace

TEST(InlineDassl, InlineNewtonRoutineSolvesTheSteps) {
  newtonSlope = -1.0;
  newtonMatrices = newtonSolves = 0;
  DasslKernelRun run(inlineDassl, decay, {1.0}, {-1.0}, 1e-8);
  run.inlineRes = inlineDecayNewton;
  run.info[infoInline] = 1;
  run.integrateTo(1.0);
  EXPECT_NEAR(run.y[0], std::exp(-1.0), 1e-6);
  EXPECT_GT(newtonSolves, 10);
  // the matrix is formed when the kernel asks for one, not for every solve
  EXPECT_GT(newtonMatrices, 0);
  EXPECT_LT(newtonMatrices, newtonSolves / 2);

  // a residual without the unknown: every matrix is singular (context status 3), which
  // the kernel counts as a corrector failure until the step is too small
  newtonSlope = 0.0;
  DasslKernelRun singular(inlineDassl, decay, {1.0}, {-1.0}, 1e-8);
  singular.inlineRes = inlineDecayNewton;
  singular.info[infoInline] = 1;
  ASSERT_EQ(singular.call(1.0), 0);
  EXPECT_LT(singular.idid, 0);
  EXPECT_EQ(currentState().kernels.inlineDassl.status, 3);
  newtonSlope = -1.0;
}
