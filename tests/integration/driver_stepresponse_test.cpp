// test-model: stepresponse
// The driver with the fixed-step methods on a first-order lag driven by a step at a time
// event: x = 1 - exp(-(t - 0.5)) for t >= 0.5 (time constant 1).
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"

namespace {

TEST(DriverStepResponse, Rkfix4ReachesTheAnalyticValueWithTheEventAtItsTime) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodRKFIX4;
    e.fixedStep = 0.01;
    e.startTime = 0.0;
    e.stopTime = 2.0;
    e.nCom = 20;
    e.increment = 0.0;
  });
  ASSERT_EQ(run.setupStatus, 0);
  ASSERT_EQ(run.checkStatus, 0) << run.messages;
  ASSERT_EQ(run.startStatus, 0) << run.messages;
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  const DriverPoint& last = run.points.back();
  EXPECT_EQ(last.t, 2.0);
  EXPECT_NEAR(last.x[0], 1.0 - std::exp(-1.5), 1e-6);
  // One time event, at exactly 0.5, written as two rows: the step input u jumps there.
  int events = 0;
  for (const DriverPoint& p : run.points) {
    if (p.timeEvent) {
      ++events;
      EXPECT_EQ(p.t, 0.5);
      EXPECT_EQ(p.pendingRow, 2);
    }
  }
  EXPECT_EQ(events, 1);
  EXPECT_EQ(driver::state().stats.timeEvents, 1);
  // The start point and every communication point 0.1, 0.2, ... 2.0 were returned once.
  int outputs = 0;
  for (const DriverPoint& p : run.points)
    if (!p.timeEvent && std::fabs(p.t / 0.1 - std::nearbyint(p.t / 0.1)) < 1e-9) ++outputs;
  EXPECT_EQ(outputs, 21);
}

TEST(DriverStepResponse, EventBetweenCoarseFixedStepsKeepsItsTime) {
  // A fixed step of 0.3 does not land on 0.5: the kernel shortens its step to the event.
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodEULER;
    e.fixedStep = 0.3;
    e.stopTime = 1.2;
    e.nCom = 2;
  });
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  bool sawEvent = false;
  for (const DriverPoint& p : run.points) {
    if (p.timeEvent) {
      sawEvent = true;
      EXPECT_EQ(p.t, 0.5);
      EXPECT_EQ(p.x[0], 0.0);
    }
  }
  EXPECT_TRUE(sawEvent);
  // Communication points 0.6 and 1.2 (the step of 0.6 is a multiple of 0.3).
  EXPECT_EQ(run.points.back().t, 1.2);
}

TEST(DriverStepResponse, CommunicationStepIsAMultipleOfTheFixedStep) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodRKFIX4;
    e.fixedStep = 0.03;
    e.stopTime = 1.0;
    e.nCom = 10;
  });
  ASSERT_EQ(run.startStatus, 0);
  EXPECT_NE(run.messages.find("NOTE: Adjusting communication step-size\n from 0.1 to 0.09 which "
                              "is closest multiple of fixed step-size"),
            std::string::npos)
      << run.messages;
  EXPECT_DOUBLE_EQ(driver::state().communicationStep, 0.09);
  const DriverRun raised = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodRKFIX4;
    e.fixedStep = 0.2;
    e.stopTime = 1.0;
    e.nCom = 10;
  });
  EXPECT_NE(raised.messages.find("NOTE: Increasing communication step-size\n from 0.1 to fixed "
                                 "step-size 0.2."),
            std::string::npos);
  EXPECT_DOUBLE_EQ(driver::state().communicationStep, 0.2);
}

TEST(DriverStepResponse, FmaxStopsTheRun) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodEULER;
    e.fixedStep = 0.01;
    e.stopTime = 2.0;
    e.nCom = 20;
    e.fmax = 100;
  });
  EXPECT_EQ(run.finalStatus, 2);
  EXPECT_NE(run.messages.find("fMax = 100 evaluations"), std::string::npos) << run.messages;
  EXPECT_EQ(driver::state().runStatus, 2);
}

TEST(DriverStepResponse, MethodWithoutKernelFailsTheStart) {
  const DriverRun run = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodDOPRI5;
    e.stopTime = 1.0;
  });
  EXPECT_EQ(run.checkStatus, 0);
  EXPECT_EQ(run.startStatus, 1);
  EXPECT_NE(run.messages.find("DOPRI5 (code 5) is not available"), std::string::npos)
      << run.messages;
}

}  // namespace
