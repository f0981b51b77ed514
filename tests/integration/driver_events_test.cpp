// test-model: counting
// The event step on the counting model: der(x) = -x from x = 1, crossing functions
// x - 0.5 (falling through 0 at ln 2), a time event at 2.0, and scripted answers of the
// model's request levels (model error, terminate).
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"
#include "model/model_interface.h"

extern int CountingAnswer[8];
extern int CountingCalls[8];

namespace {

struct DriverEventsTest : ::testing::Test {
  void SetUp() override {
    for (int& a : CountingAnswer) a = 0;
    for (int& c : CountingCalls) c = 0;
  }
  void TearDown() override {
    for (int& a : CountingAnswer) a = 0;
  }
};

void euler(ExperimentSettings& e, OutputFlags&) {
  e.method = methodEULER;
  e.fixedStep = 0.01;
  e.stopTime = 3.0;
  e.nCom = 3;
  e.increment = 0.0;
}

TEST_F(DriverEventsTest, StateAndTimeEventsWithEventRows) {
  const DriverRun run = runDriver(euler);
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  const IntegrationStatistics& st = driver::state().stats;
  EXPECT_EQ(st.stateEvents, 1);
  EXPECT_EQ(st.timeEvents, 1);
  bool crossing = false, timeEvent = false;
  for (const DriverPoint& p : run.points) {
    if (p.stateEvent) {
      crossing = true;
      // Euler: x_n = 0.99^n falls below 0.5 after 69 steps.
      EXPECT_NEAR(p.t, 0.69, 1e-12);
      EXPECT_NEAR(p.x[0], std::pow(0.99, 69), 1e-12);
      // The event changes nothing: one row, not two.
      EXPECT_EQ(p.pendingRow, 1);
    }
    if (p.timeEvent) {
      timeEvent = true;
      EXPECT_EQ(p.t, 2.0);
    }
  }
  EXPECT_TRUE(crossing);
  EXPECT_TRUE(timeEvent);
  // Start, 1, 2 (with its time event), 3 and the crossing point: the unchanged event
  // rows are counted once.
  EXPECT_EQ(st.outputPoints, 5);
}

TEST_F(DriverEventsTest, EventNotOnTheGridStoresNoRowWithEvGridZero) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags& o) {
    euler(e, o);
    e.evgrid = 0;
  });
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  EXPECT_EQ(driver::state().stats.stateEvents, 1);
  for (const DriverPoint& p : run.points) EXPECT_NE(p.t, 0.69);
}

TEST_F(DriverEventsTest, ModelAskingToTerminateAtAnEventEndsTheRunAsFinished) {
  CountingAnswer[requestEvent] = modelTerminate;
  const DriverRun run = runDriver(euler);
  EXPECT_EQ(run.finalStatus, 1) << run.messages;
  EXPECT_NEAR(run.points.back().t, 0.69, 1e-12);
  EXPECT_EQ(driver::state().runStatus, 1);
}

TEST_F(DriverEventsTest, ModelAskingToTerminateAtAnOutputPointEndsTheRunAsFinished) {
  // From the second request on, the evaluation of all variables asks to terminate: the
  // row before the state event at 0.69 is returned, and the next request reports the end.
  const DriverRun run = runDriver(euler, 100, [](int request) {
    if (request == 1) CountingAnswer[requestAllVariables] = modelTerminate;
  });
  ASSERT_EQ(run.points.size(), 3u) << run.messages;
  EXPECT_EQ(run.points[1].status, 0);
  EXPECT_NEAR(run.points[1].t, 0.69, 1e-12);
  EXPECT_EQ(run.points[1].pendingRow, 1);
  EXPECT_EQ(run.finalStatus, 1) << run.messages;
  EXPECT_EQ(driver::state().runStatus, 1);
}

TEST_F(DriverEventsTest, FailedEventCallFailsTheRunAfterTheRow) {
  CountingAnswer[requestEvent] = modelFailed;
  const DriverRun run = runDriver(euler);
  ASSERT_GE(run.points.size(), 2u);
  // The request that reached the event returns its row; the next one fails.
  const DriverPoint& eventPoint = run.points[run.points.size() - 2];
  EXPECT_EQ(eventPoint.status, 0);
  EXPECT_NEAR(eventPoint.t, 0.69, 1e-12);
  EXPECT_EQ(run.finalStatus, 2);
  EXPECT_EQ(driver::state().runStatus, 2);
}

TEST_F(DriverEventsTest, SkippedStartPointIsAFailureNotTheEnd) {
  CountingAnswer[requestOutputs] = modelFailed;
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags& o) {
    euler(e, o);
    currentState().block.modelControl[controlAcceptedStep] = 1;
  });
  ASSERT_EQ(run.startStatus, 0) << run.setupStatus << run.checkStatus << run.startCallStatus
                                << run.messages;
  EXPECT_EQ(run.finalStatus, 2);
  EXPECT_EQ(run.points.size(), 1u);
  EXPECT_NE(run.messages.find("Skipping output point due to failure to evaluate model.\n"),
            std::string::npos)
      << run.messages;
}

TEST_F(DriverEventsTest, SkippedRowBeforeAnEventIsAFailureNotTheEnd) {
  // From the second request on the outputs cannot be evaluated. They are evaluated again
  // at the time event at 2 (the model was called at the event level there): the row
  // before that event is skipped, which ends the run as failed, not as finished.
  const DriverRun run = runDriver(
      [](ExperimentSettings& e, OutputFlags& o) {
        euler(e, o);
        e.evgrid = 0;
        currentState().block.modelControl[controlAcceptedStep] = 1;
      },
      100, [](int request) {
        if (request == 1) CountingAnswer[requestOutputs] = modelFailed;
      });
  ASSERT_FALSE(run.points.empty());
  EXPECT_EQ(run.finalStatus, 2) << run.messages;
  EXPECT_EQ(run.points.back().t, 2.0);
  EXPECT_EQ(driver::state().runStatus, 2);
}

}  // namespace
