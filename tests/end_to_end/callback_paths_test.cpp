// The model classes and callbacks that only these test models reach, run as a user runs
// them (input file from -i, edited, -s, the result read with scipy.io.loadmat): a DAE
// model's residual (robertsondae, DASSL), an HDAE model's constraint parts
// (constrainedpendulum: ODASSL's projection, MEXX), an inline-integrated model
// (inlineoscillator, IDASSL) and an analytic Jacobian (vanderpol: LSODE2, LSODAR, DASSL).
// Expected values come from published tables, analytic solutions or scipy.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/simulation_runs.h"

namespace {

// Numbers printed by a Python script, in order.
std::vector<double> numbersOf(const std::string& out) {
  std::istringstream in(out);
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

TEST(CallbackPaths, RobertsonDaeWithDasslMeetsTheReference) {
  // published reference values at t = 40 (Hairer and Wanner's Robertson problem)
  const double at40[3] = {0.7158270687, 9.185534765e-6, 0.2841637457};
  TemporaryDirectory d;
  const std::string report =
      simulate(d, "robertsondae", {{"StopTime", "40"}, {"Tolerance", "1e-8"}});
  EXPECT_NE(report.find("using integration method DASSL"), std::string::npos) << report;
  const auto rows = results(d);
  const auto* r40 = rowAt(rows, 40.0);
  ASSERT_NE(r40, nullptr);
  // columns: time, y1, y2, y3
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((*r40)[1 + i], at40[i], 1e-5 * at40[i]) << i;
  // the algebraic equation holds on every row; it does not when the start derivatives
  // the model declares are lost before the first step
  double worst = 0.0;
  for (const auto& r : rows) worst = std::max(worst, std::fabs(r[1] + r[2] + r[3] - 1.0));
  EXPECT_LT(worst, 1e-10);
}

// The pendulum against theta'' = -g/L sin(theta) by scipy's DOP853 at 1e-13: the largest
// deviation of x, y, vx, vy over the rows, then the largest residuals of the position and
// velocity constraints.
const char* const pendulumCheck =
    "from scipy.integrate import solve_ivp\n"
    "x, y, vx, vy = (sig[n] for n in ('x', 'y', 'vx', 'vy'))\n"
    "g, L = sig['g'][0], sig['L'][0]\n"
    "ref = solve_ivp(lambda s, z: [z[1], -g / L * np.sin(z[0])], (0, t[-1]),\n"
    "                [np.pi / 6, 0.0], method='DOP853', rtol=1e-13, atol=1e-13,\n"
    "                dense_output=True)\n"
    "th, om = ref.sol(t)\n"
    "dev = max(np.abs(x - L * np.sin(th)).max(), np.abs(y + L * np.cos(th)).max(),\n"
    "          np.abs(vx - L * om * np.cos(th)).max(), np.abs(vy - L * om * np.sin(th)).max())\n"
    "print(dev, np.abs(0.5 * (x * x + y * y - L * L)).max(), np.abs(x * vx + y * vy).max())\n";

TEST(CallbackPaths, ConstrainedPendulumWithOdasslAndMexx) {
  // ODASSL: F_1 with the index-1 part F_3 as its square system, projected onto the
  // velocity (F_4) and position (F_5) constraints; MEXX: F_1 with F_4. Without the
  // projection ODASSL's constraints drift beyond the tolerance.
  const struct Case {
    const char* method;
    const char *f3, *f4, *f5;
    bool kept;   // the constraints stay within the tolerance
  } cases[] = {
      {"ODASSL", "1", "1", "1", true},
      {"MEXX", "0", "1", "0", true},
      {"ODASSL", "1", "0", "0", false},
  };
  const double tolerance = 1e-9;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.method) + " f3 " + k.f3 + " f4 " + k.f4 + " f5 " + k.f5);
    TemporaryDirectory d;
    const std::string report = simulate(
        d, "constrainedpendulum",
        {{"StopTime", "2"}, {"nInterval", "20"}, {"Tolerance", "1e-9"},
         {"Algorithm", std::string(k.method) == "MEXX" ? "10" : "9"},
         {"f3", k.f3}, {"f4", k.f4}, {"f5", k.f5}});
    EXPECT_NE(report.find(std::string("using integration method ") + k.method),
              std::string::npos) << report;
    const ProgramResult check = runPython(d, loadResultPython("trres.mat") + pendulumCheck);
    const std::vector<double> v = numbersOf(check.out);
    ASSERT_EQ(v.size(), 3u) << check.out;
    EXPECT_LT(v[0], 1e-6);
    if (k.kept) {
      EXPECT_LT(v[1], tolerance);
      EXPECT_LT(v[2], tolerance);
    } else {
      EXPECT_GT(std::max(v[1], v[2]), 10 * tolerance);
    }
  }
}

TEST(CallbackPaths, ConstrainedPendulumRefusesMethodsThatCannotTakeItsParts) {
  // the declared constraint parts reach the settings checks: an ODE method (error 12 with
  // the part sizes), DASSL with F_3 and F_4 together (error 3), MEXX with F_3 (error 4)
  const struct Case {
    const char* method;
    const char* expected;
  } cases[] = {
      {"4", " DIM(14) of blockB = NF3 = 1,\n DIM(15) of blockB = NF4 = 1)"},
      {"8", "(F3 = 1, F4 = 1, F5 = 0)."},
      {"10", "F3 equation activated (F3=1: use index-1 condition during integration)."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    TemporaryDirectory d;
    std::string report;
    EXPECT_EQ(simulateRun(d, "constrainedpendulum",
                          {{"StopTime", "1"}, {"Algorithm", k.method}, {"f5", "0"}},
                          &report),
              2);
    EXPECT_NE(report.find(k.expected), std::string::npos) << report;
  }
}

TEST(CallbackPaths, InlineOscillatorWithIdasslFollowsTheCosine) {
  // x = cos(2t), v = -2 sin(2t), a = -4 cos(2t); each within ten times the tolerance as
  // the methods weigh it (Tolerance (|value| + 1)) over the first second
  const double tolerance = 1e-6;
  TemporaryDirectory d;
  const std::string report =
      simulate(d, "inlineoscillator", {{"StopTime", "1"}, {"Tolerance", "1e-6"}});
  EXPECT_NE(report.find("using integration method IDASSL"), std::string::npos) << report;
  EXPECT_GT(reportedCount(report, "Number of (successful) steps"), 10) << report;
  const auto rows = results(d);
  ASSERT_GT(rows.size(), 50u);
  double worst = 0.0;
  for (const auto& r : rows) {
    const double t = r[0];
    const double exact[3] = {std::cos(2 * t), -2 * std::sin(2 * t), -4 * std::cos(2 * t)};
    for (int i = 0; i < 3; ++i)
      worst = std::max(worst, std::fabs(r[1 + i] - exact[i]) /
                                  (tolerance * (std::fabs(exact[i]) + 1.0)));
  }
  EXPECT_LT(worst, 10.0);
  EXPECT_NEAR(rows.back()[1], std::cos(2.0), 1e-5);
}

TEST(CallbackPaths, VanDerPolAnalyticJacobianSavesEvaluations) {
  // jac 1 (the model's default) uses the model's Jacobian, jac 0 differences: the same
  // end state within the tolerance, with fewer F evaluations
  for (const char* method : {"3", "4", "8"}) {
    SCOPED_TRACE(method);
    double end[2][2] = {};
    int evaluations[2] = {};
    for (int jac = 0; jac < 2; ++jac) {
      TemporaryDirectory d;
      const std::string report = simulate(
          d, "vanderpol", {{"StopTime", "3000"}, {"Tolerance", "1e-6"}, {"Algorithm", method},
                           {"jac", jac == 1 ? "1" : "0"}});
      evaluations[jac] = reportedCount(report, "Number of F-evaluations");
      const auto rows = results(d);
      ASSERT_FALSE(rows.empty());
      EXPECT_NEAR(rows.back()[0], 3000.0, 1e-9);
      end[jac][0] = rows.back()[1];
      end[jac][1] = rows.back()[2];
    }
    for (int i = 0; i < 2; ++i)
      EXPECT_NEAR(end[1][i], end[0][i], 1e-6 * (std::fabs(end[0][i]) + 1.0)) << i;
    EXPECT_GT(evaluations[0], 0);
    EXPECT_LT(evaluations[1], evaluations[0]);
  }
}

}  // namespace
