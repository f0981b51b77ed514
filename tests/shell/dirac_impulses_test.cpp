// test-model: kick
// The impulse functions and the set-up on their own: nothing is recorded outside the
// start and event evaluations, the edge functions' values while an edge is pending, the
// pending edges put in force, and the assertions that end in the model error report.
// The handler itself runs through the kick model's simulations (end_to_end/kick_test).
#include <cstring>

#include "common/model_error.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "shell/dirac_impulses.h"
#include "support/test_fixtures.h"

namespace {

constexpr int impulseCount = 2;
constexpr int stateCount = 2;   // the kick model's states

class DiracImpulses : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    captureMessages();
    std::memset(doubles_, 0, sizeof doubles_);
    std::memset(ints_, 0, sizeof ints_);
  }
  void TearDown() override { currentState().host.messageCallback = nullptr; }
  DiracImpulseState& d() { return currentState().impulses; }
  // Declares the impulses as a model's start call does, inside an evaluation.
  void setUp(int debug = 0) {
    diracSetup(impulseCount, debug, doubles_, ints_);
    d().inModel = 1;
  }
  // The model error a call raised: its code (0 when none) and what it printed.
  template <class Call>
  int modelErrorOf(Call&& call) {
    capturedMessages().clear();
    return runAtRecoveryPoint(call);
  }

  double doubles_[diracDoubleStorage(impulseCount, stateCount)];
  int ints_[diracIntStorage(impulseCount)];
};

TEST_F(DiracImpulses, SetupCutsTheStorageAndTakesTheStateCount) {
  setUp(1);
  EXPECT_EQ(d().count, impulseCount);
  EXPECT_EQ(d().nx, stateCount);
  EXPECT_EQ(d().setupCount, 1);
  EXPECT_EQ(d().v1, doubles_);
  EXPECT_EQ(d().N2M + impulseCount * impulseCount, doubles_ + std::size(doubles_));
  EXPECT_EQ(d().condition, ints_);
  EXPECT_EQ(d().pivots + impulseCount, ints_ + std::size(ints_));
  EXPECT_NE(capturedMessages().find("Allocating memory for impulse"), std::string::npos);
  // A second set-up keeps the storage and clears the conditions, not the active states.
  ints_[0] = diracPositive;
  ints_[impulseCount] = diracEnteringEdge;
  diracSetup(impulseCount, 0, nullptr, nullptr);
  EXPECT_EQ(d().setupCount, 2);
  EXPECT_EQ(d().condition[0], diracInactive);
  EXPECT_EQ(d().active[0], diracEnteringEdge);
  // n = 0 declares nothing.
  resetSimulatorState();
  diracSetup(0, 1, nullptr, nullptr);
  EXPECT_EQ(d().count, 0);
  EXPECT_EQ(d().v1, nullptr);
  EXPECT_EQ(d().debug, 1);
}

TEST_F(DiracImpulses, OutsideTheStartAndEventEvaluationsNothingIsRecorded) {
  setUp();
  d().inModel = 0;
  d().perturbed = 0;
  d().edgePerturbation = 1;
  EXPECT_EQ(diracPositiveImpulse(1, 2.0, 3.0, 0), 0.0);
  EXPECT_EQ(diracSymmetricImpulse(1, 2.0, 1), 0.0);
  EXPECT_EQ(diracEdgeSize(1, 2.0, 3.0, 0), 0.0);
  EXPECT_EQ(diracEdgeRamp(1, 2.0, 3.0, 0), 0.0);
  EXPECT_EQ(diracEdgeIntegral(1, 2.0, 5.0, 0), 0.0);
  // Not even an illegal impulse number is looked at.
  EXPECT_EQ(diracPositiveImpulse(1, 2.0, 3.0, 7), 0.0);
  EXPECT_EQ(d().touched, 0);
  for (int i = 0; i < impulseCount; ++i) {
    EXPECT_EQ(d().condition[i], diracInactive);
    EXPECT_EQ(d().active[i], diracInactive);
    EXPECT_EQ(d().v1[i], 0.0);
    EXPECT_EQ(d().v2[i], 0.0);
  }
}

TEST_F(DiracImpulses, ImpulseFunctionsRecordAndAnswerThePerturbation) {
  setUp();
  EXPECT_EQ(diracPositiveImpulse(1, 2.0, 3.0, 0), 0.0);
  EXPECT_EQ(diracSymmetricImpulse(1, -4.0, 1), 0.0);
  EXPECT_EQ(d().condition[0], diracPositive);
  EXPECT_EQ(d().condition[1], diracSymmetric);
  EXPECT_EQ(d().v1[0], 2.0);
  EXPECT_EQ(d().v2[0], 3.0);
  EXPECT_EQ(d().v1[1], -4.0);
  EXPECT_EQ(d().v2[1], 0.0);
  d().perturbed = 1;
  EXPECT_EQ(diracPositiveImpulse(1, 2.0, 3.0, 0), 0.0);
  EXPECT_EQ(d().touched, 0);
  EXPECT_EQ(diracSymmetricImpulse(1, -4.0, 1), 0.001);
  EXPECT_EQ(d().touched, 1);
  // A clear flag clears the condition and keeps the recorded values; in the
  // state-perturbation mode the condition is kept and the values follow the states.
  EXPECT_EQ(diracPositiveImpulse(0, 9.0, 9.0, 0), 0.0);
  EXPECT_EQ(d().condition[0], diracInactive);
  EXPECT_EQ(d().v1[0], 2.0);
  d().statePerturbation = 1;
  diracSymmetricImpulse(0, -3.5, 1);
  EXPECT_EQ(d().condition[1], diracSymmetric);
  EXPECT_EQ(d().v1[1], -3.5);
}

TEST_F(DiracImpulses, EdgeFunctionsWhileTheEdgeIsPendingAndAfterwards) {
  setUp();
  d().fraction = 0.25;
  // Entering edge (flag set): the second value fades out, the first fades in.
  EXPECT_DOUBLE_EQ(diracEdgeIntegral(1, 2.0, 5.0, 0), 4.25);
  EXPECT_EQ(d().condition[0], diracEnteringEdge);
  // Leaving edge: reversed.
  EXPECT_DOUBLE_EQ(diracEdgeIntegral(0, 2.0, 5.0, 1), 2.75);
  EXPECT_EQ(d().condition[1], diracLeavingEdge);
  EXPECT_DOUBLE_EQ(diracEdgeRamp(1, 8.0, 4.0, 0), 6.0);
  EXPECT_EQ(diracEdgeSize(1, 8.0, 4.0, 0), 0.0);
  EXPECT_EQ(d().v2[0], 8.0);
  d().edgePerturbation = 1;
  EXPECT_DOUBLE_EQ(diracEdgeSize(0, 8.0, 4.0, 1), 0.004);
  EXPECT_EQ(d().touched, 1);
  d().edgePerturbation = 0;

  DiracUpdateState();
  EXPECT_EQ(d().active[0], diracEnteringEdge);
  EXPECT_EQ(d().active[1], diracLeavingEdge);
  EXPECT_EQ(d().fraction, 0.0);
  // In force: the integral gives the value of its side, the ramp nothing, and the size
  // is no longer recorded.
  EXPECT_EQ(diracEdgeIntegral(1, 2.0, 5.0, 0), 2.0);
  EXPECT_EQ(diracEdgeIntegral(0, 2.0, 5.0, 1), 5.0);
  EXPECT_EQ(diracEdgeRamp(1, 8.0, 4.0, 0), 0.0);
  diracEdgeSize(1, 16.0, 4.0, 0);
  EXPECT_EQ(d().v2[0], 8.0);
}

TEST_F(DiracImpulses, AssertionsEndInTheModelErrorReport) {
  struct Case {
    const char* name;
    void (*call)(DiracImpulseState&);
    const char* assertion;
    const char* message;
  };
  const Case cases[] = {
      {"number above", [](DiracImpulseState&) { diracPositiveImpulse(1, 0, 0, impulseCount); },
       "Assertion failed: impulseNr>=0 && impulseNr<Tarvik_totalImpulses", "Legal impulseNr"},
      {"number below", [](DiracImpulseState&) { diracEdgeIntegral(1, 0, 0, -1); },
       "Assertion failed: impulseNr>=0 && impulseNr<Tarvik_totalImpulses", "Legal impulseNr"},
      {"no int storage",
       [](DiracImpulseState& s) {
         s.condition = nullptr;
         diracSymmetricImpulse(1, 0, 0);
       },
       "Assertion failed: condv!=0", "Initialized Impulses"},
      {"no double storage",
       [](DiracImpulseState&) {
         resetSimulatorState();
         captureMessages();
         int ints[diracIntStorage(1)];
         diracSetup(1, 0, nullptr, ints);
       },
       "Assertion failed: Impulsev1!=0", "Memory for Impulses"},
      {"no int storage at set-up",
       [](DiracImpulseState&) {
         resetSimulatorState();
         captureMessages();
         static double doubles[diracDoubleStorage(1, stateCount)];
         diracSetup(1, 0, doubles, nullptr);
       },
       "Assertion failed: condv!=0", "Memory for Impulses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    setUp();
    EXPECT_EQ(modelErrorOf([&] { c.call(d()); }), 1);
    const std::string& out = capturedMessages();
    const size_t assertion = out.find(c.assertion);
    const size_t report = out.find("The following error was detected at time:");
    const size_t message = out.find(c.message);
    EXPECT_NE(assertion, std::string::npos) << out;
    EXPECT_NE(report, std::string::npos) << out;
    EXPECT_NE(message, std::string::npos) << out;
    EXPECT_LT(assertion, report) << out;
    EXPECT_LT(report, message) << out;
  }
}

}  // namespace
