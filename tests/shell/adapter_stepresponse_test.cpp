// test-model: stepresponse
// The step-response model registers its step as a time event at the start call; the
// adapter hands it out, and the event call at the step switches u and leaves no further
// time event.
#include <gtest/gtest.h>

#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "shell/model_block_setup.h"

TEST(AdapterStepResponse, TimeEventOfTheStepAndTheEventThatSwitchesIt) {
  ASSERT_EQ(setUpModelBlock(), 0);
  int block = 1, status = -1;

  int callStatus[3] = {0, 0, 0}, directions[1];
  double time = 0.0, X[1] = {0.0}, XD[1] = {0.0}, U[1] = {0.0}, W[1] = {-1.0}, F[1];
  double timeEvent[1] = {};
  blockStart(&block, &time, X, XD, U, timeEvent, directions, nullptr, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(timeEvent[0], 0.5);
  blockAllVariables(&block, callStatus, &time, X, XD, U, W, &status);
  EXPECT_EQ(W[0], 0.0);

  time = 0.5;
  callStatus[0] = 0;
  blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  EXPECT_EQ(status, 1);
  EXPECT_GE(timeEvent[0], 1e30);   // no further time event
  callStatus[0] = 0;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(F[0], 1.0);   // (u - x) / T with u = 1, x = 0, T = 1

  releaseTestModelBlock();
}
