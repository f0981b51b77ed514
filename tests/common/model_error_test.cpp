// The model error report with its function-call trace, the recovery points, and the
// guarded arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/model_interface.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "runtime/work_memory.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

namespace {

// Messages go to the capture (and to the console, which the test ignores).
class ModelErrorTest : public ::testing::Test {
 protected:
  // The pending code, the trace and the model time are set one by one, as they are globals used
  // beside the state record. The control words are cleared before the state is given their
  // address.
  void SetUp() override {
    resetSimulatorState();
    captureMessages();
    PendingErrorCode = 0;
    FunctionCallTrace = nullptr;
    ModelTime = 0.0;
    for (int& word : control) word = 0;
    currentState().block.modelControl = control;
  }
  // The state outlives the fixture object, so it must not keep a pointer to `control`.
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    currentState().block.modelControl = nullptr;
  }
  int control[modelControlWords] = {};
};

// Three nested compiled functions; the innermost divides by zero.
FunctionFrame innerFrame = {"Pkg.inner", nullptr};
// Frames are linked into the trace by address and must live as long as they are in it; the second
// member is the link, null while unused.
FunctionFrame middleFrame = {"Pkg.middle", nullptr};

double inner(double a, double b) {
  // The scope puts the frame at the head of the trace, so the frames lie innermost first, as the
  // report prints them.
  FunctionScope scope(innerFrame);
  // Under a recovery point the report does not come back here: control goes to that point, and the
  // addition in `middle` is not reached.
  if (b == 0.0) return reportDivisionByZero("a", a, "b", b);
  return a / b;
}

double middle(double a, double b) {
  FunctionScope scope(middleFrame);
  return inner(a, b) + 1.0;
}

const std::string errorHead = "The following error was detected at time:";

}  // namespace

TEST_F(ModelErrorTest, ReportPrintsTimeTextAndStackInnermostFirstAndEmptiesTrace) {
  ModelTime = 1.25;
  // The error is raised two calls deep and comes out as return code 1. The trace was empty on
  // entry and is empty again afterwards, although both frames were in it when the error struck.
  const int code = runAtRecoveryPoint([] { middle(3.0, 0.0); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(PendingErrorCode, 1);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  char timeLine[300];
  std::snprintf(timeLine, sizeof timeLine, "%.160s %.16G\n", errorHead.c_str(), 1.25);
  const std::string expected = std::string(timeLine) +
                               "\nModel error - division by zero: (a) / (b) = (3) / (0)\n\n" +
                               "The stack of functions is:\nPkg.inner\nPkg.middle\n";
  EXPECT_EQ(capturedMessages(), expected);
}

TEST_F(ModelErrorTest, UnwindingToAnInnerRecoveryPointRestoresTheEnclosingFrames) {
  // A nonlinear system solved inside a compiled function: the error in its residual
  // unwinds to the system, and the enclosing function's frame is the head again.
  FunctionFrame outerFrame = {"Pkg.outer", nullptr};
  // This frame is entered before the recovery point. It is therefore printed last in the stack and
  // is the head that the unwinding has to restore.
  FunctionScope outer(outerFrame);
  const int code = runAtRecoveryPoint([] { middle(1.0, 0.0); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(FunctionCallTrace, &outerFrame);
  EXPECT_NE(capturedMessages().find("Pkg.inner\nPkg.middle\nPkg.outer\n"), std::string::npos);
}

TEST_F(ModelErrorTest, EquationCallFrameIsTheHeadAroundACall) {
  {
    // The call text acts as a frame and is printed like a function name. The inner block ends its
    // scope, so the trace can be tested as empty after it.
    EquationCallScope call("y = Pkg.middle(x, 0)");
    EXPECT_EQ(runAtRecoveryPoint([] { middle(1.0, 0.0); }), 1);
  }
  EXPECT_EQ(FunctionCallTrace, nullptr);
  EXPECT_NE(capturedMessages().find("Pkg.inner\nPkg.middle\ny = Pkg.middle(x, 0)\n"), std::string::npos);
}

TEST_F(ModelErrorTest, QuietBitPrintsNothingButStillFailsAndKeepsTheTrace) {
  // The bit silences the report only: the return code and the pending code are the same as for a
  // printed error.
  control[controlMessageFlags] = modelMessageQuiet;
  FunctionFrame frame = {"Pkg.f", nullptr};
  FunctionScope scope(frame);
  EXPECT_EQ(runAtRecoveryPoint([] { modelError("quiet"); }), 1);
  EXPECT_EQ(PendingErrorCode, 1);
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(FunctionCallTrace, &frame);
}

TEST_F(ModelErrorTest, WithoutFramesNoStackIsPrinted) {
  // No scope is open, so the trace is empty and the report leaves out the stack heading too.
  EXPECT_EQ(runAtRecoveryPoint([] { modelError("plain"); }), 1);
  EXPECT_EQ(capturedMessages().find("The stack of functions is:"), std::string::npos);
  EXPECT_NE(capturedMessages().find("plain\n"), std::string::npos);
}

TEST_F(ModelErrorTest, DivisionTextsAreCutTo400Characters) {
  // Each text is cut by itself: 600 characters become 400, and the closing bracket and the values
  // still follow.
  const std::string numerator(600, 'n');
  const std::string denominator(600, 'd');
  runAtRecoveryPoint([&] { reportDivisionByZero(numerator.c_str(), 1.5, denominator.c_str(), 0.0); });
  const std::string expected = "\nModel error - division by zero: (" + std::string(400, 'n') +
                               ") / (" + std::string(400, 'd') + ") = (1.5) / (0)\n";
  EXPECT_NE(capturedMessages().find(expected), std::string::npos);
  // A run of 401 would show that one character too many came through.
  EXPECT_EQ(capturedMessages().find(std::string(401, 'n')), std::string::npos);
}

TEST_F(ModelErrorTest, CheckedPowerTable) {
  // A zero base fails for exponents of zero or below. A negative base fails only if the exponent
  // is not whole: -8 to the third is -512 and -2 to the power -2 is 0.25, but -8 to the power 1/3
  // has no real value.
  struct Case {
    double base, exponent;
    bool error;
    double value;
  } cases[] = {
      {0.0, 0.0, true, 0.0},   {0.0, -1.0, true, 0.0},       {0.0, 2.0, false, 0.0},
      {-8.0, 3.0, false, -512.0}, {-8.0, 1.0 / 3.0, true, 0.0}, {2.0, 0.5, false, std::sqrt(2.0)},
      {-2.0, -2.0, false, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " ** " << c.exponent);
    // The rows share one capture and one pending code; without clearing, a text from an earlier
    // row could satisfy or spoil a later check.
    capturedMessages().clear();
    PendingErrorCode = 0;
    double value = -1.0;
    // On an error the assignment does not take place, so `value` is compared only in the rows
    // without one.
    const int code = runAtRecoveryPoint([&] { value = checkedPower("b", c.base, "e", c.exponent); });
    EXPECT_EQ(code, c.error ? 1 : 0);
    if (c.error) {
      char text[200];
      std::snprintf(text, sizeof text, "\nModel error - power: (b) ** (e) = (%g) ** (%g)\n", c.base,
                    c.exponent);
      EXPECT_NE(capturedMessages().find(text), std::string::npos);
    } else {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(capturedMessages(), "");
    }
  }
}

TEST_F(ModelErrorTest, DomainErrorText) {
  // The function name comes last in the call but first in the text, before both the expression and
  // its value.
  runAtRecoveryPoint([] { reportDomainError("x - 1", -0.5, "sqrt"); });
  EXPECT_NE(capturedMessages().find("\nModel error - sqrt (x - 1) = sqrt (-0.5)\n"), std::string::npos);
  EXPECT_EQ(PendingErrorCode, 1);
}

TEST_F(ModelErrorTest, AssertPrintsConditionThenReportsMessage) {
  // A nonzero condition passes silently with code 0, so neither text is printed.
  EXPECT_EQ(runAtRecoveryPoint([] { modelAssert(1, "x > 0", "never"); }), 0);
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(runAtRecoveryPoint([] { modelAssert(0, "x > 0", "x must be positive"); }), 1);
  const size_t condition = capturedMessages().find("x > 0\n");
  const size_t head = capturedMessages().find(errorHead);
  ASSERT_NE(condition, std::string::npos);
  ASSERT_NE(head, std::string::npos);
  // The condition stands ahead of the time line, which starts the report proper.
  EXPECT_LT(condition, head);
  EXPECT_NE(capturedMessages().find("x must be positive\n"), std::string::npos);
}

TEST_F(ModelErrorTest, SuccessfulEndPrintsOnceAndStopSetsItsCode) {
  // Called without a recovery point, since a successful end returns to its caller. The second call
  // adds no text because the end is already pending.
  reportSuccessfulEnd("reached the goal");
  reportSuccessfulEnd("reached the goal");
  EXPECT_EQ(capturedMessages(), "Simulation successfully terminated\nreached the goal\n");
  EXPECT_EQ(PendingErrorCode, modelTerminate);
  requestStopNoMessage();
  EXPECT_EQ(PendingErrorCode, modelTerminateNoMessage);
}

TEST_F(ModelErrorTest, ResetModelCallClearsTheTrace) {
  FunctionFrame frame = {"Pkg.f", nullptr};
  // Set by hand, with no scope to take it out again; the reset must drop the pointer before the
  // local frame goes.
  FunctionCallTrace = &frame;
  resetModelCall();
  EXPECT_EQ(FunctionCallTrace, nullptr);
}
