// test-model: divzero
// A division by zero two compiled functions deep: the report names the time, both
// expressions with their values and the stack innermost first; the evaluation returns
// error code 1 to its caller, and the model evaluates normally afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "common/model_error.h"
#include "shell/model_block_setup.h"
#include "common/simulator_state.h"
#include "support/test_fixtures.h"

namespace {

// Gives each test a freshly set-up block 1 whose messages go to the capture buffer instead of the
// console. A failed set-up prints what was captured and skips the test body, but TearDown still
// runs.
class DivZeroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setUpModelBlock(captureMessage), 0) << capturedMessages();
    // Drops whatever the set-up printed, so a test can compare the whole buffer with the one
    // report it provokes.
    capturedMessages().clear();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    releaseTestModelBlock();
  }
};

}  // namespace

TEST_F(DivZeroTest, ReportGoesBackToTheEvaluationAsErrorCodeOne) {
  int block = 1, status = -1, callStatus[3] = {0, 0, 0};
  double time = 0.75, X[1] = {1.0}, XD[1] = {0.0}, U[1] = {0.0}, F[1] = {0.0};
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(callStatus[0], 0);
  // The error leaves two nested functions early, so their trace entries must be gone once the call
  // returns.
  EXPECT_EQ(FunctionCallTrace, nullptr);
  char head[300];
  // At time 0.75 this yields the report's first line, ending in "time: 0.75".
  std::snprintf(head, sizeof head, "%.160s %.16G\n", "The following error was detected at time:",
                time);
  EXPECT_EQ(capturedMessages(), std::string(head) +
                          "\nModel error - division by zero: (a) / (b) = (1) / (0)\n\n"
                          "The stack of functions is:\n"
                          "DivZero.inner\n"
                          "DivZero.outer\n"
                          "der(x) = DivZero.outer(x, d)\n");
}

// Fails 200 evaluations in a row on the same block, then gives the divisor a nonzero value and
// expects a normal result.
TEST_F(DivZeroTest, RepeatedErrorsLeaveNothingBehindAndTheModelRecovers) {
  int block = 1, status = -1, callStatus[3] = {0, 0, 0};
  double time = 0.0, X[1] = {1.0}, XD[1] = {0.0}, U[1] = {0.0}, F[1] = {0.0};
  for (int k = 0; k < 200; ++k) {
    callStatus[0] = 0;
    blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
    // ASSERT stops at the first bad round instead of repeating the failure up to 200 times.
    ASSERT_EQ(status, 1);
    ASSERT_EQ(FunctionCallTrace, nullptr);
  }
  parameterValues()[0] = 4.0;   // d
  callStatus[0] = 0;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(F[0], 1.25);   // 1/4 + 1
  // A successful evaluation must also end with no error code pending from the failed ones.
  EXPECT_EQ(PendingErrorCode, 0);
}

TEST_F(DivZeroTest, StartCallFailsWithItsMessage) {
  int block = 1, status = -1, directions[1];
  double time = 0.0, X[1] = {1.0}, XD[1] = {0.0}, U[1] = {0.0}, timeEvent[1];
  blockStart(&block, &time, X, XD, U, timeEvent, directions, nullptr, &status);
  EXPECT_EQ(status, 1);
  // The searched text starts at the last stack lines, so the start failure must follow the report
  // directly.
  EXPECT_NE(capturedMessages().find("DivZero.outer\nder(x) = DivZero.outer(x, d)\nError: Failed to start model.\n"),
            std::string::npos);
}
