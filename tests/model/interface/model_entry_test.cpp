// test-model: scripted
// The evaluation entry and its event iteration against a scripted chain: the passes of
// start, event, crossing and parameter-change calls, the event-iteration limit and its
// messages, the relation locks, the finishing steps, failures and the recovery point.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/interface/model_descriptor.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "model/interface/relation_block.h"
#include "shell/block_settings.h"
#include "common/messages.h"
#include "common/model_error.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

extern std::function<void(ModelCall&)> ScriptedPass;
extern ModelDescriptor ScriptedModel;

namespace {

// What the chain saw at the start of one pass.
struct PassSeen {
  int initialCall, eventFlag, parametersChanged, doneLevel, lock1;
  double z0, nextTimeEvent;
};

class ModelEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    resetModelStatics();
    captureMessages();
    settings(0, 20);
    ScriptedModel.relations = 0;
    ScriptedModel.discreteCount = 0;
    ScriptedPass = nullptr;
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    ScriptedPass = nullptr;
    ScriptedModel.relations = 0;
  }
  // The integration settings the start call reads: message flags and event iterations.
  static void settings(int flags, int eviter) {
    const double doubles[5] = {0, 0, 1, 1e-10, 1e-6};
    const int ints[4] = {2, flags, eviter, 0};
    putIntegrationSettings(doubles, ints);
  }
  // Records every pass, then runs body (if any).
  void script(std::function<void(ModelCall&)> body = nullptr) {
    passes.clear();
    ScriptedPass = [this, body](ModelCall& c) {
      passes.push_back({Model.InitialCall, EventFlag, Model.ParametersChanged, c.CallStatus[0],
                        Model.RelationLock[1], c.Z[0], c.DUSER[duserNextTimeEvent]});
      Model.RelationLock[1] = 1;
      if (body) body(c);
    };
  }
  int call(int level) {
    ierr = 0;
    modelEntry(&level, callStatus, &time, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER,
               control, nullptr, &ierr);
    return ierr;
  }

  std::vector<PassSeen> passes;
  int callStatus[3] = {-1, 0, 0};
  double time = 0;
  double X[1] = {1.0}, XD[1] = {}, U[1] = {}, DP[1] = {1.0}, F[1] = {}, Y[1] = {}, W[4] = {};
  double Z[8] = {}, DUSER[4] = {0, 1, 1e37, 0};
  int control[11] = {};
  int ierr = 0;
};

TEST_F(ModelEntryTest, StartCallPassesWithAndWithoutRelations) {
  script();
  EXPECT_EQ(call(requestStart), 0);
  ASSERT_EQ(passes.size(), 1u);   // no relations, nothing changed: one pass
  EXPECT_EQ(callStatus[0], requestStart);

  ScriptedModel.relations = 1;
  script();
  EXPECT_EQ(call(requestStart), 0);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].initialCall, 1);
  EXPECT_EQ(passes[0].z0, 1.0);   // the pairs start at 1.0
  EXPECT_EQ(passes[0].nextTimeEvent, 1e100);
  EXPECT_EQ(passes[1].initialCall, 0);
  EXPECT_EQ(passes[1].eventFlag, 1);
  EXPECT_EQ(passes[1].doneLevel, 0);
  EXPECT_EQ(Model.InitialCall, 1);   // set again at the finish
  EXPECT_EQ(control[controlEventFlag], 1);
  EXPECT_EQ(control[controlParameterChanges], 2);
  EXPECT_EQ(Model.InitCounter, 2);
  EXPECT_EQ(capturedMessages(), "");
}

TEST_F(ModelEntryTest, NeverConsistentIterationFailsAfterTheLimitPlusOne) {
  ScriptedModel.relations = 1;
  script([](ModelCall&) { Model.DiscreteChanged = 1; });
  settings(0, 25);
  EXPECT_EQ(call(requestStart), 1);
  EXPECT_EQ(passes.size(), 26u);
  EXPECT_EQ(PendingErrorCode, 1);
  EXPECT_EQ(callStatus[0], 0);   // not finished
  EXPECT_EQ(capturedMessages(),
            "\nOn the final iteration for restart conditions we get:\n"
            "\nERROR: Finding consistent restart conditions failed at time:  0\n\n");
  EXPECT_NE(control[controlMessageFlags] & 0x2, 0);   // event logging stays on
  // The locks were cleared before the 1st, 11th and 22nd pass only.
  for (size_t k = 0; k < passes.size(); ++k) {
    SCOPED_TRACE(k + 1);
    EXPECT_EQ(passes[k].lock1, k == 0 || k == 10 || k == 21 ? 0 : 1);
  }
}

TEST_F(ModelEntryTest, EventIterationLimitIsTheBlockSettingWithLoggedPasses) {
  script([](ModelCall&) { Model.DiscreteChanged = 1; });
  settings(0x2, 5);
  EXPECT_EQ(call(requestStart), 1);
  EXPECT_EQ(passes.size(), 6u);
  size_t lines = 0;
  const std::string iterating = "Iterating to find consistent restart conditions.\n";
  for (size_t at = 0; (at = capturedMessages().find(iterating, at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 5u);
  EXPECT_EQ(capturedMessages().find("On the final iteration"), std::string::npos);
}

TEST_F(ModelEntryTest, CrossingCallClearsLocksButIsNoEventCall) {
  ScriptedModel.relations = 1;
  script();
  ASSERT_EQ(call(requestStart), 0);
  ScriptedPass = [this](ModelCall& c) {
    passes.push_back({Model.InitialCall, EventFlag, Model.ParametersChanged, c.CallStatus[0],
                      Model.RelationLock[1], c.Z[0], c.DUSER[duserNextTimeEvent]});
    c.Z[0] = c.Z[1] = 0;   // a relation pair at 0, the relation never locked
  };
  passes.clear();
  Model.RelationLock[1] = 1;
  DUSER[duserNextTimeEvent] = 5.0;
  callStatus[0] = 0;
  EXPECT_EQ(call(requestCrossings), 0);
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].lock1, 0);
  EXPECT_EQ(passes[0].eventFlag, 0);
  EXPECT_EQ(DUSER[duserNextTimeEvent], 5.0);
  EXPECT_EQ(Z[1], 0.0);   // the finishing step for unlocked relations did not run
  EXPECT_EQ(callStatus[0], requestCrossings);
  // The same at an event call: the unlocked pair at 0 becomes 0.1.
  EXPECT_EQ(call(requestEvent), 0);
  EXPECT_EQ(DUSER[duserNextTimeEvent], 1e100);
  EXPECT_EQ(Z[0], 0.1);
  EXPECT_EQ(Z[1], 0.1);
}

TEST_F(ModelEntryTest, FinishKeepsTheRelationStateBits) {
  ScriptedModel.relations = 2;
  ScriptedPass = [](ModelCall& c) {
    Model.RelationLock[1] = 1;   // relation 1 evaluated, relation 2 not
    c.Z[0] = c.Z[1] = c.Z[2] = c.Z[3] = 0.7;
  };
  Model.RelationState[1] = 0x7;
  Model.RelationState[2] = 0x3;
  EXPECT_EQ(call(requestEvent), 0);
  EXPECT_EQ(Model.RelationState[1], 0x3);
  EXPECT_EQ(Model.RelationState[2], 0x1);
  EXPECT_EQ(Z[2], 0.1);   // bit 0x2 of an unlocked relation resets its pair
  EXPECT_EQ(Z[0], 0.7);
}

TEST_F(ModelEntryTest, ParameterChangeIsAnEventCallInItsFirstPass) {
  script();
  ASSERT_EQ(call(requestStart), 0);
  script([](ModelCall&) {
    if (Model.EventIterationRound == 1) Model.DiscreteChanged = 1;
  });
  control[controlParameterChanges] += 1;
  callStatus[0] = requestAllVariables;
  EXPECT_EQ(call(requestDerivatives), 0);
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].doneLevel, 0);
  EXPECT_EQ(passes[0].parametersChanged, 1);
  EXPECT_EQ(passes[0].eventFlag, 1);
  EXPECT_EQ(passes[1].parametersChanged, 0);
  // The next call sees no change.
  script();
  EXPECT_EQ(call(requestDerivatives), 0);
  EXPECT_EQ(passes[0].eventFlag, 0);
  EXPECT_EQ(passes[0].parametersChanged, 0);
}

TEST_F(ModelEntryTest, FailedPassIsNotRepeatedAndLeavesDoneLevel) {
  // A pass that fails with IERR but no pending code, while it also changed a discrete
  // variable: one pass, one report, doneLevel untouched.
  script([](ModelCall& c) {
    Model.DiscreteChanged = 1;
    *c.IERR = 5;
  });
  callStatus[0] = 0;
  EXPECT_EQ(call(requestEvent), 5);
  EXPECT_EQ(passes.size(), 1u);
  EXPECT_EQ(callStatus[0], 0);
  // A pending code reaches IERR and ends the call the same way (-997 until the homotopy
  // continuation takes over).
  script([](ModelCall&) { PendingErrorCode = homotopyRequested; });
  EXPECT_EQ(call(requestStart), homotopyRequested);
  EXPECT_EQ(passes.size(), 1u);
  // A terminate request at a call without further pass finishes without doneLevel.
  script([](ModelCall&) { reportSuccessfulEnd(""); });
  callStatus[0] = 0;
  EXPECT_EQ(call(requestDerivatives), modelTerminate);
  EXPECT_EQ(callStatus[0], 0);
}

TEST_F(ModelEntryTest, RestartRequestRepeatsThePass) {
  script([](ModelCall&) {
    if (Model.EventIterationRound < 3) Model.RestartRequested = 1;
  });
  EXPECT_EQ(call(requestDerivatives), 0);
  EXPECT_EQ(passes.size(), 3u);
  // A chain that always asks for a restart ends at the event-iteration limit.
  settings(0, 4);
  script([](ModelCall&) { Model.RestartRequested = 1; });
  EXPECT_EQ(call(requestStart), 1);
  EXPECT_EQ(passes.size(), 5u);
}

TEST_F(ModelEntryTest, ModelErrorReturnsAtOnceAndTheNextCallRunsNormally) {
  FunctionFrame frame{"Scripted.f", nullptr};
  script([&](ModelCall& c) {
    c.CallStatus[0] = 1;
    EquationCallScope callScope("x = Scripted.f(p)");
    FunctionScope scope(frame);
    modelError("scripted failure");
  });
  callStatus[0] = 0;
  EXPECT_EQ(call(requestStart), 1);
  EXPECT_EQ(passes.size(), 1u);
  EXPECT_EQ(callStatus[0], 1);   // as the chain left it
  EXPECT_EQ(PendingErrorCode, 1);
  EXPECT_EQ(FunctionCallTrace, nullptr);
  EXPECT_EQ(Model.StartCallFlag, 1);   // no finishing step ran
  size_t reports = 0;
  for (size_t at = 0; (at = capturedMessages().find("scripted failure", at)) != std::string::npos; ++at)
    ++reports;
  EXPECT_EQ(reports, 1u);
  EXPECT_NE(capturedMessages().find("The stack of functions is:\nScripted.f\nx = Scripted.f(p)\n"),
            std::string::npos)
      << capturedMessages();
  script();
  EXPECT_EQ(call(requestStart), 0);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(callStatus[0], requestStart);
}

TEST_F(ModelEntryTest, EventLoggingReportsTheEventTime) {
  settings(0x2, 20);
  ScriptedModel.relations = 1;
  script();
  time = 1.5;
  ASSERT_EQ(call(requestStart), 0);
  EXPECT_EQ(capturedMessages(),
            "Iterating to find consistent restart conditions.\n"
            "      during event at Time :  1.5\n");
  // An event call of one pass says nothing.
  capturedMessages().clear();
  EXPECT_EQ(call(requestEvent), 0);
  EXPECT_EQ(capturedMessages(), "");
}

TEST_F(ModelEntryTest, RelationBlockThroughEventIteration) {
  // x < 0.5 with x = 1: false at the start; the pair is the difference less a tiny offset.
  ScriptedModel.relations = 1;
  const RelationBlock relation = {1, "x < 0.5", "x-0.5", 1};
  int value = -1;
  ScriptedPass = [&](ModelCall& c) {
    value = evaluateRelation(relation, c.X[0] - 0.5, 0.5, c.Z, c.ModelControl);
  };
  ASSERT_EQ(call(requestStart), 0);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Model.RelationScale[0], 1.0);
  EXPECT_EQ(Model.RelationDifference[0], 0.5);
  EXPECT_DOUBLE_EQ(Model.RelationStoredOffset[0], -1e-16);   // -eps * 1e-6, far from zero
  EXPECT_DOUBLE_EQ(Z[0], 0.5 + 1e-16);
  EXPECT_EQ(Z[0], Z[1]);
  // Outside event calls the relation keeps its state.
  X[0] = 0.2;
  EXPECT_EQ(call(requestDerivatives), 0);
  EXPECT_EQ(value, 0);
  EXPECT_LT(Z[0], 0);
  // The event call changes it: two passes, the second locked.
  EXPECT_EQ(call(requestEvent), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Model.EventIterationRound, 2);
  EXPECT_EQ(Model.RelationState[1], 1);
}

TEST_F(ModelEntryTest, AnticipationScalesDerivativesWhenWordZeroIsOne) {
  // The step is learned between the start call at 0 and the call at 0.1; a time event
  // half a step after 0.5 scales the derivative of the call at 0.5 by 0.5.
  script([](ModelCall& c) { c.F[0] = 2.0; });
  control[controlEventAnticipation] = 1;
  ASSERT_EQ(call(requestStart), 0);
  const double times[] = {0.1, 0.2, 0.3, 0.4, 0.5};
  for (double t : times) {
    time = t;
    DUSER[duserNextTimeEvent] = 0.55;
    ASSERT_EQ(call(requestDerivatives), 0);
  }
  EXPECT_NEAR(DUSER[duserStepFactor], 0.5, 1e-12);
  EXPECT_NEAR(F[0], 1.0, 1e-12);
}

// The model's own table checks run once per run, before its first evaluation (not at its
// definition); faulty tables fail that evaluation and every later one without a pass.
int TableCheckCalls = 0;
int TableCheckResult = 0;
int countedTableCheck() {
  ++TableCheckCalls;
  if (TableCheckResult != 0) printMessageLine("tables faulty");
  return TableCheckResult;
}

TEST_F(ModelEntryTest, TableChecksRunOnceBeforeTheFirstEvaluation) {
  struct Case {
    int result;
    int ierr;          // of every call
    size_t passes;     // chain passes over the three calls
  };
  const Case cases[] = {{0, 0, 3}, {1, modelFailed, 0}};
  for (const Case& c : cases) {
    resetModelStatics();
    ScriptedModel.selfCheck = countedTableCheck;
    TableCheckCalls = 0;
    TableCheckResult = c.result;
    captureMessages();
    script();
    EXPECT_EQ(call(requestStart), c.ierr);
    EXPECT_EQ(call(requestDerivatives), c.ierr);
    EXPECT_EQ(call(requestDerivatives), c.ierr);
    EXPECT_EQ(TableCheckCalls, 1);
    EXPECT_EQ(passes.size(), c.passes);
    // the message of faulty tables once
    EXPECT_EQ(capturedMessages().find("tables faulty") != std::string::npos, c.result != 0);
    // A new run checks again.
    resetModelStatics();
    call(requestStart);
    EXPECT_EQ(TableCheckCalls, 2);
  }
  ScriptedModel.selfCheck = nullptr;
}

}  // namespace
