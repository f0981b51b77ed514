// test-model: counting
// The block dispatchers and the block-1 adapter against the counting model: which
// requests reach the model (the skip rules), what is copied back, the start and event
// specifics with their terminate codes and messages, the step query, the hooks, and the
// block-number check.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "common/error_texts.h"
#include "shell/model_block_setup.h"
#include "common/simulator_state.h"
#include "support/test_fixtures.h"

// Counters and scripted answers shared with the counting model, as plain globals. CountingCalls
// and CountingAnswer are indexed by request code. SetUp clears the calls, answers and resets but
// not the two Seen values, so a test may read those only after a call of its own has set them.
extern int CountingCalls[8];
extern int CountingResets;
extern int CountingAnswer[8];
extern int CountingSeenDoneLevel;
extern int CountingSeenColumnCount;

namespace {

// Sums over all request codes, so a total of 0 or 1 also rules out a call under a code that the
// test did not think of.
int totalCalls() {
  int total = 0;
  for (int calls : CountingCalls) total += calls;
  return total;
}

// Each test gets a newly set up block with one state, x = 1. The tests steer the model through
// CountingAnswer and the control words, call a dispatcher, and then compare the counters with the
// copied values.
class AdapterTest : public ::testing::Test {
 protected:
  // The counters, answers and messages are cleared last, so whatever the setup itself caused does
  // not count in a test. The pointer checks come first because layout() and the control words are
  // reached through control.
  void SetUp() override {
    ASSERT_EQ(setUpModelBlock(captureMessage), 0) << capturedMessages();
    control = getModelControl();
    duser = getModelDuser();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(duser, nullptr);
    for (int& n : CountingCalls) n = 0;
    for (int& a : CountingAnswer) a = 0;
    CountingResets = 0;
    capturedMessages().clear();
  }
  // The message callback and both hooks are global and would stay installed for the next test, so
  // they are removed here even if the test body stopped early.
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    setEventHook(nullptr);
    setOutputHook(nullptr);
    releaseTestModelBlock();
  }
  // The four counts lie directly before the control words in the same int array, so layout()[3]
  // (nz) is the int just before control[0]. Writing through this pointer changes what the adapter
  // reads, and tests that do so put the counts back.
  int* layout() { return control - 4; }   // nx, ny, nw, nz as the model wrote them

  int block = 1;
  // Starts at -1, which no test expects as a result, so a dispatcher that forgets to write its
  // status is noticed.
  int status = -1;
  // Element 0 is the highest level already computed for the current point (doneLevel); the test
  // sets it to 0 to announce new states. Element 2 turns a call into a step query and also
  // receives the answer.
  int callStatus[3] = {0, 0, 0};
  double time = 0.0;
  double X[1] = {1.0};
  double XD[1] = {0.0};
  double U[1] = {0.0};
  int* control = nullptr;
  double* duser = nullptr;
};

}  // namespace

TEST_F(AdapterTest, DerivativesAtTheSamePointAreComputedOnce) {
  double F[1] = {};
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(F[0], -1.0);
  EXPECT_EQ(callStatus[0], requestDerivatives);
  // The marker 99 shows that a skipped request still fills the caller's array: the model does not
  // run, yet F is -1 again.
  F[0] = 99.0;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(CountingCalls[requestDerivatives], 1);
  EXPECT_EQ(F[0], -1.0);   // the same F, copied from the model's view
  // New states: the integration callbacks clear doneLevel, and the model runs again.
  X[0] = 3.0;
  callStatus[0] = 0;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(CountingCalls[requestDerivatives], 2);
  EXPECT_EQ(F[0], -3.0);
}

// The crossing call is the highest of the three levels, so its single evaluation serves the output
// and derivative requests as well. With x = 1 it gives Z = 0.5, Y = 1 and F = -1, and the total
// stays at 1.
TEST_F(AdapterTest, EachLevelSkipsWhatAHigherLevelAlreadyComputed) {
  double F[1], Y[1], Z[2], W[1];
  blockCrossings(&block, callStatus, &time, X, XD, U, Z, &status);   // level 4
  EXPECT_EQ(CountingCalls[requestCrossings], 1);
  EXPECT_EQ(Z[0], 0.5);
  EXPECT_EQ(Z[1], 0.5);
  blockOutputs(&block, callStatus, &time, X, XD, U, Y, &status);
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  blockCrossings(&block, callStatus, &time, X, XD, U, Z, &status);
  EXPECT_EQ(totalCalls(), 1);
  EXPECT_EQ(Y[0], 1.0);
  EXPECT_EQ(F[0], -1.0);
  // All variables are never skipped.
  blockAllVariables(&block, callStatus, &time, X, XD, U, W, &status);
  blockAllVariables(&block, callStatus, &time, X, XD, U, W, &status);
  EXPECT_EQ(CountingCalls[requestAllVariables], 2);
  EXPECT_EQ(W[0], 2.0);
  EXPECT_EQ(status, 0);
}

// The two rules differ in what the caller gets: with ny = 0 the output array is left alone (7
// stays), but with nx = 0 the derivative is overwritten with 0.
TEST_F(AdapterTest, ModelWithoutOutputsOrStatesIsNotEvaluated) {
  // The counting model's layout with the counts zeroed shows the two rules.
  double Y[1] = {7.0}, F[1] = {7.0};
  layout()[1] = 0;   // ny
  blockOutputs(&block, callStatus, &time, X, XD, U, Y, &status);
  EXPECT_EQ(Y[0], 7.0);
  layout()[0] = 0;   // nx; nz stays 2
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(F[0], 0.0);
  EXPECT_EQ(totalCalls(), 0);
  EXPECT_EQ(status, 0);
  layout()[0] = 1;
  layout()[1] = 1;
}

// With nz = 0 a crossing request is dropped unless the fixed-step control word is set. The same
// callStatus serves both calls, so the dropped one must not have been recorded as computed, or the
// second would be skipped too.
TEST_F(AdapterTest, CrossingsWithoutCrossingFunctionsOnlyForFixedStepModels) {
  double Z[2] = {};
  layout()[3] = 0;
  blockCrossings(&block, callStatus, &time, X, XD, U, Z, &status);
  EXPECT_EQ(totalCalls(), 0);
  control[controlFixedStep] = 1;
  blockCrossings(&block, callStatus, &time, X, XD, U, Z, &status);
  EXPECT_EQ(CountingCalls[requestCrossings], 1);
  control[controlFixedStep] = 0;
  layout()[3] = 2;
}

TEST_F(AdapterTest, ModelErrorComesBackInTheStatus) {
  double F[1];
  CountingAnswer[requestDerivatives] = modelFailed;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(callStatus[0], 0);   // a failed evaluation does not count as computed
  EXPECT_NE(capturedMessages().find("Counting model: scripted model error\n"), std::string::npos);
}

// The arrays start at 0, so 2.0, 1 and -1 can only come from the start call. adapterInModel() must
// be back at 0 once the dispatcher has returned.
TEST_F(AdapterTest, StartReportsTimeEventAndCrossingDirections) {
  double timeEvent[1] = {};
  int directions[2] = {};
  blockStart(&block, &time, X, XD, U, timeEvent, directions, nullptr, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(CountingCalls[requestStart], 1);
  EXPECT_EQ(CountingSeenDoneLevel, 0);   // a start call clears doneLevel before its first pass
  EXPECT_EQ(timeEvent[0], 2.0);
  EXPECT_EQ(directions[0], 1);
  EXPECT_EQ(directions[1], -1);
  EXPECT_EQ(adapterInModel(), 0);
}

// Shows how the model's answer and controlStartFromKnown together decide the start status. The
// same modelTerminate stops the start when the word is 0, but is ignored with a message and status
// 0 when it is 1.
TEST_F(AdapterTest, StartAnswers) {
  struct Case {
    int answer, startFromKnown, status;
    const char* message;
  } cases[] = {
      {modelTerminate, 0, modelTerminate, "Error: Terminate command at starting point.\n"},
      {modelTerminate, 1, 0, "Ignoring terminate at starting point and continuing simulating.\n"},
      {modelTerminateNoMessage, 0, 0, ""},
      {modelFailed, 0, 1, "Error: Failed to start model.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CountingAnswer[requestStart] = c.answer;
    control[controlStartFromKnown] = c.startFromKnown;
    capturedMessages().clear();
    double timeEvent[1];
    int directions[2];
    blockStart(&block, &time, X, XD, U, timeEvent, directions, nullptr, &status);
    EXPECT_EQ(status, c.status);
    if (*c.message != '\0') {
      EXPECT_NE(capturedMessages().find(c.message), std::string::npos) << capturedMessages();
    }
    // Only a failed model may report the failure text. For modelFailed this compares the search
    // result with itself; that the text is present is proved by the check above.
    EXPECT_EQ(capturedMessages().find("Error: Failed"), c.answer == modelFailed ? capturedMessages().find("Error: Failed")
                                                                       : std::string::npos);
  }
  control[controlStartFromKnown] = 0;
}

// An event call reports success as 1, not 0 as the other dispatchers do; a model failure gives 2
// and a terminate 3. The restart word is set before each pass to show that the event call clears
// it whatever the answer.
TEST_F(AdapterTest, EventResults) {
  struct Case {
    int answer, status;
  } cases[] = {{0, 1}, {modelFailed, 2}, {modelTerminate, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CountingAnswer[requestEvent] = c.answer;
    control[controlStepRestart] = 1;
    double timeEvent[1] = {};
    time = 1.0;
    blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
               nullptr, nullptr, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(timeEvent[0], 2.0);   // registered before the scripted answer
    EXPECT_EQ(control[controlStepRestart], 0);
  }
  // Three passes at the same time gave three evaluations, so event calls are not subject to the
  // skip rules. None of these answers causes the retry as a start call.
  EXPECT_EQ(CountingCalls[requestEvent], 3);
  EXPECT_EQ(CountingCalls[requestStart], 0);
}

// Both requests are scripted to answer with the same stop, so one call of each proves that the
// retry is not repeated. The event then still ends with status 1.
TEST_F(AdapterTest, EventStopWithoutMessageIsRetriedOnceAsAStartCall) {
  CountingAnswer[requestEvent] = modelTerminateNoMessage;
  CountingAnswer[requestStart] = modelTerminateNoMessage;
  double timeEvent[1];
  blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(CountingCalls[requestEvent], 1);
  EXPECT_EQ(CountingCalls[requestStart], 1);
  EXPECT_EQ(CountingSeenDoneLevel, 0);   // the retry is a start call, which clears doneLevel
}

namespace {

// The hooks are plain functions without a context argument, so they report through these globals.
// They outlive a test, which is why the counter is cleared before use.
int hookCalls = 0;
int hookAnswer = 0;
int hookStatus = -1;
double hookW = 0.0;

int eventHook(double*, double*, double*, double*, double*) {
  ++hookCalls;
  return hookAnswer;
}

void outputHook(double*, double*, double*, double*, double*, double*, double* W, double*,
                int* status) {
  ++hookCalls;
  hookW = W[0];
  hookStatus = *status;
}

}  // namespace

// The event hook runs on both event calls, and after the answers 1 and 0 the parameter-change word
// is 1. The output hook sees W = 2 and status 0, so it runs after the model has been evaluated.
TEST_F(AdapterTest, HooksAreCalledWhenInstalled) {
  hookCalls = 0;
  setEventHook(eventHook);
  double timeEvent[1];
  hookAnswer = 1;
  blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  hookAnswer = 0;
  blockEvent(&block, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(control[controlParameterChanges], 1);
  setOutputHook(outputHook);
  double W[1];
  blockAllVariables(&block, callStatus, &time, X, XD, U, W, &status);
  EXPECT_EQ(hookCalls, 3);
  EXPECT_EQ(hookW, 2.0);
  EXPECT_EQ(hookStatus, 0);
}

// With callStatus[2] = 1 the call is a query: it moves the restart word into callStatus[2], clears
// the word and evaluates nothing. The slot still holds 1 from the first answer, so the second call
// is a query too and now answers 0.
TEST_F(AdapterTest, StepQueryAnswersTheModelsRestartRequestWithoutEvaluating) {
  double F[1];
  control[controlStepRestart] = 1;
  callStatus[2] = 1;
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(callStatus[2], 1);
  EXPECT_EQ(control[controlStepRestart], 0);
  blockDerivatives(&block, callStatus, &time, X, XD, U, F, &status);
  EXPECT_EQ(callStatus[2], 0);
  EXPECT_EQ(totalCalls(), 0);
  int info[3] = {0, 0, 0};
  control[controlStepRestart] = 1;
  blockStepAccepted(info);
  EXPECT_EQ(info[2], 1);
  EXPECT_EQ(control[controlStepRestart], 0);
}

TEST_F(AdapterTest, TerminalJacobianStoreAndReset) {
  int flag = 0;
  blockTerminal(&block, &flag, &time, X, XD, U, &status);
  EXPECT_EQ(CountingCalls[requestTerminal], 0);
  flag = 1;
  blockTerminal(&block, &flag, &time, X, XD, U, &status);
  EXPECT_EQ(CountingCalls[requestTerminal], 1);

  int columns[3] = {1, 2, 3}, count = 3;
  // The column count reaches the model as 3, but the globals that carry it are empty again
  // afterwards, so a later derivative request is not taken for a Jacobian column.
  callStatus[0] = requestAllVariables;   // ignored: a Jacobian column is never skipped
  blockJacobian(&block, callStatus, &time, X, XD, U, nullptr, columns, &count, &status);
  EXPECT_EQ(CountingCalls[requestDerivatives], 1);
  EXPECT_EQ(CountingSeenColumnCount, 3);
  EXPECT_EQ(JacobianColumnData, nullptr);
  EXPECT_EQ(JacobianColumnCount, 0);

  // Marks the snapshot as holding no solution, so the 0.25 below can only come from
  // blockStoreAccepted.
  Model.LastSolutionTime = noSolutionTime;
  time = 0.25;
  blockStoreAccepted(&time, X, XD, U, nullptr);
  EXPECT_EQ(Model.LastSolutionTime, 0.25);   // an accepted step refreshes the snapshot
  EXPECT_EQ(control[controlAcceptedStep], 1);

  blockTerminate(&block, nullptr, &status);
  EXPECT_EQ(CountingResets, 1);
  EXPECT_EQ(status, 0);
}

TEST_F(AdapterTest, BlockNumberOtherThanOneIsRefusedByEveryDispatcher) {
  int bad = 2;
  char expected[300];
  // The text is built from the table with the refused number 2 and the highest valid number 1, so
  // it follows a change of the wording.
  std::snprintf(expected, sizeof expected, BlockErrorTexts[10], 2, 1);
  double F[2], timeEvent[1];
  int directions[2], flag = 1, columns[1] = {1}, count = 1;
  // Clears the messages and puts status back to -1 after its checks, so the next dispatcher has to
  // refuse the number by itself and cannot pass on the results of the one before.
  const auto check = [&](const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(status, blockStatusBadBlock);
    EXPECT_NE(capturedMessages().find(expected), std::string::npos);
    EXPECT_EQ(totalCalls(), 0);
    capturedMessages().clear();
    status = -1;
  };
  blockStart(&bad, &time, X, XD, U, timeEvent, directions, nullptr, &status);
  check("start");
  blockDerivatives(&bad, callStatus, &time, X, XD, U, F, &status);
  check("derivatives");
  blockOutputs(&bad, callStatus, &time, X, XD, U, F, &status);
  check("outputs");
  blockCrossings(&bad, callStatus, &time, X, XD, U, F, &status);
  check("crossings");
  blockAllVariables(&bad, callStatus, &time, X, XD, U, F, &status);
  check("all variables");
  blockEvent(&bad, callStatus, nullptr, &time, X, XD, U, nullptr, nullptr, timeEvent, nullptr,
             nullptr, nullptr, &status);
  check("event");
  blockTerminal(&bad, &flag, &time, X, XD, U, &status);
  check("terminal");
  blockJacobian(&bad, callStatus, &time, X, XD, U, nullptr, columns, &count, &status);
  check("jacobian");
  blockJacobianDae(&bad, callStatus, &time, X, XD, U, nullptr, columns, columns, columns, &count,
                   &status);
  check("jacobian dae");
  blockTerminate(&bad, nullptr, &status);
  check("terminate");
  EXPECT_EQ(CountingResets, 0);
  blockNoop(&bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
  check("noop");
}
