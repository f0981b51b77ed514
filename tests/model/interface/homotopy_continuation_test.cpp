// test-model: homotopy
// Global homotopy continuation through the evaluation entry of the homotopy test model
// (0 = homotopy(z - a, z - z0), a solve may move z by at most maxJump): the hand-over of a
// failed system, the walk of lambda to 1 with step reductions, the failure of the
// simplified problem, a start call after a failed continuation, and the step rules.
#include <gtest/gtest.h>

#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "model/interface/homotopy_continuation.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "shell/block_settings.h"
#include "support/test_fixtures.h"

namespace {

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

class HomotopyContinuation : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    resetModelStatics();
    captureMessages();
    const double doubles[5] = {0, 0, 1, 1e-10, 1e-6};
    const int ints[4] = {2, 0, 20, 0};
    putIntegrationSettings(doubles, ints);
  }
  void TearDown() override { currentState().host.messageCallback = nullptr; }
  // A start call with the given maxJump from z = 0.
  int start(double maxJump) {
    DP[2] = maxJump;
    W[0] = 0.0;
    capturedMessages().clear();
    int level = requestStart, ierr = 0;
    modelEntry(&level, callStatus, &time, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER,
               control, nullptr, &ierr);
    return ierr;
  }
  int callStatus[3] = {-1, 0, 0};
  double time = 0;
  double X[1] = {}, XD[1] = {}, U[1] = {}, DP[3] = {4.0, 0.1, 1e10}, F[1] = {}, Y[1] = {};
  double W[1] = {}, Z[2] = {}, DUSER[4] = {0, 1, 1e37, 0};
  int control[11] = {};
};

TEST_F(HomotopyContinuation, NoHomotopyWhenTheActualProblemSolves) {
  EXPECT_EQ(start(1e10), 0);
  EXPECT_NEAR(W[0], 4.0, 1e-9);
  EXPECT_EQ(count(capturedMessages(), "homotopy"), 0u) << capturedMessages();
  EXPECT_EQ(HomotopyLambda, 1.0);
}

TEST_F(HomotopyContinuation, WalksLambdaToOne) {
  // Each lambda step of 0.1 moves z by 0.39: within a jump of 0.5.
  EXPECT_EQ(start(0.5), 0);
  EXPECT_NEAR(W[0], 4.0, 1e-9);
  EXPECT_EQ(count(capturedMessages(), "Trying to solve non-linear system using global homotopy-method."), 1u);
  EXPECT_EQ(count(capturedMessages(), "Error: reducing step size for homotopy."), 0u);
  EXPECT_EQ(HomotopyLambda, 1.0);
  EXPECT_EQ(Model.GlobalHomotopyActive, 0);
}

TEST_F(HomotopyContinuation, ReducesTheStepWhereItMustAndStillArrives) {
  EXPECT_EQ(start(0.3), 0);
  EXPECT_NEAR(W[0], 4.0, 1e-9);
  EXPECT_GE(count(capturedMessages(), "Error: reducing step size for homotopy."), 1u);
  EXPECT_EQ(HomotopyLambda, 1.0);
}

TEST_F(HomotopyContinuation, SimplifiedProblemFailsAndTheNextStartBeginsAfresh) {
  EXPECT_NE(start(0.05), 0);
  EXPECT_EQ(count(capturedMessages(), "Error: could not solve simplified initialization for homotopy method."),
            1u);
  EXPECT_EQ(HomotopyLambda, 0.0);   // left as at the failure
  // The next start call begins with lambda 1 and no continuation running: the actual
  // problem is solved directly.
  EXPECT_EQ(start(1e10), 0);
  EXPECT_NEAR(W[0], 4.0, 1e-9);
  EXPECT_EQ(count(capturedMessages(), "homotopy"), 0u) << capturedMessages();
}

// The continuation's decisions one by one, on a call whose W holds the unknown.
TEST_F(HomotopyContinuation, StepRules) {
  int ierr = 0;
  ModelCall c{nullptr, callStatus, &time, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER,
              control, nullptr, &ierr, 0};
  const ModelDescriptor& m = thisModel();
  // -997 while not active, and while lambda is already 0: the pass ends with it.
  ierr = homotopyRequested;
  EXPECT_FALSE(continueHomotopy(m, c));
  Model.GlobalHomotopyActive = 1;
  HomotopyLambda = 0.0;
  EXPECT_FALSE(continueHomotopy(m, c));
  EXPECT_EQ(ierr, homotopyRequested);
  // A value just short of 1 becomes exactly 1.
  HomotopyLambda = 0.9;
  Model.HomotopyStep = 0.0999999995;
  ierr = homotopyInitializationEnded;
  EXPECT_TRUE(continueHomotopy(m, c));
  EXPECT_EQ(HomotopyLambda, 1.0);
  EXPECT_EQ(ierr, 0);
  // 0.1 never doubles; 0.05 doubles once lambda is above 0.3 plus the reduction point.
  HomotopyLambda = 0.7;
  Model.HomotopyStep = 0.1;
  Model.HomotopyLambdaAtReduction = 0.0;
  ierr = homotopyInitializationEnded;
  continueHomotopy(m, c);
  EXPECT_NEAR(HomotopyLambda, 0.8, 1e-15);
  Model.HomotopyStep = 0.05;
  Model.HomotopyLambdaAtReduction = 0.2;
  HomotopyLambda = 0.5;
  ierr = homotopyInitializationEnded;
  continueHomotopy(m, c);
  EXPECT_NEAR(HomotopyLambda, 0.55, 1e-15);   // 0.5 is not above 0.5
  ierr = homotopyInitializationEnded;
  continueHomotopy(m, c);
  EXPECT_NEAR(Model.HomotopyStep, 0.1, 1e-15);
  EXPECT_NEAR(HomotopyLambda, 0.65, 1e-15);
  // A failure halves the step from the last accepted value and restores the unknown.
  Model.HomotopySavedUnknowns[0] = 1.5;
  W[0] = 9.0;
  ierr = 1;
  EXPECT_TRUE(continueHomotopy(m, c));
  EXPECT_NEAR(HomotopyLambda, 0.6, 1e-15);
  EXPECT_NEAR(Model.HomotopyLambdaAtReduction, 0.55, 1e-15);
  EXPECT_EQ(W[0], 1.5);
  // The smallest step gives up with the text for a continuation that had started.
  Model.HomotopyStep = 0.0001;
  ierr = 1;
  capturedMessages().clear();
  EXPECT_FALSE(continueHomotopy(m, c));
  EXPECT_NE(capturedMessages().find("Error: adaptive homotopy method got stuck after starting."),
            std::string::npos);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
