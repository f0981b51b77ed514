// DASSL and ODASSL through the simulator programs, as a user runs them: an input file
// written with -i and edited, a simulation with -s, the result file read back with
// scipy.io.loadmat. Expected values are analytic, from scipy's Radau at rtol 1e-12 or, for
// the pendulum, from theta'' = -g/L sin theta integrated by scipy at 1e-13.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_texts.h"
#include "support/simulation_runs.h"

namespace {

// Times stored twice (an event's two rows) before tEnd.
std::vector<double> eventTimes(const std::vector<std::vector<double>>& rows, double tEnd) {
  std::vector<double> times;
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i][0] == rows[i - 1][0] && rows[i][0] < tEnd) times.push_back(rows[i][0]);
  return times;
}

}  // namespace

TEST(DasslEndToEnd, RobertsonMatchesReference) {
  // scipy Radau, rtol 1e-12, atol 1e-20; the mass balance y1 + y2 + y3 = 1 on every row
  const double at40[3] = {0.7158270687194083, 9.185534764557791e-06, 0.28416374574583075};
  const double at4e5[3] = {0.004938274520980598, 1.9849940879546763e-08, 0.9950617056290862};
  TemporaryDirectory d;
  simulate(d, "robertson",
           {{"StopTime", "4e5"}, {"nInterval", "10000"}, {"Tolerance", "1e-8"}, {"Algorithm", "8"}});
  const auto rows = results(d);
  const auto* r40 = rowAt(rows, 40.0);
  const auto* rEnd = rowAt(rows, 4e5);
  ASSERT_NE(r40, nullptr);
  ASSERT_NE(rEnd, nullptr);
  // columns: time, y1, y2, y3 (the parameters are constants of data_1)
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((*r40)[1 + i], at40[i], 1e-5 * at40[i]);
    EXPECT_NEAR((*rEnd)[1 + i], at4e5[i], 1e-4 * at4e5[i]);
  }
  double worst = 0.0;
  for (const auto& r : rows) worst = std::max(worst, std::fabs(r[1] + r[2] + r[3] - 1.0));
  EXPECT_LT(worst, 1e-10);
}

TEST(DasslEndToEnd, BouncingBallAndThermostatEvents) {
  {
    TemporaryDirectory d;
    simulate(d, "bouncingball", {{"StopTime", "2.5"}, {"Tolerance", "1e-10"}, {"Algorithm", "8"}});
    const std::vector<double> analytic = {0.451523640985731, 1.1739614665629, 1.75191172702464,
                                          2.21427193539402};
    const std::vector<double> bounces = eventTimes(results(d), 2.5);
    ASSERT_EQ(bounces.size(), analytic.size());
    for (size_t k = 0; k < bounces.size(); ++k) EXPECT_NEAR(bounces[k], analytic[k], 1e-7) << k;
  }
  {
    // heating to 21 from 15, then cooling to 19 and heating to 21 in turn:
    // 10 ln(25/19), then 10 ln(11/9) and 10 ln(21/19) alternately
    TemporaryDirectory d;
    simulate(d, "thermostat", {{"StopTime", "11"}, {"Tolerance", "1e-10"}, {"Algorithm", "8"}});
    std::vector<double> analytic;
    double t = 10.0 * std::log(25.0 / 19.0);
    for (int k = 0; k < 6; ++k) {
      analytic.push_back(t);
      t += 10.0 * (k % 2 == 0 ? std::log(11.0 / 9.0) : std::log(21.0 / 19.0));
    }
    const std::vector<double> switches = eventTimes(results(d), 11.0);
    ASSERT_EQ(switches.size(), analytic.size());
    for (size_t k = 0; k < switches.size(); ++k) EXPECT_NEAR(switches[k], analytic[k], 1e-6) << k;
  }
}

TEST(DasslEndToEnd, PendulumWithOdasslAndDassl) {
  const double x05 = 0.01661050922532817, x1 = -0.4991078600276481;
  double x[2][2] = {};
  const char* methods[2] = {"9", "8"};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(methods[m]);
    TemporaryDirectory d;
    simulate(d, "pendulum",
             {{"StopTime", "1"}, {"nInterval", "10"}, {"Tolerance", "1e-8"}, {"Algorithm", methods[m]}});
    const auto rows = results(d);
    const auto* r05 = rowAt(rows, 0.5);
    const auto* r1 = rowAt(rows, 1.0);
    ASSERT_NE(r05, nullptr);
    ASSERT_NE(r1, nullptr);
    // columns: time, x, y, vx, vy (the parameters are constants of data_1)
    x[m][0] = (*r05)[1];
    x[m][1] = (*r1)[1];
    EXPECT_NEAR(x[m][0], x05, 1e-5);
    EXPECT_NEAR(x[m][1], x1, 1e-5);
  }
  EXPECT_NEAR(x[0][0], x[1][0], 1e-6);
  EXPECT_NEAR(x[0][1], x[1][1], 1e-6);
}

TEST(DasslEndToEnd, PendulumRefusesOdeMethodsAndIdassl) {
  // an HDAE model with an algebraic equation: LSODAR error 12, MEXX error 13; IDASSL
  // only for inline models, error 78
  struct Case {
    const char* method;
    int code;
  } cases[] = {{"4", 12}, {"10", 13}, {"15", 78}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    TemporaryDirectory d;
    std::string report;
    EXPECT_EQ(simulateRun(d, "pendulum", {{"StopTime", "1"}, {"Algorithm", k.method}}, &report), 2);
    const std::string text = ControlErrorTexts[k.code];
    EXPECT_NE(report.find(text.substr(0, text.find_first_of("%\n"))), std::string::npos) << report;
  }
}
