// test-model: stepresponse
// The driver with the fixed-step methods on a first-order lag driven by a step at a time
// event: x = 1 - exp(-(t - 0.5)) for t >= 0.5 (time constant 1).
#include <gtest/gtest.h>

#include <cmath>

#include "driver_run.h"
#include "shell/block_settings.h"
#include "common/error_texts.h"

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
  int code = 0;
  for (int k = 1; k <= methodCount && code == 0; ++k)
    if (!methodKernelAvailable(k)) code = k;
  if (code == 0) GTEST_SKIP() << "every method has its kernel in this program";
  const DriverRun run = runDriver([code](ExperimentSettings& e, OutputFlags&) {
    e.method = code;
    e.stopTime = 1.0;
  });
  EXPECT_EQ(run.checkStatus, 0);
  EXPECT_EQ(run.startStatus, 1);
  const std::string text = "(code " + std::to_string(code) + ") is not available";
  EXPECT_NE(run.messages.find(text), std::string::npos) << run.messages;
}

// x of the lag at t: 0 before the step at 0.5, then 1 - exp(-(t - 0.5)).
double lag(double t) { return t < 0.5 ? 0.0 : 1.0 - std::exp(-(t - 0.5)); }

TEST(DriverStepResponse, Grid2StopsAtEachTimeGridPointAndEndsAtTheLast) {
  static double grid[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.6};
  for (int method : {methodRKFIX4, methodLSODAR}) {
    ASSERT_TRUE(methodKernelAvailable(method)) << method;
    const DriverRun run = runDriver([&](ExperimentSettings& e, OutputFlags&) {
      e.method = method;
      e.fixedStep = 0.01;
      e.stopTime = 2.0;
      e.nCom = 4;
      e.grid = 2;
      e.tgrid = grid;
      e.ntgrid = 6;
    });
    ASSERT_EQ(run.startStatus, 0) << run.messages;
    ASSERT_EQ(run.finalStatus, 1) << method << "\n" << run.messages;
    // Every request returns at a grid point (the time event at 0.5 is one, with two rows);
    // the last request reports the end at 1.6.
    std::vector<double> times;
    for (const DriverPoint& p : run.points) {
      times.push_back(p.t);
      if (p.timeEvent) {
        EXPECT_EQ(p.t, 0.5) << method;
        EXPECT_EQ(p.pendingRow, 2) << method;
      }
    }
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0, 1.6, 1.6})) << method;
    const double tolerance = method == methodRKFIX4 ? 1e-9 : 1e-3;
    EXPECT_NEAR(run.points.back().x[0], lag(1.6), tolerance) << method;
    EXPECT_EQ(driver::state().stats.timeEvents, 1) << method;
  }
}

TEST(DriverStepResponse, Grid3TakesTheTimeEventAtTheKernelsStopTime) {
  // In one-step mode the kernel stops at TSTOP, a relative 1e-12 past the event: the
  // event is taken there, once, and the run goes on to its stop time.
  for (int method : {methodLSODAR, methodLSODE1}) {
    ASSERT_TRUE(methodKernelAvailable(method)) << method;
    const DriverRun run = runDriver(
        [&](ExperimentSettings& e, OutputFlags&) {
          e.method = method;
          e.stopTime = 2.0;
          e.nCom = 4;
          e.grid = 3;
        },
        5000);
    ASSERT_EQ(run.finalStatus, 1) << method << "\n" << run.messages;
    int events = 0;
    for (const DriverPoint& p : run.points) {
      if (p.timeEvent) {
        ++events;
        EXPECT_NEAR(p.t, 0.5, 1e-12);
        EXPECT_EQ(p.x[0], 0.0);
      }
    }
    EXPECT_EQ(events, 1) << method;
    EXPECT_NEAR(run.points.back().t, 2.0, 1e-11);
    EXPECT_NEAR(run.points.back().x[0], lag(2.0), 1e-3) << method;
    EXPECT_GT(run.points.size(), 8u);   // one point per step
  }
}

TEST(DriverStepResponse, Grid4FollowsTheModelsStepPastTheStopTimeUntilItIsZero) {
  // The model's step 0.3, changed to 0.1 at 0.9 and to 0 at 1.2, which ends the run.
  const DriverRun run = runDriver(
      [](ExperimentSettings& e, OutputFlags&) {
        e.method = methodRKFIX4;
        e.fixedStep = 0.01;
        e.stopTime = 1.0;
        e.nCom = 4;
        e.grid = 4;
        double step = 0.3;
        blosst(&step);
      },
      100, [](int) {
        const double T = driver::T();
        double step = T > 1.15 ? 0.0 : (T > 0.85 ? 0.1 : 0.3);
        blosst(&step);
      });
  ASSERT_EQ(run.finalStatus, 1) << run.messages;
  std::vector<double> times;
  for (const DriverPoint& p : run.points)
    if (!p.timeEvent) times.push_back(p.t);
  const std::vector<double> expected = {0.0, 0.3, 0.6, 0.9, 1.0, 1.1, 1.2, 1.2};
  ASSERT_EQ(times.size(), expected.size()) << run.messages;
  for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], expected[k], 1e-12) << k;
  EXPECT_NEAR(run.points.back().x[0], lag(1.2), 1e-9);
  EXPECT_EQ(driver::state().stats.timeEvents, 1);
  // Without a step from the model: warning 72 and the equidistant grid of Grid 1.
  const DriverRun none = runDriver([](ExperimentSettings& e, OutputFlags&) {
    e.method = methodRKFIX4;
    e.fixedStep = 0.01;
    e.stopTime = 1.0;
    e.nCom = 4;
    e.grid = 4;
  });
  ASSERT_EQ(none.finalStatus, 1) << none.messages;
  EXPECT_NE(none.messages.find(ControlErrorTexts[72]), std::string::npos) << none.messages;
  EXPECT_EQ(currentState().experiment.grid, 1);
  EXPECT_EQ(none.points.back().t, 1.0);
}

}  // namespace
