// test-model: scripted
// Event anticipation for fixed-step methods: learning the step, splitting the next two
// steps before a time event or a predicted crossing, and which crossings count.
#include <gtest/gtest.h>

#include <cmath>

#include "model/interface/event_anticipation.h"
#include "model/interface/model_statics.h"

namespace {

constexpr double h = 0.1;

class AnticipationTest : public ::testing::Test {
 protected:
  void SetUp() override { resetModelStatics(); }
  // One call at t with the crossing pair value z (both entries) and the next time event.
  double at(double t, double z, double nextEvent = 1e100, int initial = 0, int event = 0,
            int nScaled = 1) {
    Z[0] = Z[1] = z;
    F[0] = 1.0;
    DUSER[duserNextTimeEvent] = nextEvent;
    anticipateEvents(t, initial, event, Z, 1, F, nScaled, DUSER, nullptr);
    return DUSER[duserStepFactor];
  }
  double Z[2] = {};
  double F[1] = {};
  double DUSER[4] = {0, 1, 1e100, 0};
};

TEST_F(AnticipationTest, NothingBeforeTheStepIsLearned) {
  // A time event half a step ahead, but no event call has been followed by a later call.
  EXPECT_EQ(at(0.0, 1.0, 0.05), 1.0);
  EXPECT_EQ(at(0.0, 1.0, 0.05), 1.0);
  EXPECT_EQ(Model.anticipation.AnticipationStep, 0.0);
  // The start call (an event call) teaches the step at the next later call.
  at(0.0, 1.0, 1e100, 1, 1);
  at(h, 1.0, 0.15);
  EXPECT_DOUBLE_EQ(Model.anticipation.AnticipationStep, h);
}

TEST_F(AnticipationTest, TimeEventHalfAStepAheadSplitsTheNextTwoSteps) {
  at(0.0, 1.0, 0.25, 1, 1);
  EXPECT_EQ(at(0.1, 1.0, 0.25), 1.0);   // 1.5 steps ahead: no split
  EXPECT_NEAR(at(0.2, 1.0, 0.25), 0.5, 1e-12);
  EXPECT_NEAR(F[0], 0.5, 1e-12);
  EXPECT_NEAR(at(0.2, 1.0, 0.25), 0.5, 1e-12);   // another call of the same step
  EXPECT_NEAR(at(0.3, 1.0, 0.25), 1.5, 1e-12);
  EXPECT_NEAR(F[0], 1.5, 1e-12);
  EXPECT_EQ(at(0.4, 1.0, 0.25), 1.0);
  EXPECT_EQ(F[0], 1.0);
}

TEST_F(AnticipationTest, OnlyTheFactorWithoutScaledStates) {
  at(0.0, 1.0, 0.25, 1, 1, 0);
  at(0.1, 1.0, 0.25, 0, 0, 0);
  EXPECT_NEAR(at(0.2, 1.0, 0.25, 0, 0, 0), 0.5, 1e-12);
  EXPECT_EQ(F[0], 1.0);
}

TEST_F(AnticipationTest, CrossingOnTheLineThroughTheLastTwoValues) {
  // 3.0, 2.2 and 1.0 at the ends of equal steps (values moving away from the earlier
  // history of zeros, so the parabola is not used at 0.1): from 2.2 to 1.0 the line reaches
  // zero 1/1.2 steps ahead, plus the 0.2 margin: 1.0333, more than a step, so no split.
  // The parabola through (-2, 3.0), (-1, 2.2), (0, 1.0) is 1 - 1.4 tau - 0.2 tau^2; with
  // the discriminant widened by (1 - 0.7) of 4 z c it predicts
  // tau = 2 / (1.4 + sqrt(1.96 + 0.3 * 0.8)) + 0.04, within the next step: a split.
  Model.RelationLock[1] = 1;
  at(0.0, 3.0, 1e100, 1, 1);
  EXPECT_EQ(at(0.1, 2.2), 1.0);
  const double tau = 2.0 / (1.4 + std::sqrt(1.96 + 0.3 * 0.8)) + 0.04;
  EXPECT_NEAR(at(0.2, 1.0), tau, 1e-9);
  EXPECT_NEAR(at(0.3, 0.3), 2 - tau, 1e-9);
}

TEST_F(AnticipationTest, LineAloneWhenTheValueMovedAwayFromZero) {
  // 0.5, 1.0 then 0.3: the last step moved away from zero, so the line alone predicts
  // 0.3/0.7 + 0.2 steps.
  Model.RelationLock[1] = 1;
  at(0.0, 0.5, 1e100, 1, 1);
  at(0.1, 1.0);
  EXPECT_NEAR(at(0.2, 0.3), 0.3 / 0.7 + 0.2, 1e-9);
}

TEST_F(AnticipationTest, IgnoredCrossings) {
  // The same values as above for a relation that was not evaluated, for a pair with one
  // value zero, and with the larger of two predictions between one and two steps.
  struct Case {
    int lock;
    double second;   // the second value of the pair at the last call
  } cases[] = {{0, 0.3}, {1, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    resetModelStatics();
    Model.RelationLock[1] = c.lock;
    at(0.0, 0.5, 1e100, 1, 1);
    at(0.1, 1.0);
    Z[0] = 0.3;
    Z[1] = c.second;
    F[0] = 1.0;
    anticipateEvents(0.2, 0, 0, Z, 1, F, 1, DUSER, nullptr);
    EXPECT_EQ(DUSER[duserStepFactor], 1.0);
  }
  resetModelStatics();
  Model.RelationLock[1] = 1;
  at(0.0, 0.5, 1e100, 1, 1);
  at(0.1, 1.0);
  EXPECT_EQ(at(0.2, 0.3, 0.35), 1.0);   // the time event 1.5 steps ahead wins
}

}  // namespace
