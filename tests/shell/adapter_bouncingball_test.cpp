// test-model: bouncingball
// The bouncing ball through the adapter: its crossing function is the height, and the
// event call at the floor reverses the velocity with the restitution coefficient.
#include <gtest/gtest.h>

#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "shell/model_block_setup.h"

TEST(AdapterBouncingBall, CrossingFunctionAndBounce) {
  ASSERT_EQ(setUpModelBlock(), 0);
  int block = 1, status = -1;

  int callStatus[3] = {0, 0, 0}, directions[1];
  double time = 0.0, X[2] = {1.0, 0.0}, XD[2] = {}, U[1] = {}, Z[1] = {}, F[2] = {};
  double timeEvent[1];
  blockStart(&block, &time, X, XD, U, timeEvent, directions, nullptr, &status);
  ASSERT_EQ(status, 0);
  blockCrossings(&block, callStatus, &time, X, XD, U, Z, &status);
  EXPECT_EQ(Z[0], 1.0);

  time = 0.45;
  X[0] = 0.0;
  X[1] = -4.0;
  callStatus[0] = 0;
  blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  EXPECT_EQ(status, 1);
  EXPECT_DOUBLE_EQ(X[1], 3.2);   // -e v with e = 0.8
  callStatus[0] = 0;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_DOUBLE_EQ(F[0], 3.2);
  EXPECT_DOUBLE_EQ(F[1], -9.81);

  releaseTestModelBlock();
}
