// test-model: counting
// The model callbacks of the kernels on the counting model (der(x) = -k x with k = 1,
// crossing functions x - 0.5): scaling, the F count and the step query, the done level of
// the crossing call, and the DAE residual's answer to a failed evaluation.
#include <gtest/gtest.h>

#include <functional>

#include "driver_run.h"
#include "integration/model_callbacks.h"
#include "common/messages.h"
#include "model/model_interface.h"

extern int CountingAnswer[8];
extern int CountingCalls[8];

namespace {

// Runs body once the start-up is done (the vectors are in place).
void withStartedModel(const std::function<void()>& body) {
  for (int& a : CountingAnswer) a = 0;
  runDriver(
      [](ExperimentSettings& e, OutputFlags& o) {
        e.method = methodEULER;
        e.fixedStep = 0.1;
        e.stopTime = 1.0;
        e.nCom = 1;
        o.lz = 1;
      },
      1, [&](int) { body(); });
  for (int& a : CountingAnswer) a = 0;
}

TEST(ModelCallbacks, RightHandSideScalesAndCounts) {
  withStartedModel([] {
    IntegrationState& s = driver::state();
    driver::xScale()[0] = 2.0;
    int cs[3] = {0, 0, 0};
    double t = 0.25, y = 0.5, ydot = 0.0;   // X = 1.0
    const int before = s.stats.fEvaluations;
    const int calls = CountingCalls[requestDerivatives];
    ASSERT_EQ(aatrff(cs, &t, &y, &ydot, &s.rpar, &s.ipar), 0);
    EXPECT_DOUBLE_EQ(ydot, -1.0 / 2.0);
    EXPECT_EQ(driver::X()[0], 1.0);
    EXPECT_EQ(s.stats.fEvaluations, before + 1);
    EXPECT_EQ(CountingCalls[requestDerivatives], calls + 1);
    EXPECT_EQ(s.lastInputTime, 0.25);
    // The step query is answered without an evaluation and is not counted.
    cs[2] = 1;
    ASSERT_EQ(aatrff(cs, &t, &y, &ydot, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(s.stats.fEvaluations, before + 1);
    EXPECT_EQ(CountingCalls[requestDerivatives], calls + 1);
    EXPECT_EQ(cs[2], 0);   // the model wants no step event
  });
}

TEST(ModelCallbacks, CrossingCallResetsTheDoneLevelOnceAtTheSameTime) {
  withStartedModel([] {
    IntegrationState& s = driver::state();
    int cs[3] = {0, 0, 0};
    double t = 0.5, y = 0.8, ydot = 0.0, g[2] = {0, 0};
    ASSERT_EQ(aatrff(cs, &t, &y, &ydot, &s.rpar, &s.ipar), 0);
    const int calls = CountingCalls[requestCrossings];
    ASSERT_EQ(AATRFH(cs, &t, &y, g, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestCrossings], calls + 1);
    EXPECT_NEAR(g[0], 0.3, 1e-15);
    EXPECT_EQ(driver::Z()[0], g[0]);   // lz = 1: Z follows
    EXPECT_EQ(s.lastCrossingTime, 0.5);
    // Same time, other states: the level is not reset again, the model is not called.
    double y2 = 0.7;
    ASSERT_EQ(AATRFH(cs, &t, &y2, g, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestCrossings], calls + 1);
    // Another time: evaluated afresh.
    double t2 = 0.6;
    ASSERT_EQ(AATRFH(cs, &t2, &y2, g, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(CountingCalls[requestCrossings], calls + 2);
    EXPECT_NEAR(g[0], 0.2, 1e-15);
  });
}

TEST(ModelCallbacks, DaeResidualOfAnOdeModelAndItsFailure) {
  withStartedModel([] {
    IntegrationState& s = driver::state();
    int cs[3] = {0, 0, 0};
    double t = 0.1, y = 0.5, yp = 0.25, delta = 0.0;
    int ires = 9;
    ASSERT_EQ(AATRFD(cs, &t, &y, &yp, &delta, &ires, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(ires, 0);
    EXPECT_DOUBLE_EQ(delta, -0.5 - 0.25);
    capturedMessages().clear();
    CountingAnswer[requestDerivatives] = modelFailed;
    double t2 = 0.2;
    EXPECT_EQ(AATRFD(cs, &t2, &y, &yp, &delta, &ires, &s.rpar, &s.ipar), 0);
    EXPECT_EQ(ires, -1);
    EXPECT_NE(capturedMessages().find("Solver will attempt to handle this problem.\n"),
              std::string::npos);
    // The right-hand side fails the kernel instead.
    double t3 = 0.3, ydot = 0.0;
    EXPECT_EQ(aatrff(cs, &t3, &y, &ydot, &s.rpar, &s.ipar), 1);
    int mode = 1, status = 0;
    getErrorStatus(&mode, &status, nullptr, 0);
    EXPECT_EQ(status, 12345);
    CountingAnswer[requestDerivatives] = 0;
    // The inline residual needs an inline model.
    double witer = 0.0;
    int nwiter = 1;
    ires = 0;
    EXPECT_EQ(AATRFI(cs, &t, &y, &yp, &witer, &nwiter, &ires), 1);
    EXPECT_EQ(ires, -2);
  });
}

TEST(ModelCallbacks, InlineResidualTakesAtMostTheIterationArea) {
  // One state: the iteration area after XD holds 5 nx + 1 = 6 values.
  withStartedModel([] {
    IntegrationState& s = driver::state();
    s.modelClass = classInline;
    int cs[3] = {0, 0, 0};
    double t = 0.1, y = 0.5, yp = 0.25;
    double witer[7] = {1, 2, 3, 4, 5, 6, 7};
    int nwiter = 6, ires = 9;
    EXPECT_EQ(AATRFI(cs, &t, &y, &yp, witer, &nwiter, &ires), 0);
    EXPECT_EQ(ires, 0);
    EXPECT_EQ(driver::iterationArea()[5], 6.0);
    capturedMessages().clear();
    nwiter = 7;
    EXPECT_EQ(AATRFI(cs, &t, &y, &yp, witer, &nwiter, &ires), 0);
    EXPECT_EQ(ires, -2);
    EXPECT_NE(capturedMessages().find("Programming error in aatrfi: nwiter (=7) > niter (6)."),
              std::string::npos)
        << capturedMessages();
    s.modelClass = classODE;
  });
}

}  // namespace
