// test-model: bouncingball
// The driver with EULER and RKFIX4 on a bouncing ball: h(0) = 1, v(0) = 0, g = 9.81,
// restitution 0.8. The first bounce is at t1 = sqrt(2/g); each flight after a bounce lasts
// 2 v/g with the reversed speed v, so the bounces are at t1, t1 (1 + 2e), t1 (1 + 2e + 2e^2).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "driver_run.h"

namespace {

constexpr double g = 9.81;
constexpr double e = 0.8;

// A bounce: the event call reversed the velocity (falling before, rising after).
struct Bounce {
  double t, h, v;   // time, height and velocity after the event
};

std::vector<Bounce> bounces(const DriverRun& run) {
  std::vector<Bounce> b;
  for (const DriverPoint& p : run.points)
    if (p.stateEvent && p.pendingRow == 2 && p.preX[1] < 0 && p.x[1] > 0)
      b.push_back({p.t, p.x[0], p.x[1]});
  return b;
}

// Time of flight from height h (at or just below the floor) with upward speed v until the
// ball is back at the floor: h + v t - g t^2 / 2 = 0.
double flight(double h, double v) { return (v + std::sqrt(v * v + 2 * g * h)) / g; }

TEST(DriverBouncingBall, EachBounceWithinOneStepOfTheAnalyticTime) {
  const double t1 = std::sqrt(2.0 / g);
  struct Case {
    int method;
    double step;
  } cases[] = {{methodEULER, 1e-4}, {methodRKFIX4, 1e-3}};
  for (const Case& c : cases) {
    const DriverRun run = runDriver([&](ExperimentSettings& s, OutputFlags& o) {
      s.method = c.method;
      s.fixedStep = c.step;
      s.stopTime = 2.0;
      s.nCom = 20;
      s.increment = 0.0;
      o.lz = 1;
    });
    ASSERT_EQ(run.startStatus, 0) << run.messages;
    ASSERT_EQ(run.finalStatus, 1) << run.messages;
    const std::vector<Bounce> found = bounces(run);
    ASSERT_GE(found.size(), 3u) << c.method;
    // The first bounce against sqrt(2/g); each later one against the analytic flight
    // that starts from the state the event call left. The bounce is detected after the
    // step that crossed the floor: at most one step late. RKFIX4 is exact on the
    // quadratic flight; the Euler solution x_n = x(t_n) + g h t_n / 2 of a flight
    // lands up to one step later than the exact one (half a step from rest), so its
    // later bounces get that step as well.
    double expected = t1;
    for (size_t k = 0; k < 3; ++k) {
      const double late = (c.method == methodEULER && k > 0) ? 2.0 : 1.0;
      EXPECT_GE(found[k].t, expected - 1e-9) << c.method << " bounce " << k;
      EXPECT_LE(found[k].t, expected + c.step * late * (1 + 1e-6)) << c.method << " bounce " << k;
      expected = found[k].t + flight(found[k].h, found[k].v);
    }
    // The restitution: the speed after the first bounce is e times the speed before.
    EXPECT_NEAR(found[0].v, e * g * found[0].t, e * g * c.step * 1.5);
    EXPECT_GE(driver::state().stats.stateEvents, 3);
  }
}

TEST(DriverBouncingBall, CrossingFunctionsNeedAStateEventMethod) {
  const DriverRun run = runDriver([](ExperimentSettings& s, OutputFlags&) {
    s.method = methodDEABM;
    s.stopTime = 1.0;
  });
  EXPECT_EQ(run.startStatus, 1);
  EXPECT_NE(run.messages.find("indicator signals NZ = 1 is not zero"), std::string::npos)
      << run.messages;
  // MEXX has no root finder either.
  const DriverRun mexx = runDriver([](ExperimentSettings& s, OutputFlags&) {
    s.method = methodMEXX;
    s.stopTime = 1.0;
  });
  EXPECT_EQ(mexx.startStatus, 1);
  EXPECT_NE(mexx.messages.find("integration method MEXX cannot handle"), std::string::npos)
      << mexx.messages;
}

}  // namespace
