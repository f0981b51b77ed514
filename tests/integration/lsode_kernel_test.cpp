// The LSODE and LSODAR kernels called directly through their callbacks, checked
// against analytic solutions and tight reference solutions (scipy.integrate.solve_ivp,
// method Radau, rtol 1e-12), and their method coefficients against published values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "integration/kernel_model_services.h"
#include "solvers/dense_lu.h"
#include "integration/kernels/jacobian_groups.h"
#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsodar_roots.h"
#include "integration/kernels/lsode.h"
#include "integration/kernels/lsode_common.h"
#include "support/kernel_arguments.h"
#include "model/model_interface.h"
#include "common/error_texts.h"
#include "common/simulator_state.h"
#include "models/common/test_problems.h"
#include "support/output_checks.h"

namespace {

// ---------------------------------------------------------------------------
// Test problems: the shared equations behind the kernels' callbacks, which count their
// calls; a problem may be set to fail.

int rhsCalls = 0;
int jacCalls = 0;
int rootCalls = 0;
int failRhsAfter = -1;     // fail every right-hand side call after this many (-1: never)
int failRepeatedTime = 0;  // with failRhsAfter: fail only calls at the time of the last call
double lastRhsTime = -1.0;

int robertson(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  const bool repeated = *t == lastRhsTime;
  lastRhsTime = *t;
  if (failRhsAfter >= 0 && rhsCalls > failRhsAfter && (!failRepeatedTime || repeated)) return 1;
  robertsonDerivatives(*t, y, yd, robertsonRates);
  return 0;
}

int robertsonJacobian(int*, double* t, double* y, double* pd, int* ld, double*, int*) {
  ++jacCalls;
  ::robertsonJacobian(*t, y, pd, *ld, robertsonRates);
  return 0;
}

int vanDerPol(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  vanDerPolDerivatives(*t, y, yd, vanDerPolStiffMu);
  return 0;
}

// omega = 1: x = cos t.
int oscillator(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  oscillatorDerivatives(*t, y, yd, 1.0);
  return 0;
}

// y' = -y with exact solution exp(-t); used for task modes and errors.
int decay(int*, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  yd[0] = -y[0];
  return 0;
}

int fallingBall(int*, double* t, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  fallingBallDerivatives(*t, y, yd, standardGravity);
  return 0;
}

int ballHeight(int*, double*, double* y, double* g, double*, int*) {
  ++rootCalls;
  g[0] = y[0];
  return 0;
}

// g1 = y - 0.5 (y = exp(-t) falls through 0.5 at ln 2), g2 = t - 0.3 (rises at 0.3)
int decayCrossings(int*, double* t, double* y, double* g, double*, int*) {
  ++rootCalls;
  g[0] = y[0] - 0.5;
  g[1] = *t - 0.3;
  return 0;
}

int noJacobian(int*, double*, double*, double*, int*, double*, int*) { return 1; }
// leaves the cleared matrix: the chord iteration then needs several iterations
int zeroJacobian(int*, double*, double*, double*, int*, double*, int*) { return 0; }
int noRoots(int*, double*, double*, double*, double*, int*) { return 0; }

// ---------------------------------------------------------------------------
// A kernel call set-up as the integration driver makes it.

struct KernelRun : KernelArguments {
  int method;  // 2 LSODE1, 3 LSODE2, 4 LSODAR
  int ng = 0;
  std::vector<int> jcross, jroot;
  OdeRhsCallback f;
  OdeJacobianCallback jac = noJacobian;
  RootCallback g = noRoots;

  KernelRun(int methodCode, OdeRhsCallback rhs, std::vector<double> y0, double tol, int crossings = 0)
      : KernelArguments(std::move(y0), tol), method(methodCode), ng(crossings), f(rhs) {
    tout = 1.0;  // the TOUT of the illegal-input cases
    info[infoVectorTolerance] = 1;
    if (method == 3) info[infoStiff] = 1;
    sizeWork(method == 2   ? lsodeDoubleWorkLength(neq, 0, 0)
             : method == 3 ? lsodeDoubleWorkLength(neq, 1, 0)
                           : lsodarDoubleWorkLength(neq, ng, 0, 0),
             method == 2   ? lsodeIntWorkLength(neq, 0)
             : method == 3 ? lsodeIntWorkLength(neq, 1)
                           : lsodarIntWorkLength(neq));
    jcross.assign(ng > 0 ? ng : 1, 0);
    jroot.assign(ng > 0 ? ng : 1, 0);
    currentState().kernels = KernelState{};
    rhsCalls = jacCalls = rootCalls = 0;
    failRhsAfter = -1;
    failRepeatedTime = 0;
  }

  int call(double to) {
    tout = to;
    KernelCall c = KernelArguments::call(currentState().kernels);
    c.f = f;
    c.jac = jac;
    if (method == 4) {
      c.g = g;
      c.NG = &ng;
      c.JCROSS = jcross.data();
      c.JROOT = jroot.data();
      return RPDOC1(c);
    }
    return RPDOB1(c);
  }

  // Integrates to tout as the driver does, going on after intermediate returns.
  void integrateTo(double tout) {
    for (int k = 0; k < 100000 && t != tout; ++k) {
      ASSERT_EQ(call(tout), 0);
      if (idid == -1) {
        info[infoStart] = 1;  // 500 steps in this call: the driver goes on
        continue;
      }
      ASSERT_GT(idid, 0) << "IDID " << idid << " at t=" << t;
      if (idid == 3) break;
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Coefficients

TEST(LsodeCoefficients, MatchPublishedFormulae) {
  double elco[12][13] = {};
  double tesco[12][3] = {};
  // BDF: order 2 is l = (2/3, 1, 1/3); order 5 has l0 = 120/274 (Byrne and Hindmarsh
  // 1975, table of the Nordsieck BDF coefficients)
  CFODE(2, elco, tesco);
  EXPECT_DOUBLE_EQ(elco[0][0], 1.0);
  EXPECT_DOUBLE_EQ(elco[1][0], 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(elco[1][2], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(elco[2][0], 6.0 / 11.0);
  EXPECT_DOUBLE_EQ(elco[4][0], 120.0 / 274.0);
  // the BDF test coefficient of order q for the order-q error estimate is (q+1)/l0
  EXPECT_DOUBLE_EQ(tesco[1][1], 3.0 / (2.0 / 3.0));
  // Adams: order 1 is the trapezoidal rule in Nordsieck form l = (1/2, 1, 1/2)...
  CFODE(1, elco, tesco);
  EXPECT_DOUBLE_EQ(elco[0][0], 1.0);
  EXPECT_DOUBLE_EQ(elco[1][0], 0.5);
  EXPECT_DOUBLE_EQ(elco[1][2], 0.5);
  // Adams-Moulton order 3: l0 = 5/12, l3 = 1/6; order 4: l0 = 3/8
  EXPECT_DOUBLE_EQ(elco[2][0], 5.0 / 12.0);
  EXPECT_DOUBLE_EQ(elco[3][0], 3.0 / 8.0);
  // error constant of the trapezoidal rule is -1/12: test coefficient 2 is 12
  EXPECT_DOUBLE_EQ(tesco[1][1], 12.0);
  // SM1 from 0.5 (order 1) down to 0.025 (order 12)
  EXPECT_DOUBLE_EQ(adamsStabilityLimit[0], 0.5);
  EXPECT_DOUBLE_EQ(adamsStabilityLimit[11], 0.025);
}

TEST(LsodeNorms, WeightedNorms) {
  const double v[2] = {3.0, -4.0};
  const double w[2] = {1.0, 1.0};
  EXPECT_DOUBLE_EQ(VNORM(2, v, w), std::sqrt(12.5));
  EXPECT_DOUBLE_EQ(VMNORM(2, v, w), 4.0);
  EXPECT_EQ(VMNORM(0, v, w), 0.0);
  // FNORM of the identity with unit weights is 1; with W = (1, 2) and all-ones 2x2
  // it is max(1*(1 + 1/2), 2*(1 + 1/2)) = 3
  const double id[4] = {1, 0, 0, 1};
  const double ones[4] = {1, 1, 1, 1};
  const double w2[2] = {1.0, 2.0};
  EXPECT_DOUBLE_EQ(FNORM(2, id, w), 1.0);
  EXPECT_DOUBLE_EQ(FNORM(2, ones, w2), 3.0);
  // the same all-ones matrix as a band with ML = MU = 1 in LINPACK storage (lda 4)
  double band[8] = {0, 0, 1, 1, 0, 1, 1, 0};
  EXPECT_DOUBLE_EQ(BNORM(2, band, 4, 1, 1, w2), 3.0);
}

// ---------------------------------------------------------------------------
// Accuracy against references

TEST(LsodeKernel, RobertsonMatchesReference) {
  // scipy Radau, rtol 1e-12, atol 1e-20. ODEPACK's LSODA (scipy 1.10 odeint) needs 1162
  // steps to 4e5 at rtol 1e-8, atol 1e-14 (1189 with an output at 40 as here).
  const double at40[3] = {0.7158270687194083, 9.185534764557791e-06, 0.28416374574583075};
  const double at4e5[3] = {0.004938274520980598, 1.9849940879546763e-08, 0.9950617056290862};
  for (int method : {3, 4}) {
    for (int analytic : {0, 1}) {
      KernelRun run(method, robertson, {1.0, 0.0, 0.0}, 1e-8);
      run.atol = {1e-14, 1e-14, 1e-14};
      run.jac = robertsonJacobian;
      run.info[infoJacobian] = analytic;
      run.integrateTo(40.0);
      for (int i = 0; i < 3; ++i) expectRelative(run.y[i], at40[i], 1e-5, "t=40");
      run.integrateTo(4e5);
      for (int i = 0; i < 3; ++i) expectRelative(run.y[i], at4e5[i], 1e-4, "t=4e5");
      EXPECT_LT(run.idata.steps, 1.1 * 1162) << "method " << method;
      EXPECT_GT(run.idata.jacobianEvaluations, 0);
      if (analytic) {
        EXPECT_EQ(jacCalls, run.idata.jacobianEvaluations);
      }
      if (!analytic) {
        EXPECT_EQ(jacCalls, 0);
      }
      if (method == 4) {
        EXPECT_EQ(run.idata.nextFamily, 2) << "LSODAR should run BDF";
      }
    }
  }
}

namespace {
// g1 = y1 - 1e-4, g2 = y3 - 0.01: the crossing functions of the LSODAR example.
int robertsonCrossings(int*, double*, double* y, double* g, double*, int*) {
  ++rootCalls;
  g[0] = y[0] - 1e-4;
  g[1] = y[2] - 0.01;
  return 0;
}
}  // namespace

// The Robertson example of the LSODE and LSODAR documentation (Hindmarsh, ODEPACK):
// rtol 1e-4, atol (1e-6, 1e-10, 1e-6), the Jacobian supplied, output at 0.4 * 10^k up to
// 4e10; LSODAR also has the crossing functions g1 = y1 - 1e-4 and g2 = y3 - 0.01.
// Where the reference numbers come from:
//  - LSODE (BDF, analytic Jacobian): ODEPACK's LSODE run through GNU Octave 7.3's lsode
//    on the same problem, outputs and tolerances ("stiff" method, Jacobian supplied):
//    405 f-evaluations and 69 Jacobians counted in the callbacks (Octave evaluates f
//    once more at the start point on its own; that call is not counted here),
//    y(0.4) = (9.851726e-01, 3.386406e-05, 1.479357e-02), y(4e10) = (-7.170560e-08,
//    -2.868223e-13, 1.000000e+00). The step count 330 is the one printed in the LSODE
//    documentation's example output, quoted from memory of that document (Octave does
//    not report steps); the f and Jacobian counts of that output agree with Octave's.
//  - LSODAR: its steps without root finding are LSODA's. ODEPACK's LSODA through
//    scipy 1.10 odeint on the same problem and outputs: 361 steps, 501 f-evaluations,
//    64 Jacobians, y(4e10) = (1.428353e-08, 5.713416e-14, 1.0). The roots of LSODA's
//    solution located by scipy's solve_ivp(method='LSODA', events=...) at the same
//    tolerances: g2 at 0.26399807, g1 at 2.07452080e7 (the tight solution, Radau at
//    rtol 1e-12, has them at 0.26401908 and 2.07954969e7: the roots belong to the
//    rtol 1e-4 solution, not to the exact one).
TEST(LsodeKernel, PublishedRobertsonExamples) {
  for (int method : {3, 4}) {
    KernelRun run(method, robertson, {1.0, 0.0, 0.0}, 1e-4, method == 4 ? 2 : 0);
    run.atol = {1e-6, 1e-10, 1e-6};
    run.jac = robertsonJacobian;
    run.info[infoJacobian] = 1;
    run.g = robertsonCrossings;
    std::vector<double> roots;
    double tout = 0.4;
    for (int k = 0; k < 12;) {
      ASSERT_EQ(run.call(tout), 0);
      ASSERT_GT(run.idid, 0);
      if (run.idid == 4) {
        roots.push_back(run.t);
        EXPECT_EQ(run.jroot[0] + run.jroot[1], 1);
        if (roots.size() == 1) {
          EXPECT_EQ(run.jroot[1], 1);
          EXPECT_NEAR(run.y[2], 0.01, 1e-12);
        } else {
          EXPECT_EQ(run.jroot[0], 1);
          EXPECT_NEAR(run.y[0], 1e-4, 1e-14);
        }
        continue;
      }
      if (k == 0 && method == 3) {
        EXPECT_NEAR(run.y[0], 9.851726e-01, 5e-7);
        EXPECT_NEAR(run.y[1], 3.386406e-05, 5e-11);
        EXPECT_NEAR(run.y[2], 1.479357e-02, 5e-9);
      }
      ++k;
      tout *= 10.0;
    }
    EXPECT_EQ(run.t, 4e10);
    if (method == 3) {
      EXPECT_EQ(run.idata.steps, 330);
      EXPECT_EQ(run.idata.fEvaluations, 405);
      EXPECT_EQ(run.idata.jacobianEvaluations, 69);
      expectRelative(run.y[0], -7.170560e-08, 1e-5, "LSODE y1(4e10)");
      expectRelative(run.y[1], -2.868223e-13, 1e-5, "LSODE y2(4e10)");
    } else {
      EXPECT_EQ(run.idata.steps, 361);
      EXPECT_EQ(run.idata.fEvaluations, 501);
      EXPECT_EQ(run.idata.jacobianEvaluations, 64);
      expectRelative(run.y[0], 1.428353e-08, 1e-5, "LSODAR y1(4e10)");
      expectRelative(run.y[1], 5.713416e-14, 1e-5, "LSODAR y2(4e10)");
      ASSERT_EQ(roots.size(), 2u);
      expectRelative(roots[0], 0.26399807, 1e-7, "root of g2");
      expectRelative(roots[1], 2.07452080e7, 1e-7, "root of g1");
    }
  }
}

TEST(LsodeKernel, OscillatorReturnsAfterOnePeriod) {
  // LSODE1 against ODEPACK's LSODE through GNU Octave 7.3's lsode ("non-stiff",
  // rtol = atol = 1e-10, output at 2 pi): y = (0.999999992988, 1.91890047602e-09) with
  // 146 f-evaluations (Octave's own extra call at the start not counted): the Adams
  // formulae with the RMS norm land 7e-9 from the start point.
  const double period = 2.0 * std::acos(-1.0);
  for (int method : {2, 4}) {
    KernelRun run(method, oscillator, {1.0, 0.0}, 1e-10);
    run.integrateTo(period);
    EXPECT_NEAR(run.y[0], 1.0, 1e-7) << method;
    EXPECT_NEAR(run.y[1], 0.0, 1e-7) << method;
    EXPECT_EQ(run.t, period);
    if (method == 2) {
      EXPECT_NEAR(run.y[0], 0.999999992988, 1e-11);
      EXPECT_NEAR(run.y[1], 1.91890047602e-09, 1e-11);
      EXPECT_EQ(run.idata.fEvaluations, 146);
    }
    if (method == 4) {
      EXPECT_EQ(run.idata.nextFamily, 1) << "a non-stiff problem stays Adams";
      EXPECT_EQ(run.idata.jacobianEvaluations, 0);
    }
  }
}

TEST(LsodeKernel, VanDerPolSwitchesToBdf) {
  // x1(3000) = -1.5106069367597525 (scipy Radau, rtol 1e-12). At rtol = atol = 1e-6,
  // output only at 3000, with finite-difference Jacobians:
  //  - ODEPACK's LSODE through GNU Octave 7.3's lsode ("stiff"): 2388 f-evaluations
  //    (Octave's own extra call not counted), x1(3000) = -1.510228189;
  //  - ODEPACK's LSODA through scipy 1.10 odeint: 1305 steps, 138 Jacobians, 2549
  //    f-evaluations, last switch (to BDF) at t = 2421.29677. The f count differs a
  //    little because the difference increments scale with the unit roundoff, 1e-14
  //    here and 2.2e-16 there.
  const double reference = -1.5106069367597525;
  KernelRun bdf(3, vanDerPol, {2.0, 0.0}, 1e-6);
  bdf.integrateTo(3000.0);
  KernelRun lsodar(4, vanDerPol, {2.0, 0.0}, 1e-6);
  lsodar.integrateTo(3000.0);
  expectRelative(bdf.y[0], reference, 1e-3, "LSODE2");
  expectRelative(lsodar.y[0], reference, 1e-3, "LSODAR");
  EXPECT_NEAR(bdf.y[0], -1.510228189, 1e-8);
  EXPECT_EQ(bdf.idata.fEvaluations, 2388);
  EXPECT_EQ(lsodar.idata.steps, 1305);
  EXPECT_EQ(lsodar.idata.jacobianEvaluations, 138);
  expectRelative(lsodar.idata.fEvaluations, 2549, 0.02, "LSODAR f-evaluations");
  expectRelative(lsodar.rdata.lastSwitchTime, 2421.29677, 1e-6, "last switch");
  EXPECT_EQ(lsodar.idata.nextFamily, 2);
  EXPECT_LT(lsodar.idata.steps, 2 * bdf.idata.steps);
}

TEST(LsodarKernel, BouncingBallFindsEachBounce) {
  // h(0) = 1, v(0) = 0, g = 9.81, restitution 0.8: the first bounce at sqrt(2/g), each
  // later flight 2 * 0.8^k * sqrt(2/g) long. Each flight also starts from the state the
  // kernel returned, so that a bounce must come 2 v / g after the restart.
  const double first = std::sqrt(2.0 / 9.81);
  KernelRun run(4, fallingBall, {1.0, 0.0}, 1e-10, 1);
  run.g = ballHeight;
  run.jcross[0] = -1;
  double expected = first;
  double flight = 2.0 * first;
  double local = first;
  for (int bounce = 0; bounce < 6; ++bounce) {
    for (int k = 0; k < 10000; ++k) {
      ASSERT_EQ(run.call(10.0), 0);
      ASSERT_GT(run.idid, 0);
      if (run.idid == 4) break;
    }
    ASSERT_EQ(run.idid, 4);
    EXPECT_EQ(run.jroot[0], 1);
    EXPECT_NEAR(run.t, expected, 1e-9) << "bounce " << bounce;
    EXPECT_NEAR(run.t, local, 1e-10) << "bounce " << bounce;
    EXPECT_NEAR(run.y[0], 0.0, 1e-10);
    // the event: the ball leaves the floor with 0.8 times its speed; restart
    run.y[0] = 0.0;
    run.y[1] = -0.8 * run.y[1];
    run.info[infoStart] = 0;
    local = run.t + 2.0 * run.y[1] / 9.81;
    flight *= 0.8;
    expected += flight;
  }
}

TEST(LsodarKernel, CrossingDirectionsFilterSignChanges) {
  // g1 = y - 0.5 falls through 0 at ln 2, g2 = t - 0.3 rises through 0 at 0.3.
  // JCROSS(i) = 1 reports only rises of g_i, -1 only falls, 0 both.
  struct Case {
    int jcross[2];
    double rootTime;  // first reported root
    int jroot[2];
  } cases[] = {
      {{0, 0}, 0.3, {0, 1}},               // both count: t = 0.3 comes first
      {{0, -1}, std::log(2.0), {1, 0}},    // the rise of g2 filtered: g1 falls at ln 2
      {{1, 1}, 0.3, {0, 1}},               // the fall of g1 filtered: g2 rises at 0.3
  };
  for (const Case& c : cases) {
    KernelRun run(4, decay, {1.0}, 1e-9, 2);
    run.g = decayCrossings;
    run.jcross = {c.jcross[0], c.jcross[1]};
    for (int k = 0; k < 1000; ++k) {
      ASSERT_EQ(run.call(2.0), 0);
      if (run.idid == 4 || run.idid == 3) break;
    }
    ASSERT_EQ(run.idid, 4);
    EXPECT_NEAR(run.t, c.rootTime, 1e-8);
    // the returned point is a root of the interpolated solution
    if (c.jroot[0] == 1) {
      EXPECT_NEAR(run.y[0], 0.5, 1e-12);
    }
    EXPECT_EQ(run.jroot[0], c.jroot[0]);
    EXPECT_EQ(run.jroot[1], c.jroot[1]);
  }
  // JCROSS = (1, -1) filters both: the fall of g1 and the rise of g2 are never
  // reported, and the call reaches TOUT
  KernelRun run(4, decay, {1.0}, 1e-9, 2);
  run.g = decayCrossings;
  run.jcross = {1, -1};
  ASSERT_EQ(run.call(2.0), 0);
  EXPECT_EQ(run.idid, 3);
  EXPECT_NEAR(run.y[0], std::exp(-2.0), 1e-7);
}

TEST(LsodarKernel, RootsAtTheOutputTime) {
  // g = t - 0.5 is exactly zero at TOUT = 0.5, the right end of the interval checked:
  // it is reported whatever its direction (here it rises, JCROSS asks for falls), and
  // not again when the integration goes on. g = t - (0.5 - 2e-15) has its root within
  // rounding of TOUT: the trial point is moved onto TOUT, so T is exactly 0.5.
  struct Case {
    double offset;
    int jcross;
  } cases[] = {{0.0, -1}, {2e-15, 0}};
  for (const Case& c : cases) {
    static double rootOffset;
    rootOffset = c.offset;
    KernelRun run(4, decay, {1.0}, 1e-8, 1);
    run.g = [](int*, double* t, double*, double* g, double*, int*) {
      g[0] = *t - (0.5 - rootOffset);
      return 0;
    };
    run.jcross[0] = c.jcross;
    ASSERT_EQ(run.call(0.5), 0);
    EXPECT_EQ(run.idid, 4) << c.offset;
    EXPECT_EQ(run.t, 0.5) << c.offset;
    EXPECT_EQ(run.jroot[0], 1);
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, 3) << c.offset;
    EXPECT_EQ(run.t, 1.0);
  }
}

TEST(LsodarKernel, OneStepModeAfterARootReturnsTheStepEnd) {
  KernelRun run(4, decay, {1.0}, 1e-9, 2);
  run.g = decayCrossings;
  run.info[infoEveryStep] = 1;
  for (int k = 0; k < 1000 && run.idid != 4; ++k) ASSERT_EQ(run.call(2.0), 0);
  ASSERT_EQ(run.idid, 4);
  EXPECT_NEAR(run.t, 0.3, 1e-12);
  const int steps = run.idata.steps;
  const double stepEnd = run.rdata.timeReached;
  EXPECT_GT(stepEnd, run.t);
  // the next call returns at the end of the step that held the root, without a step
  ASSERT_EQ(run.call(2.0), 0);
  EXPECT_EQ(run.idid, 1);
  EXPECT_EQ(run.t, stepEnd);
  EXPECT_EQ(run.idata.steps, steps);
  EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-8);
}

TEST(LsodarKernel, RootAtInitialPointIsAnError) {
  // g = t - 0.3 is zero at the start and not just after it: fine; g = y - 1 with
  // y' = 0 stays zero: error 20
  KernelRun run(4, [](int*, double*, double*, double* yd, double*, int*) { yd[0] = 0.0; return 0; },
                {1.0}, 1e-6, 1);
  run.g = [](int*, double*, double* y, double* g, double*, int*) { g[0] = y[0] - 1.0; return 0; };
  std::string out = captured([&] { EXPECT_EQ(run.call(1.0), 1); });
  EXPECT_NE(out.find("A root too near to initial point detected."), std::string::npos) << out;
  EXPECT_EQ(run.info[infoStart], -1);
}

// ---------------------------------------------------------------------------
// Task modes and IDID

TEST(LsodeKernel, OneStepModeReturnsIntermediate) {
  for (int method : {2, 3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-8);
    run.info[infoEveryStep] = 1;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, 1) << method;
    EXPECT_EQ(run.idata.steps, 1);
    EXPECT_EQ(run.t, run.rdata.timeReached);
    const double t1 = run.t;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, 1);
    EXPECT_EQ(run.idata.steps, 2);
    EXPECT_GT(run.t, t1);
    EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-7);
  }
}

TEST(LsodeKernel, FirstStepSize) {
  // y = 0, y' = 0 (the decay from 0), rtol 0, atol 1e-6: no component gives a tolerance,
  // so tol is raised to 100 * 1e-14 and the first step is sqrt(tol) * |TOUT| = 1e-6,
  // taken as it is (the error test passes trivially); an HMAX below it scales it down.
  struct Case {
    double hmax;  // 0: none
    double firstStep;
  } cases[] = {{0.0, 1e-6}, {1e-7, 1e-7}};
  for (const Case& c : cases) {
    for (int method : {2, 3, 4}) {
      KernelRun run(method, decay, {0.0}, 1e-6);
      run.rtol[0] = 0.0;
      run.info[infoEveryStep] = 1;
      if (c.hmax > 0.0) {
        run.info[infoMaxStep] = 1;
        run.rdata.hmax = c.hmax;
      }
      ASSERT_EQ(run.call(1.0), 0);
      EXPECT_EQ(run.idid, 1);
      EXPECT_NEAR(run.rdata.lastStep, c.firstStep, 1e-12 * c.firstStep) << method;
    }
  }
}

TEST(LsodeKernel, OrderLimitsSetTheWorkLength) {
  // IDUM(17) is the double work length needed: 20 + (MAXORD+1)*N + matrix + 3*N
  struct Case {
    int method;
    int maxord;  // -1: INFO(9) = 0
    int needed;
  } cases[] = {
      {2, -1, 20 + 13 * 3 + 3 * 3},             // Adams up to order 12
      {2, 0, 20 + 13 * 3 + 3 * 3},              // 0 means the method's maximum
      {2, 3, 20 + 4 * 3 + 3 * 3},               // limited to 3
      {3, 7, 20 + 6 * 3 + (3 * 3 + 2) + 3 * 3}, // BDF: 7 is reduced to 5
  };
  for (const Case& c : cases) {
    KernelRun run(c.method, decay, {1.0, 2.0, 3.0}, 1e-6);
    if (c.maxord >= 0) {
      run.info[infoMaxOrder] = 1;
      run.idata.maxord = c.maxord;
    }
    ASSERT_EQ(run.call(1.0), 0) << c.method << " " << c.maxord;
    EXPECT_EQ(run.idid, 3);
    EXPECT_EQ(run.idum[16], c.needed) << c.method << " " << c.maxord;
    EXPECT_LE(run.idata.lastOrder, c.maxord > 0 ? std::min(c.maxord, 5) : 12);
  }
}

TEST(LsodeKernel, FailedErrorTestsAreAcceptedAtHmin) {
  // tolerances far below what steps of HMIN = 0.05 can meet, starting at HMIN: a step
  // whose error test fails there is accepted (no IDID -6), and the call reaches TOUT
  // y' = cos(10 t) does not depend on y, so the corrector converges at once and only the
  // error test fails
  for (int method : {2, 3, 4}) {
    KernelRun run(method, [](int*, double* t, double*, double* yd, double*, int*) {
      yd[0] = std::cos(10.0 * *t);
      return 0;
    }, {0.0}, 1e-11);
    run.info[infoMinStep] = 1;
    run.rdata.hmin = 0.05;
    run.info[infoInitialStep] = 1;
    run.rdata.h0 = 0.05;
    run.info[infoEveryStep] = 1;
    double smallest = 1.0;
    for (int k = 0; k < 200 && run.t < 1.0; ++k) {
      ASSERT_EQ(run.call(1.0), 0);
      ASSERT_EQ(run.idid, 1) << method << " at t=" << run.t;
      smallest = std::min(smallest, run.rdata.lastStep);
    }
    EXPECT_GE(run.t, 1.0) << method;
    EXPECT_GE(smallest, 0.05 * (1.0 - 1e-12)) << method;
    EXPECT_LT(run.idata.steps, 40) << method;
  }
}

TEST(LsodeKernel, StopTimeIsNeverPassed) {
  for (int method : {2, 3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-8);
    run.info[infoUseTstop] = 1;
    run.rdata.tstop = 0.75;
    for (int k = 0; k < 100; ++k) {
      ASSERT_EQ(run.call(0.75), 0);
      if (run.idid != 1) break;
    }
    // the last step is shortened to end just before TSTOP, which counts as hit
    EXPECT_EQ(run.idid, 2) << method;
    EXPECT_EQ(run.t, 0.75);
    EXPECT_NEAR(run.rdata.timeReached, 0.75, 1e-12);
    EXPECT_LE(run.rdata.timeReached, 0.75);
    EXPECT_NEAR(run.y[0], std::exp(-0.75), 1e-7);
  }
}

namespace {
// Answers a step-event query (CallStatus word 2 = 1) with "yes" from t = 0.5 on.
int decayWithStepEvents(int* callStatus, double* t, double* y, double* yd, double* rpar, int* ipar) {
  if (callStatus[callStepQuery] == 1) {
    callStatus[callStepQuery] = *t >= 0.5 ? 1 : 0;
    return 0;
  }
  return decay(callStatus, t, y, yd, rpar, ipar);
}
}  // namespace

TEST(LsodeKernel, StepEventAfterAnAcceptedStep) {
  KernelRun run(2, decayWithStepEvents, {1.0}, 1e-8);
  run.info[infoStepEvents] = 1;
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(run.call(0.1 * (k + 1)), 0);
    if (run.idid == 5) break;
    ASSERT_EQ(run.idid, 3);
  }
  ASSERT_EQ(run.idid, 5);
  // the query is made at the end of an accepted step, with the values there
  EXPECT_EQ(run.t, run.rdata.timeReached);
  EXPECT_GE(run.t, 0.5);
  EXPECT_LT(run.t - run.rdata.lastStep, 0.5);
  EXPECT_NEAR(run.y[0], std::exp(-run.t), 1e-7);
  EXPECT_EQ(run.info[infoStart], 1);
}

TEST(LsodeKernel, HmaxLimitsTheSteps) {
  KernelRun run(2, decay, {1.0}, 1e-6);
  run.info[infoMaxStep] = 1;
  run.rdata.hmax = 0.01;
  run.integrateTo(1.0);
  EXPECT_LE(run.rdata.lastStep, 0.01 * (1 + 1e-12));
  EXPECT_GE(run.idata.steps, 100);
}

TEST(LsodeKernel, ToutEqualTFirstCalls) {
  KernelRun run(2, decay, {1.0}, 1e-6);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(run.call(0.0), 0);
    EXPECT_EQ(run.info[infoStart], 0);
  }
  std::string out = captured([&] { EXPECT_EQ(run.call(0.0), 1); });
  EXPECT_NE(out.find("An apparent infinite loop has been detected."), std::string::npos);
}

TEST(LsodeKernel, IllegalInputsArePrinted) {
  const std::vector<int> all = {2, 3, 4};
  const std::vector<int> chord = {3, 4};  // methods that use a banded matrix
  const std::vector<int> lsodar = {4};
  struct Case {
    const char* what;
    std::function<void(KernelRun&)> spoil;
    int code;
    std::vector<int> methods;
    std::function<std::string(const KernelRun&)> values;  // the filled-in part, or null
  } cases[] = {
      {"INFO word 2", [](KernelRun& r) { r.info[infoEveryStep] = 2; }, 1, all, nullptr},
      {"no equations", [](KernelRun& r) { r.neq = 0; }, 2, all,
       [](const KernelRun&) { return std::string("NEQ (=0) <= 0."); }},
      {"negative rtol", [](KernelRun& r) { r.rtol[0] = -1.0; }, 6, all, nullptr},
      {"negative atol", [](KernelRun& r) { r.atol[0] = -1.0; }, 7, all, nullptr},
      {"short DUM", [](KernelRun& r) { r.ldum -= 1; }, 4, all,
       [](const KernelRun& r) {
         return "DUM is " + std::to_string(r.ldum + 1) + ",\nexceeds actual length = " +
                std::to_string(r.ldum) + ".";
       }},
      {"short IDUM", [](KernelRun& r) { r.lidum -= 1; }, 5, all,
       [](const KernelRun& r) {
         return "IDUM is " + std::to_string(r.lidum + 1) + ",\nexceeds actual length = " +
                std::to_string(r.lidum) + ".";
       }},
      {"TSTOP before TOUT", [](KernelRun& r) { r.info[infoUseTstop] = 1; r.rdata.tstop = 0.5; },
       9, all, [](const KernelRun&) { return std::string("TSTOP (=5.000000e-01) before TOUT (=1.000000e+00)"); }},
      {"negative HMAX", [](KernelRun& r) { r.info[infoMaxStep] = 1; r.rdata.hmax = -1.0; }, 10,
       all, nullptr},
      {"H0 backwards", [](KernelRun& r) { r.info[infoInitialStep] = 1; r.rdata.h0 = -0.1; }, 11,
       all, nullptr},
      {"TOUT too close", [](KernelRun& r) { r.t = 1.0; r.tout = 1.0 + 1e-15; }, 14, all, nullptr},
      {"ML too large", [](KernelRun& r) { r.info[infoBanded] = 1; r.idata.ml = 1; }, 16, chord,
       [](const KernelRun&) { return std::string("ML (=1) of Jacobian"); }},
      {"negative MU", [](KernelRun& r) { r.info[infoBanded] = 1; r.idata.mu = -1; }, 17, chord,
       [](const KernelRun&) { return std::string("MU (=-1) of Jacobian"); }},
      {"negative NG", [](KernelRun& r) { r.ng = -1; }, 19, lsodar,
       [](const KernelRun&) { return std::string("NG (=-1) < 0."); }},
      {"JCROSS 2", [](KernelRun& r) { r.ng = 1; r.jcross[0] = 2; }, 23, lsodar,
       [](const KernelRun&) { return std::string("(JCROSS(1) = 2.000000e+00)."); }},
      {"negative HMIN", [](KernelRun& r) { r.info[infoMinStep] = 1; r.rdata.hmin = -1.0; }, 42,
       all, nullptr},
      {"negative MAXORD", [](KernelRun& r) { r.info[infoMaxOrder] = 1; r.idata.maxord = -1; }, 3,
       all, nullptr},
      {"zero tolerances", [](KernelRun& r) { r.rtol[0] = 0.0; r.atol[0] = 0.0; }, 43, all,
       [](const KernelRun&) { return std::string("EWT (1) (=0.000000e+00) is negative."); }},
  };
  for (auto& c : cases) {
    for (int method : c.methods) {
      KernelRun run(method, decay, {1.0}, 1e-6);
      c.spoil(run);
      std::string out = captured([&] { EXPECT_EQ(run.call(run.tout), 1) << c.what; });
      // the template's fixed text up to its first placeholder
      std::string text = IntegratorErrorTexts[c.code];
      text = text.substr(0, text.find('%'));
      EXPECT_NE(out.find(text), std::string::npos) << c.what << " / " << method << ": " << out;
      if (c.values) {
        EXPECT_NE(out.find(c.values(run)), std::string::npos) << c.what << " / " << method << ": " << out;
      }
      EXPECT_EQ(run.info[infoStart], -1);
      // the next call is rejected with error 21 (unless the work arrays cannot even hold
      // the fixed slots: that is checked first)
      if (run.lidum < 20) continue;
      std::string again = captured([&] { EXPECT_EQ(run.call(run.tout), 1); });
      EXPECT_NE(again.find("INFO(1) = -1."), std::string::npos) << c.what << " / " << method << ": " << again;
    }
  }
}

TEST(LsodeKernel, WorkLengthsBeyondTheIntRangeAreRefused) {
  // The full iteration matrix of 46341 equations alone has more than 2^31 - 1 elements:
  // the needed length is computed wide and refused with a message naming it, before any
  // work array is touched.
  EXPECT_EQ(lsodeDoubleWorkLength(46341, 1, 0), 20 + 6LL * 46341 + 46341LL * 46341 + 2 + 3 * 46341);
  EXPECT_EQ(lsodarDoubleWorkLength(46341, 2, 0, 0), 20 + 6 + 6LL * 46341 + 46341LL * 46341 + 2 + 3 * 46341);
  for (int method : {3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-6);
    run.neq = 46341;
    run.y.assign(run.neq, 1.0);
    run.rtol.assign(run.neq, 1e-6);
    run.atol.assign(run.neq, 1e-6);
    run.ldum = 100;
    run.lidum = 100;
    run.dum.assign(100, 0.0);
    run.idum.assign(100, 0);
    std::string out = captured([&] { EXPECT_EQ(run.call(1.0), 1); });
    const long long needed =
        method == 3 ? lsodeDoubleWorkLength(46341, 1, 0) : lsodarDoubleWorkLength(46341, 0, 0, 0);
    EXPECT_NE(out.find("Length needed for double precision work array DUM is " +
                       std::to_string(needed) + ",\nexceeds the largest possible length = "
                       "2147483647.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(run.info[infoStart], -1);
  }
}

TEST(LsodeKernel, FifthIllegalInputInARowPrintsTheRepeatText) {
  const std::string specific = IntegratorErrorTexts[6];
  const std::string repeated = IntegratorErrorTexts[22];
  for (int method : {2, 3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-6);
    run.rtol[0] = -1.0;
    for (int k = 1; k <= 5; ++k) {
      run.info[infoStart] = 0;
      std::string out = captured([&] { EXPECT_EQ(run.call(1.0), 1); });
      EXPECT_EQ(out.find(specific) != std::string::npos, k < 5) << k << ": " << out;
      EXPECT_EQ(out.find(repeated) != std::string::npos, k == 5) << k << ": " << out;
    }
    // a good call clears the count
    run.rtol[0] = 1e-6;
    run.info[infoStart] = 0;
    ASSERT_EQ(run.call(1.0), 0);
    run.rtol[0] = -1.0;
    run.info[infoStart] = 0;
    std::string out = captured([&] { EXPECT_EQ(run.call(2.0), 1); });
    EXPECT_NE(out.find(specific), std::string::npos) << out;
  }
}

TEST(LsodeKernel, TolerancesTooSmallAtTheFirstStep) {
  // 1e-14 * |y| / (1e-30) far above 1: IDID -2 at the first step with twice the factor
  for (int method : {2, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-30);
    run.rtol[0] = 0.0;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, -2);
    const double factor = 1e-14 * 1.0 / 1e-30;
    EXPECT_NEAR(run.rdata.toleranceScale, (method == 4 ? 200.0 : 2.0) * factor, 1e-6 * factor);
    EXPECT_EQ(run.t, 0.0);
    // the tolerances are raised by that factor, and going on after the warning takes the
    // first step from the start point with them: y' = -y reaches exp(-1)
    EXPECT_EQ(run.atol[0], 1e-30 * run.rdata.toleranceScale);
    EXPECT_EQ(run.rtol[0], 0.0);
    run.info[infoStart] = 1;
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_EQ(run.idid, ididToutReached);
    EXPECT_EQ(run.t, 1.0);
    EXPECT_NEAR(run.y[0], std::exp(-1.0), 1e-9);
    // a continuation that no first call set up is refused with a real message
    KernelRun fresh(method, decay, {1.0}, 1e-6);
    fresh.info[infoStart] = 1;
    std::string out = captured([&] { EXPECT_EQ(fresh.call(1.0), 1); });
    EXPECT_EQ(out.find("Wrong error text"), std::string::npos) << out;
    EXPECT_NE(out.find("INFO(1) = 1, but integrator was not initialized."), std::string::npos) << out;
  }
}

TEST(LsodeKernel, TooSmallStepWarningIsLimited) {
  // at T = 1e10 a step of at most 1e-7 leaves T unchanged (T + H = T): warning 36 at
  // every step, printed 10 times by LSODE and 5 times by LSODAR, the last one followed
  // by text 50 with that count; the integration goes on (here until the step limit)
  const std::string warning = IntegratorErrorTexts[36];
  const std::string head36 = warning.substr(0, warning.find('%'));
  for (int method : {2, 3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-6);
    run.t = 1e10;
    run.info[infoMaxStep] = 1;
    run.rdata.hmax = 1e-7;
    std::string out = captured([&] { ASSERT_EQ(run.call(1e10 + 1.0), 0); });
    EXPECT_EQ(run.idid, -1) << method;
    const size_t printings = method == 4 ? 5 : 10;
    size_t count = 0;
    for (size_t p = out.find(head36); p != std::string::npos; p = out.find(head36, p + 1)) ++count;
    EXPECT_EQ(count, printings) << method << ": " << out;
    EXPECT_NE(out.find("Above warning will be suppressed in the sequel, printed (" +
                       std::to_string(printings) + ") times."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Warning message"), std::string::npos) << out;
    EXPECT_NE(out.find("(T + H = T on the next step). Solver will continue."), std::string::npos);
    run.info[infoStart] = 1;
    out = captured([&] { ASSERT_EQ(run.call(1e10 + 1.0), 0); });
    EXPECT_EQ(out.find(head36), std::string::npos) << out;
  }
}

TEST(LsodeKernel, OutputTimeBehindTheLastStepIsAnInterpolationError) {
  // a continuation call whose TOUT lies before the last step's interval cannot be served
  // from the history: error 49 with TOUT and the interval, result 1
  const std::string text = IntegratorErrorTexts[49];
  for (int method : {2, 3, 4}) {
    KernelRun run(method, decay, {1.0}, 1e-6);
    ASSERT_EQ(run.call(1.0), 0);
    ASSERT_EQ(run.idid, 3);
    std::string out = captured([&] { EXPECT_EQ(run.call(0.1), 1); });
    EXPECT_NE(out.find(text.substr(0, text.find('%'))), std::string::npos) << out;
    EXPECT_NE(out.find("T (=1.000000e-01)"), std::string::npos) << out;
    EXPECT_EQ(run.info[infoStart], -1);
  }
}

TEST(LsodeKernel, FailedEvaluationsEndTheCall) {
  // the initial derivatives fail: result 1, no message of the kernel
  KernelRun run(3, robertson, {1.0, 0.0, 0.0}, 1e-6);
  failRhsAfter = 0;
  std::string out = captured([&] { EXPECT_EQ(run.call(1.0), 1); });
  EXPECT_EQ(run.info[infoStart], -1);
  // failures inside the corrector are reported and handled as corrector failures:
  // every evaluation at the time of the previous one fails (the corrector's
  // re-evaluations), the first one of each step succeeds
  for (int method : {2, 3, 4}) {
    KernelRun later(method, robertson, {1.0, 0.0, 0.0}, 1e-6);
    later.jac = zeroJacobian;
    later.info[infoJacobian] = 1;
    later.integrateTo(1.0);
    failRhsAfter = rhsCalls;
    failRepeatedTime = 1;
    int result = 0;
    out = captured([&] { result = later.call(2.0); });
    EXPECT_NE(out.find("Solver will attempt to handle this problem."), std::string::npos) << method;
    // the call either got through with smaller steps, gave up with IDID -7, or met a
    // failing evaluation outside the corrector (result 1)
    if (result == 0) {
      EXPECT_TRUE(later.idid == 3 || later.idid == -7 || later.idid == -1) << later.idid;
    }
  }
}

TEST(LsodeKernel, NonFiniteDerivativesFailTheStep) {
  // derivatives that turn NaN after t = 0.5 never pass the corrector's test: the steps
  // shrink towards t = 0.5 and the call fails (corrector failures or too much work)
  // instead of carrying NaN on
  for (int method : {2, 3, 4}) {
    KernelRun run(method, [](int*, double* t, double* y, double* yd, double*, int*) {
      yd[0] = *t > 0.5 ? std::nan("") : -y[0];
      return 0;
    }, {1.0}, 1e-6);
    ASSERT_EQ(run.call(1.0), 0);
    EXPECT_TRUE(run.idid == -7 || run.idid == -6 || run.idid == -1) << run.idid;
    EXPECT_LE(run.t, 0.5 + 1e-9);
    EXPECT_FALSE(std::isnan(run.y[0]));
  }
}

TEST(LsodeKernel, TooMuchWork) {
  KernelRun run(2, oscillator, {1.0, 0.0}, 1e-10);
  ASSERT_EQ(run.call(1e5), 0);
  EXPECT_EQ(run.idid, -1);
  EXPECT_EQ(run.idata.steps, 500);
  EXPECT_EQ(run.t, run.rdata.timeReached);
}

// ---------------------------------------------------------------------------
// Iteration matrix by column groups

namespace {

// A tridiagonal test system y_i' = -2 y_i + y_{i-1} + y_{i+1} + 0.1 y_i^2 (n = 6),
// with the groups {1,4}, {2,5}, {3,6}.
const int groupedN = 6;
double tridiagonalScale = 1.0;  // 1000 makes the system stiff
int tridiagonalSize = groupedN;  // fewer: the system after states were dropped
int tridiagonal(int*, double*, double* y, double* yd, double*, int*) {
  ++rhsCalls;
  for (int i = 0; i < tridiagonalSize; ++i) {
    yd[i] = -2.0 * y[i] + 0.1 * y[i] * y[i];
    if (i > 0) yd[i] += y[i - 1];
    if (i + 1 < tridiagonalSize) yd[i] += y[i + 1];
    yd[i] *= tridiagonalScale;
  }
  return 0;
}

std::vector<int> tridiagonalGroups() {
  std::vector<int> t = {3, 2, 1, 4, 2, 2, 5, 2, 3, 6};
  // row map: group g touches row i through its column within i-1..i+1
  for (int g = 1; g <= 3; ++g) {
    for (int i = 1; i <= groupedN; ++i) {
      int c = 0;
      for (int j : {g, g + 3}) {
        if (std::abs(i - j) <= 1) c = j;
      }
      t.push_back(c);
    }
  }
  return t;
}

}  // namespace

TEST(JacobianGroups, TableIsUsedOnlyWhenItFits) {
  std::vector<int> t = tridiagonalGroups();
  JacobianGroupView view;
  EXPECT_EQ(openJacobianGroups(t.data(), static_cast<int>(t.size()), 6, &view), 1);
  EXPECT_EQ(view.nGroups, 3);
  EXPECT_EQ(jacobianGroupSize(&view, 2), 2);
  EXPECT_EQ(jacobianGroupColumns(&view, 3)[1], 6);
  // fewer equations than the table's states (states dropped at an event): not used
  EXPECT_EQ(openJacobianGroups(t.data(), static_cast<int>(t.size()), 5, &view), 0);
  // no table, nGroups 0, or nGroups >= N
  EXPECT_EQ(openJacobianGroups(nullptr, 0, 6, &view), 0);
  std::vector<int> zero = {0};
  EXPECT_EQ(openJacobianGroups(zero.data(), 1, 6, &view), 0);
  // a table shorter than its lists claim
  EXPECT_EQ(openJacobianGroups(t.data(), 12, 6, &view), 0);
  // a row-map entry that is not a column of its group
  std::vector<int> bad = t;
  bad[10] = 2;
  EXPECT_EQ(openJacobianGroups(bad.data(), static_cast<int>(bad.size()), 6, &view), 0);
  // state 4 in two groups and state 6 in none, the row map naming members only
  std::vector<int> twice = t;
  twice[9] = 4;
  for (size_t k = 22; k < twice.size(); ++k)
    if (twice[k] == 6) twice[k] = 4;
  EXPECT_EQ(openJacobianGroups(twice.data(), static_cast<int>(twice.size()), 6, &view), 0);
}

TEST(LsodeKernel, BandedDifferencesAgreeWithFullMatrix) {
  // the tridiagonal system with a banded iteration matrix (ML = MU = 1, differences by
  // band-separated column groups) against the full difference matrix; stiff, so that
  // LSODAR runs the BDF formulae too
  tridiagonalScale = 1000.0;
  for (int method : {3, 4}) {
    std::vector<double> y0 = {0.1, 0.5, -0.3, 0.8, 1.2, -0.7};
    KernelRun full(method, tridiagonal, y0, 1e-8);
    full.integrateTo(5.0);
    KernelRun banded(method, tridiagonal, y0, 1e-8);
    banded.info[infoBanded] = 1;
    banded.idata.ml = 1;
    banded.idata.mu = 1;
    banded.integrateTo(5.0);
    for (int i = 0; i < groupedN; ++i) EXPECT_NEAR(banded.y[i], full.y[i], 1e-6) << method;
    EXPECT_GT(banded.idata.jacobianEvaluations, 0);
  }
  tridiagonalScale = 1.0;
}

TEST(JacobianGroups, GroupedMatrixEqualsColumnByColumn) {
  std::vector<int> table = tridiagonalGroups();
  // the matrix P^-1 of PRJA for the first n states, with or without the table (made for
  // groupedN states)
  auto formMatrix = [&](bool grouped, int n, std::vector<double>& matrix, int& evaluations) {
    LsodeSavedState s{};
    LsodarSwitchState sw{};
    tridiagonalSize = n;
    s.N = n;
    s.NYH = n;
    s.H = 0.01;
    s.EL0 = 1.0;
    s.UROUND = 1e-14;
    s.MITER = 2;
    std::vector<double> y = {0.1, 0.5, -0.3, 0.8, 1.2, -0.7};
    y.resize(n);
    std::vector<double> yh = y, ewt(n, 1e4), savf(n), acor(n);
    std::vector<double> wm(n * n + 2);
    std::vector<int> iwm(20 + n);
    wm[0] = std::sqrt(1e-14);
    int callStatus[3] = {};
    double t = 0.0;
    int neq = n;
    tridiagonal(callStatus, &t, y.data(), savf.data(), nullptr, nullptr);
    MultistepWork w{&neq, y.data(), yh.data(), ewt.data(), savf.data(), acor.data(), wm.data(),
                    iwm.data(), callStatus, tridiagonal, noJacobian, nullptr, nullptr};
    w.jacobianGroups = grouped ? table.data() : nullptr;
    w.jacobianGroupsLength = grouped ? static_cast<int>(table.size()) : 0;
    EXPECT_EQ(PRJA(s, sw, w), 0);
    EXPECT_EQ(s.IERPJ, 0);
    evaluations = s.NFE;
    // undo the factorisation by solving for the unit vectors: compare P^-1 instead
    matrix.assign(n * n, 0.0);
    for (int j = 0; j < n; ++j) {
      std::vector<double> e(n, 0.0);
      e[j] = 1.0;
      SOLSY(s, w, e.data());
      for (int i = 0; i < n; ++i) matrix[i + j * n] = e[i];
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(y[i], yh[i]) << "state restored";
    tridiagonalSize = groupedN;
  };
  std::vector<double> byGroups, byColumns;
  int groupEvaluations = 0, columnEvaluations = 0;
  formMatrix(true, groupedN, byGroups, groupEvaluations);
  formMatrix(false, groupedN, byColumns, columnEvaluations);
  EXPECT_EQ(groupEvaluations, 3);
  EXPECT_EQ(columnEvaluations, groupedN);
  for (int k = 0; k < groupedN * groupedN; ++k) EXPECT_NEAR(byGroups[k], byColumns[k], 1e-9);

  // after the model dropped a state the table no longer fits: column by column
  const int fewer = groupedN - 1;
  std::vector<double> shrunk, shrunkReference;
  int shrunkEvaluations = 0, referenceEvaluations = 0;
  formMatrix(true, fewer, shrunk, shrunkEvaluations);
  formMatrix(false, fewer, shrunkReference, referenceEvaluations);
  EXPECT_EQ(shrunkEvaluations, fewer);
  EXPECT_EQ(referenceEvaluations, fewer);
  for (int k = 0; k < fewer * fewer; ++k) EXPECT_EQ(shrunk[k], shrunkReference[k]);
}

TEST(JacobianGroups, StartPointKeptOnlyDuringPerturbedEvaluations) {
  // ModelControl word 3 is 1 exactly while perturbed states are evaluated (not during the
  // re-evaluation at the unperturbed point) and 0 after the matrix, also when a perturbed
  // evaluation fails, for the full (kind 2) and the banded (kind 5) differences
  static int control[11];
  static std::vector<int> seen;
  static int failAt;
  currentState().block.modelControl = control;
  OdeRhsCallback recording = [](int* cs, double* t, double* y, double* yd, double* rp, int* ip) {
    seen.push_back(control[controlKeepStartPoint]);
    if (static_cast<int>(seen.size()) == failAt) return 1;
    return tridiagonal(cs, t, y, yd, rp, ip);
  };
  for (int miter : {2, 5}) {
    for (int fail : {0, 3}) {
      for (bool lsodar : {false, true}) {
        LsodeSavedState s{};
        LsodarSwitchState sw{};
        s.N = groupedN;
        s.NYH = groupedN;
        s.H = 0.01;
        s.EL0 = 1.0;
        s.UROUND = 1e-14;
        s.MITER = miter;
        std::vector<double> y = {0.1, 0.5, -0.3, 0.8, 1.2, -0.7};
        std::vector<double> yh = y, ewt(groupedN, 1e4), savf(groupedN), acor(groupedN);
        std::vector<double> wm(groupedN * groupedN + 2);
        std::vector<int> iwm(20 + groupedN);
        iwm[0] = iwm[1] = 1;  // ML, MU for the banded kind
        wm[0] = std::sqrt(1e-14);
        int callStatus[3] = {};
        int neq = groupedN;
        MultistepWork w{&neq, y.data(), yh.data(), ewt.data(), savf.data(), acor.data(),
                        wm.data(), iwm.data(), callStatus, recording, noJacobian, nullptr, nullptr};
        w.keepStartPoint = keepModelStartPoint;
        seen.clear();
        failAt = fail;
        const int result = lsodar ? PRJA(s, sw, w) : PREPJ(s, w);
        EXPECT_EQ(result, fail == 0 ? 0 : 1) << miter << " " << fail;
        EXPECT_EQ(control[controlKeepStartPoint], 0) << miter << " " << fail;
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], 0);  // the unperturbed re-evaluation
        for (size_t k = 1; k < seen.size(); ++k) EXPECT_EQ(seen[k], 1) << k;
        // kind 5 perturbs ML+MU+1 = 3 column groups; kind 2 every column
        if (fail == 0) {
          EXPECT_EQ(seen.size(), 1u + (miter == 5 ? 3u : 6u));
        }
        for (int i = 0; i < groupedN; ++i) EXPECT_EQ(y[i], yh[i]) << "state restored";
      }
    }
  }
  currentState().block.modelControl = nullptr;
}
