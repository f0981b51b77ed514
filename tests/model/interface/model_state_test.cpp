// test-model: scripted
// The model state between runs and evaluations: the reset, the discrete-change check and
// the accepted-value snapshots of storeAcceptedValues, printVariableChange.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/interface/model_descriptor.h"
#include "model/interface/model_state.h"
#include "model/interface/model_statics.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

extern ModelDescriptor ScriptedModel;

namespace {

// Slot 0 of W[1], slot 1 of F[0]; the discrete variable w[3] (W[2]).
const SnapshotSource sources[] = {{snapshotOfW, 1}, {snapshotOfF, 0}};
const DiscreteVariable discretes[] = {{"w[3]", 2}};

class ModelStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    resetModelStatics();
    captureMessages();
    ScriptedModel.snapshots = sources;
    ScriptedModel.snapshotSlots = 2;
    ScriptedModel.discretes = discretes;
    ScriptedModel.discreteCount = 1;
    resetModelState();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    ScriptedModel.snapshots = nullptr;
    ScriptedModel.snapshotSlots = 0;
    ScriptedModel.discretes = nullptr;
    ScriptedModel.discreteCount = 0;
  }
  void store(double t, int d, int e, int f, int g) {
    time = t;
    storeAcceptedValues(&time, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, F, nullptr, W,
                        nullptr, nullptr, control, nullptr, &d, &e, &f, &g);
  }

  double time = 0;
  double F[1] = {7.0};
  double W[4] = {0.0, 3.0, 0.0, 0.0};
  int control[11] = {};
};

TEST_F(ModelStateTest, ResetClearsTheRunDataAndReturnsTheDelayRelease) {
  Model.RelationState[3] = 1;
  Model.RelationStoredOffset[2] = 1e-9;
  Model.LastSolution[1] = 5;
  Model.LastSolutionTime = 2;
  Model.anticipation.CrossingHistory[2][7] = 1;
  Model.DiscretePreValues[0] = 1;
  Model.InitCounter = 4;
  currentState().delays.lastDelayId = 12;
  EXPECT_EQ(resetModelState(), -1);
  EXPECT_EQ(Model.RelationState[3], 0);
  EXPECT_EQ(Model.RelationStoredOffset[2], 0);
  EXPECT_EQ(Model.LastSolution[1], 0);
  EXPECT_EQ(Model.LastSolutionTime, -1e33);
  EXPECT_EQ(Model.PreviousSolutionTime, -1e33);
  EXPECT_EQ(Model.anticipation.CrossingHistory[2][7], 0);
  EXPECT_EQ(Model.DiscretePreValues[0], 0);
  EXPECT_EQ(Model.InitCounter, 4);   // not run data
  EXPECT_EQ(currentState().delays.lastDelayId, -1);
}

TEST_F(ModelStateTest, SnapshotsFollowAcceptedSteps) {
  // After a reset, the first store with g copies the zeros and -1e33 into the previous.
  store(1.0, 1, 0, 0, 1);
  EXPECT_EQ(Model.PreviousSolutionTime, -1e33);
  EXPECT_EQ(Model.PreviousSolution[0], 0);
  EXPECT_EQ(Model.LastSolutionTime, 1.0);
  EXPECT_EQ(Model.LastSolution[0], 3.0);
  EXPECT_EQ(Model.LastSolution[1], 7.0);
  // The same time refreshes the last snapshot without moving it.
  W[1] = 4.0;
  store(1.0, 1, 0, 0, 1);
  EXPECT_EQ(Model.PreviousSolutionTime, -1e33);
  EXPECT_EQ(Model.LastSolution[0], 4.0);
  // A later time moves it.
  W[1] = 5.0;
  store(2.0, 1, 0, 0, 1);
  EXPECT_EQ(Model.PreviousSolutionTime, 1.0);
  EXPECT_EQ(Model.PreviousSolution[0], 4.0);
  EXPECT_EQ(Model.LastSolution[0], 5.0);
}

TEST_F(ModelStateTest, WhichCallsStore) {
  struct Case {
    int word3, word4, d, e, f, g;
    bool stores;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, false}, {0, 0, 1, 0, 0, 0, true}, {0, 0, 2, 0, 0, 0, true},
      {1, 0, 1, 0, 0, 0, false}, {0, 1, 1, 0, 0, 0, false}, {1, 0, 1, 0, 1, 0, true},
      {1, 0, 0, 1, 0, 0, true},  {1, 1, 0, 0, 0, 1, true},  {0, 0, 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.word3 << c.word4 << c.d << c.e << c.f << c.g);
    resetModelState();
    control[controlKeepStartPoint] = c.word3;
    control[controlAcceptedStep] = c.word4;
    store(1.0, c.d, c.e, c.f, c.g);
    EXPECT_EQ(Model.LastSolutionTime == 1.0, c.stores);
  }
}

TEST_F(ModelStateTest, EventPassWithAcceptedStepsKeepsThePrevious) {
  control[controlAcceptedStep] = 1;
  store(1.0, 1, 0, 0, 1);
  store(2.0, 1, 0, 1, 0);   // an event pass at the end of the chain
  EXPECT_EQ(Model.PreviousSolutionTime, 1.0);
  // Without accepted steps an event pass refreshes without keeping.
  control[controlAcceptedStep] = 0;
  store(3.0, 1, 0, 1, 0);
  EXPECT_EQ(Model.PreviousSolutionTime, 1.0);
  EXPECT_EQ(Model.LastSolutionTime, 3.0);
}

TEST_F(ModelStateTest, DiscreteChanges) {
  // A start pass forgets the previous value and always counts as a change.
  W[2] = 1.0;
  Model.DiscretePreValues[0] = 1.0;
  store(0.0, 0, 1, 1, 0);
  EXPECT_EQ(Model.DiscreteChanged, 1);
  EXPECT_EQ(Model.DiscretePreValues[0], 0.0);
  // An event pass compares and remembers; with event logging it reports.
  control[controlMessageFlags] = 0x2;
  ModelTime = 1.25;
  Model.DiscreteChanged = 0;
  store(1.25, 0, 0, 1, 0);
  EXPECT_EQ(Model.DiscreteChanged, 1);
  EXPECT_EQ(Model.DiscretePreValues[0], 1.0);
  EXPECT_EQ(capturedMessages(), "  Variable w[3] = 1 at time 1.25\n");
  Model.DiscreteChanged = 0;
  store(1.25, 0, 0, 1, 0);
  EXPECT_EQ(Model.DiscreteChanged, 0);
  // A NaN is always a change; outside event passes nothing is compared.
  W[2] = NAN;
  store(1.5, 0, 0, 0, 0);
  EXPECT_EQ(Model.DiscreteChanged, 0);
  store(1.5, 0, 0, 1, 0);
  EXPECT_EQ(Model.DiscreteChanged, 1);
  Model.DiscreteChanged = 0;
  store(1.5, 0, 0, 1, 0);
  EXPECT_EQ(Model.DiscreteChanged, 1);
}

TEST_F(ModelStateTest, PrintVariableChangeCutsTheName) {
  const std::string name(420, 'n');
  EXPECT_EQ(printVariableChange(name.c_str(), -2.5, 3.0), 1.0);
  EXPECT_EQ(capturedMessages(), "  Variable " + std::string(400, 'n') + " = -2.5 at time 3\n");
}

}  // namespace
