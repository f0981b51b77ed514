// test-model: stateless
// The driver on a model without states (the least model, which the block set-up gives one
// dummy state with a zero derivative): every request reaches the next
// communication point, and nothing moves.
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"

namespace {

TEST(DriverWithoutStates, JumpsFromPointToPoint) {
  for (int method : {methodEULER, methodLSODAR, methodRKFIX2}) {
    const DriverRun run = runDriver([&](ExperimentSettings& e, OutputFlags&) {
      e.method = method;
      e.startTime = 1.0;
      e.stopTime = 2.0;
      e.nCom = 4;
      e.increment = 0.0;
    });
    ASSERT_EQ(run.startStatus, 0) << run.messages;
    ASSERT_EQ(run.finalStatus, 1) << run.messages;
    ASSERT_EQ(run.points.size(), 6u);   // start point, 4 points, then finished
    for (int k = 0; k <= 4; ++k) EXPECT_DOUBLE_EQ(run.points[k].t, 1.0 + 0.25 * k);
    EXPECT_EQ(run.points[5].t, 2.0);
    EXPECT_EQ(driver::state().neq, 1);
    EXPECT_EQ(run.points[5].x[0], 1.0);   // the dummy state keeps its start value
    EXPECT_EQ(driver::state().stats.outputPoints, 5);
  }
}

TEST(DriverWithoutStates, UndefinedActionIsAnInternalError) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodEULER;
    e.stopTime = 1.0;
    e.nCom = 2;
  }, 1);
  ASSERT_EQ(run.startStatus, 0);
  driver::state().action = 9;
  int status = 0;
  EXPECT_EQ(aatrbs(&status), 0);
  EXPECT_EQ(status, 4);
}

TEST(DriverWithoutStates, GridWithoutTimeGridAndStopEqualStart) {
  // tEnd = T0: the start point only, then finished.
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodEULER;
    e.startTime = e.stopTime = 3.0;
    e.nCom = 5;
  });
  ASSERT_EQ(run.startStatus, 0) << run.messages;
  EXPECT_EQ(run.finalStatus, 1);
  EXPECT_EQ(run.points.size(), 2u);
}

}  // namespace
