// test-model: counting
// The skip rules end to end: the integration driver and its kernel callbacks reach the
// counting model (der(x) = -x, y = x, crossing functions x - 0.5) through the block
// dispatchers. The callbacks mark every state vector they pass as new (doneLevel 0), so
// each right-hand side reaches the model; a request at the same time and states that a
// higher level has already computed does not.
#include <gtest/gtest.h>

#include <cmath>

#include "integration/driver_run.h"
#include "integration/model_callbacks.h"
#include "shell/block_adapter.h"
#include "model/model_interface.h"

extern int CountingAnswer[8];
extern int CountingCalls[8];

namespace {

struct AdapterDriverTest : ::testing::Test {
  void SetUp() override {
    for (int& a : CountingAnswer) a = 0;
    for (int& c : CountingCalls) c = 0;
  }
};

void euler(ExperimentSettings& e, OutputFlags& o) {
  e.method = methodEULER;
  e.fixedStep = 0.01;
  e.stopTime = 1.0;
  e.nCom = 10;
  o.ly = 1;
}

}  // namespace

TEST_F(AdapterDriverTest, CallbacksPassNewStatesAndLaterRequestsAtThemAreSkipped) {
  bool ran = false;
  runDriver(euler, 1, [&](int) {
    ran = true;
    IntegrationState& s = driver::state();
    int block = 1, status = -1, cs[3] = {0, 0, 0};
    double t = 0.25, y = 0.8, ydot = 0.0, g[2] = {};
    const int derivatives = CountingCalls[requestDerivatives];
    const int outputs = CountingCalls[requestOutputs];
    const int crossings = CountingCalls[requestCrossings];

    ASSERT_EQ(aatrff(cs, &t, &y, &ydot, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestDerivatives], derivatives + 1);
    EXPECT_DOUBLE_EQ(ydot, -0.8);
    EXPECT_EQ(s.callStatus[callDoneLevel], requestDerivatives);
    // The outputs at the states just passed: already computed, not evaluated again.
    double Y[1] = {-1.0};
    blockOutputs(&block, s.callStatus, &t, driver::X(), driver::XD(), driver::U(), Y, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(CountingCalls[requestOutputs], outputs);
    EXPECT_DOUBLE_EQ(Y[0], 0.8);

    // The crossing call at the same time evaluates level 4 once; after it the derivative
    // and output requests at these states reach nothing.
    ASSERT_EQ(AATRFH(cs, &t, &y, g, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestCrossings], crossings + 1);
    EXPECT_DOUBLE_EQ(g[0], 0.3);
    double F[1] = {};
    blockDerivatives(&block, s.callStatus, &t, driver::X(), driver::preXD(), driver::U(), F,
                     &status);
    blockOutputs(&block, s.callStatus, &t, driver::X(), driver::XD(), driver::U(), Y, &status);
    EXPECT_EQ(CountingCalls[requestDerivatives], derivatives + 1);
    EXPECT_EQ(CountingCalls[requestOutputs], outputs);
    EXPECT_DOUBLE_EQ(F[0], -0.8);

    // A new state vector at the same time: the callback makes the model run again.
    double y2 = 0.6;
    ASSERT_EQ(aatrff(cs, &t, &y2, &ydot, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestDerivatives], derivatives + 2);
    EXPECT_DOUBLE_EQ(ydot, -0.6);
    blockOutputs(&block, s.callStatus, &t, driver::X(), driver::XD(), driver::U(), Y, &status);
    EXPECT_EQ(CountingCalls[requestOutputs], outputs);
    EXPECT_DOUBLE_EQ(Y[0], 0.6);
  });
  EXPECT_TRUE(ran);
}

TEST_F(AdapterDriverTest, EveryRightHandSideOfARunReachesTheModelOnce) {
  const DriverRun run = runDriver(euler);
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  const IntegrationStatistics& st = driver::state().stats;
  // 100 Euler steps of 0.01: one model evaluation per step, none skipped and none repeated.
  EXPECT_EQ(st.fEvaluations, 100);
  EXPECT_EQ(CountingCalls[requestDerivatives], st.fEvaluations);
  // Explicit Euler on x' = -x: x_n = 0.99^n, so x(1) = 0.99^100 exactly when every step
  // used the derivative at its own states.
  EXPECT_NEAR(run.points.back().t, 1.0, 1e-12);
  EXPECT_NEAR(run.points.back().x[0], std::pow(0.99, 100), 1e-12);
  // The outputs at the output points follow the crossing evaluation of the same step:
  // only the points where no higher level was computed before evaluate them.
  EXPECT_LT(CountingCalls[requestOutputs], st.outputPoints);
}
