// The LSODE and LSODAR methods through the simulator programs, as a user runs them:
// an input file written with -i and edited, a simulation with -s, the result file read
// back with scipy.io.loadmat. Expected values are analytic or from scipy's Radau at
// rtol 1e-12.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "support/simulation_runs.h"
#include "support/output_checks.h"

namespace {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(LsodeEndToEnd, RobertsonMatchesReference) {
  // scipy Radau, rtol 1e-12, atol 1e-20
  const double at40[3] = {0.7158270687194083, 9.185534764557791e-06, 0.28416374574583075};
  const double at4e5[3] = {0.004938274520980598, 1.9849940879546763e-08, 0.9950617056290862};
  for (const char* method : {"3", "4"}) {
    TemporaryDirectory d;
    const std::string report = simulate(d, "robertson",
        {{"StopTime", "4e5"}, {"nInterval", "10000"}, {"Tolerance", "1e-8"}, {"Algorithm", method}});
    const auto rows = results(d);
    const auto* r40 = rowAt(rows, 40.0);
    const auto* rEnd = rowAt(rows, 4e5);
    ASSERT_NE(r40, nullptr);
    ASSERT_NE(rEnd, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR((*r40)[1 + i], at40[i], 1e-5 * at40[i]) << method;
      EXPECT_NEAR((*rEnd)[1 + i], at4e5[i], 1e-4 * at4e5[i]) << method;
    }
    const int steps = reportedCount(report, "Number of (successful) steps");
    EXPECT_GT(steps, 0) << report;
    EXPECT_LT(steps, 2000) << report;
  }
}

TEST(LsodeEndToEnd, VanDerPolSwitchesToBdf) {
  // x1(3000) = -1.5106069367597525 (scipy Radau, rtol 1e-12)
  int steps[2] = {};
  for (int k = 0; k < 2; ++k) {
    TemporaryDirectory d;
    const std::string report = simulate(d, "vanderpol",
        {{"StopTime", "3000"}, {"Tolerance", "1e-6"}, {"Algorithm", k == 0 ? "3" : "4"}});
    const auto rows = results(d);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.back()[0], 3000.0, 1e-9);
    EXPECT_NEAR(rows.back()[1], -1.5106069367597525, 1e-3);
    steps[k] = reportedCount(report, "Number of (successful) steps");
    EXPECT_NE(report.find(k == 0 ? "using integration method LSODE2"
                                 : "using integration method LSODAR"),
              std::string::npos)
        << report;
    // LSODAR reaches the stiff family: Jacobians are evaluated (Adams needs none; see
    // LsodarOnANonStiffModelFormsNoJacobian)
    EXPECT_GT(reportedCount(report, "Number of Jacobian-evaluations"), 50) << report;
  }
  EXPECT_GT(steps[0], 0);
  EXPECT_LT(steps[1], 1.5 * steps[0]);
  EXPECT_GT(steps[1], steps[0] / 2);
}

TEST(LsodeEndToEnd, BouncingBallBouncesAtAnalyticTimes) {
  TemporaryDirectory d;
  simulate(d, "bouncingball", {{"StopTime", "3"}, {"Tolerance", "1e-10"}, {"Algorithm", "4"}});
  const auto rows = results(d);
  // an event is stored as two rows with the same time
  std::vector<double> bounces;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i][0] == rows[i - 1][0] && rows[i][0] < 3.0) bounces.push_back(rows[i][0]);
  }
  const double g = 9.81, e = 0.8;
  double expected = std::sqrt(2.0 / g);
  double flight = 2.0 * expected;
  std::vector<double> analytic;
  while (expected < 3.0) {
    analytic.push_back(expected);
    flight *= e;
    expected += flight;
  }
  ASSERT_EQ(bounces.size(), analytic.size());
  for (size_t k = 0; k < bounces.size(); ++k) EXPECT_NEAR(bounces[k], analytic[k], 1e-9) << k;
}

TEST(LsodeEndToEnd, OscillatorReturnsAfterOnePeriod) {
  // omega = 2: one period is pi
  TemporaryDirectory d;
  simulate(d, "oscillator",
           {{"StopTime", "3.141592653589793"}, {"Tolerance", "1e-10"}, {"Algorithm", "2"}});
  const auto rows = results(d);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.back()[0], std::acos(-1.0), 1e-12);
  EXPECT_NEAR(rows.back()[1], 1.0, 1e-7);
  EXPECT_NEAR(rows.back()[2], 0.0, 1e-7);
}

TEST(LsodeEndToEnd, LsodarOnANonStiffModelFormsNoJacobian) {
  // The Adams formulae iterate without a Jacobian; only the stiff family forms
  // iteration matrices. So the end report's Jacobian count tells whether LSODAR switched
  // (van der Pol above: more than 50).
  TemporaryDirectory d;
  const std::string report = simulate(d, "oscillator",
      {{"StopTime", "10"}, {"Tolerance", "1e-8"}, {"Algorithm", "4"}});
  EXPECT_NE(report.find("using integration method LSODAR"), std::string::npos) << report;
  EXPECT_GT(reportedCount(report, "Number of (successful) steps"), 0) << report;
  EXPECT_EQ(reportedCount(report, "Number of Jacobian-evaluations"), 0) << report;
}

TEST(LsodeEndToEnd, TolerancesTooSmallMidRunAreRaisedAndTheRunGoesOn) {
  // The lag x of the step response starts at 0 and rises after the step at t = 0.5.
  // Once unit roundoff * the weighted norm of x is too large for the tolerance (LSODE2
  // at 1e-15: above 1 from x > 0.11; LSODAR at 1e-13: above 0.01 from x > 0.11), the
  // kernel raises the tolerances and answers IDID -2: the driver prints the warning
  // (once, naming the raised relative tolerance) and the run goes on to the stop time
  // on the analytic solution.
  const std::string warning = head(ControlErrorTexts[49]);
  for (const char* method : {"3", "4"}) {
    SCOPED_TRACE(method);
    TemporaryDirectory d;
    std::string report;
    const char* tolerance = method[0] == '3' ? "1e-15" : "1e-13";
    const int rc = simulateRun(d, "stepresponse",
        {{"StopTime", "2"}, {"nInterval", "20"}, {"Algorithm", method},
         {"Tolerance", tolerance}},
        &report);
    EXPECT_EQ(rc, 0) << report;
    EXPECT_EQ(occurrences(report, warning), 1u) << report;
    const size_t named = report.find("(e.g. TolRel (1) = ");
    ASSERT_NE(named, std::string::npos) << report;
    const double raised = std::atof(report.c_str() + named + std::strlen("(e.g. TolRel (1) = "));
    EXPECT_GT(raised, std::atof(tolerance)) << report;
    EXPECT_LT(raised, 1e-10) << report;
    EXPECT_EQ(report.find("makes no progress"), std::string::npos) << report;
    const auto rows = results(d);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()[0], 2.0);
    for (const auto& r : rows) {
      const double exact = r[0] > 0.5 ? 1.0 - std::exp(-(r[0] - 0.5)) : 0.0;
      if (r[0] != 0.5) {
        EXPECT_NEAR(r[1], exact, 1e-9) << "t = " << r[0];
      }
    }
  }
}

TEST(LsodeEndToEnd, TolerancesTooSmallAtTheFirstStepAreRaisedBeforeIt) {
  // The tolerances are too small before the first step (the oscillator at 1e-20, Robertson
  // at 1e-15 or 1e-13, starting at y1 = 1): the kernel raises them, the driver warns once,
  // and the next call takes the first step from the start point with the raised
  // tolerances; no refusal ("not initialized") follows. The oscillator ends one period
  // later on x = cos(2 t), v = -2 sin(2 t).
  const std::string warning = head(ControlErrorTexts[49]);
  const std::string refusal = head(IntegratorErrorTexts[28]);
  const double period = std::acos(-1.0);
  struct Case {
    const char* model;
    const char* method;
    const char* tolerance;
    const char* stopTime;
  } cases[] = {
      {"oscillator", "2", "1e-20", "3.141592653589793"},
      {"oscillator", "3", "1e-20", "3.141592653589793"},
      {"oscillator", "4", "1e-20", "3.141592653589793"},
      {"robertson", "3", "1e-15", "1"},
      {"robertson", "4", "1e-13", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.method);
    TemporaryDirectory d;
    std::string report;
    const int rc = simulateRun(d, c.model,
        {{"StopTime", c.stopTime}, {"Algorithm", c.method}, {"Tolerance", c.tolerance}},
        &report);
    EXPECT_EQ(rc, 0) << report;
    EXPECT_EQ(occurrences(report, warning), 1u) << report;
    EXPECT_EQ(occurrences(report, refusal), 0u) << report;
    EXPECT_EQ(report.find("Wrong error text"), std::string::npos) << report;
    EXPECT_EQ(report.find("makes no progress"), std::string::npos) << report;
    if (std::string(c.model) == "oscillator") {
      EXPECT_NEAR(finalStateValue(d.file("trfinal.txt"), "x"), std::cos(2.0 * period), 1e-9);
      EXPECT_NEAR(finalStateValue(d.file("trfinal.txt"), "v"), -2.0 * std::sin(2.0 * period),
                  1e-9);
    }
  }
}
