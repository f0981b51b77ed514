// test-model: stepresponse
// The step response driven as a fixed-step run reports its time event through event
// anticipation: with the step at 0.55 and calls every 0.1 from a start call at 0, the call
// at 0.5 (half a step before the event) gives the factor 0.5, the calls of the next step
// 1.5, later ones 1.0.
#include <gtest/gtest.h>

#include "model/interface/model_statics.h"
#include "shell/block_settings.h"
#include "shell/model_block_setup.h"

TEST(FixedStepAnticipation, TimeEventHalfAStepAhead) {
  // The block's own DUSER and ModelControl: the model registers its time event there.
  ASSERT_EQ(setUpModelBlock(), 0);
  const double doubles[5] = {0, 0, 1, 1e-10, 1e-6};
  const int ints[4] = {2, 0, 20, 1};
  putIntegrationSettings(doubles, ints);
  int callStatus[3] = {-1, 0, 0}, ierr = 0;
  int* control = currentState().block.modelControl;
  double* DUSER = currentState().block.duser;
  control[controlEventAnticipation] = 2;
  DUSER[duserNextTimeEvent] = 1e37;
  double time = 0, X[1] = {-1.0}, XD[1] = {}, U[1] = {}, DP[2] = {0.55, 1.0};
  double F[1], Y[1], W[1], Z[1];
  int level = requestStart;
  modelEntry(&level, callStatus, &time, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER, control,
             nullptr, &ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(DUSER[duserNextTimeEvent], 0.55);
  struct Expected {
    double t, factor;
  } calls[] = {{0.1, 1.0}, {0.2, 1.0}, {0.3, 1.0}, {0.4, 1.0}, {0.5, 0.5},
               {0.5, 0.5}, {0.6, 1.5}, {0.6, 1.5}, {0.7, 1.0}, {0.8, 1.0}};
  for (const Expected& c : calls) {
    SCOPED_TRACE(c.t);
    time = c.t;
    level = requestDerivatives;
    callStatus[0] = 0;
    modelEntry(&level, callStatus, &time, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER,
               control, nullptr, &ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_NEAR(DUSER[duserStepFactor], c.factor, 1e-12);
    EXPECT_EQ(F[0], 1.0);   // word 0 = 2: the kernel scales the step, not the model
  }
  releaseTestModelBlock();
}
