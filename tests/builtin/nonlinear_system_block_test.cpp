// The nonlinear-system block with a fake member (f = x - 2, df/dx = 1, a model error on
// chosen evaluations) and a fake solver that records what it is handed and answers from a
// script: the reset and start rules, the tolerances, the recovery after model errors, the
// homotopy marker and hand-over, keep-start, word 6, the quiet bit and the capacity check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/model_error.h"
#include "model/builtin/equation_chain.h"
#include "model/builtin/nonlinear_system_block_data.h"
#include "model/interface/model_entry.h"
#include "model/interface/model_statics.h"
#include "model/interface/nonlinear_system_block.h"
#include "solvers/nonlinear_solve.h"
#include "support/test_fixtures.h"

namespace {

// What the fake solver was handed at one call.
struct SolverCall {
  int status;
  double x, f, tol, tol2;
};
// What it answers: the next status (0: done), the next x, and whether it fails.
struct SolverAnswer {
  int status;
  double x;
  bool fails = false;
};

std::vector<SolverCall> solverCalls;
std::vector<SolverAnswer> script;
std::vector<double> evaluatedAt;     // x of every residual evaluation
std::vector<int> failingEvaluations; // 1-based numbers of the evaluations that fail

int fakeSolver(int* ido, int, int, double* x, double* fvec, double*, double tol, double tol2,
               int*, double*, int, int*, int, int, int, double, int*, int*, int,
               const char* const*, const double*, int* failed) {
  solverCalls.push_back({*ido, *x, *fvec, tol, tol2});
  const size_t n = solverCalls.size() - 1;
  const SolverAnswer answer = n < script.size() ? script[n] : SolverAnswer{0, *x};
  *ido = answer.status;
  *x = answer.x;
  if (answer.fails) *failed = 1;
  return 0;
}

constexpr int unknownElement = 3;

void fakeResidual(const NonlinearMember&, ModelCall& call, double* f) {
  evaluatedAt.push_back(call.W[unknownElement]);
  for (int k : failingEvaluations)
    if (k == static_cast<int>(evaluatedAt.size())) modelError("fake member fails");
  *f = call.W[unknownElement] - 2.0;
}
void fakeJacobian(const NonlinearMember&, ModelCall&, double* J) { *J = 1.0; }

NonlinearMember member(int variant, int rule, int number = 7) {
  return NonlinearMember{number, variant, rule, unknownInW, unknownElement, 5, "fake.x", 0.0,
                         fakeResidual, fakeJacobian, nullptr};
}

class NonlinearBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    resetModelStatics();
    PendingErrorCode = 0;
    Model.ModelTolerance = 1e-6;
    Model.EventEpsilon = 1e-10;
    Model.InitCounter = 1;
    ModelFunctions.solveNonlinearEquations = fakeSolver;
    solverCalls.clear();
    script.clear();
    evaluatedAt.clear();
    failingEvaluations.clear();
    data = NonlinearSystemData{};
    W.assign(10, 0.0);
    call.W = W.data();
    for (int& word : control) word = 0;
    captureMessages();
  }
  void TearDown() override {
    ModelFunctions = ModelFunctionTable{solveNonlinearEquations};
    resetModelStatics();
  }
  int run(const NonlinearMember& m) {
    ierr = 0;
    return runNonlinearSystemBlock(m, data, call);
  }
  NonlinearSystemData data;
  std::vector<double> W;
  std::vector<double> F = std::vector<double>(4, 0.0);
  int control[modelControlWords] = {};
  int ierr = 0;
  int level = requestStart;
  int callStatus[3] = {};
  double time = 0;
  ModelCall call{&level,  callStatus, &time,   nullptr, nullptr, nullptr,
                 nullptr, nullptr,    nullptr, F.data(), nullptr, W.data(),
                 nullptr, nullptr,    control, nullptr,  &ierr,   0};
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const double tight = 0.5e-10;   // min(0.5 * 1e-10, 0.01 * 1e-6)

TEST_F(NonlinearBlock, HomotopyFirstRunStartsFromZeroWithTheTightTolerance) {
  W[unknownElement] = 5.0;
  script = {{1, 2.0}, {0, 2.0}};
  EXPECT_EQ(run(member(variantHomotopy, startFromZero)), blockContinues);
  ASSERT_EQ(solverCalls.size(), 2u);
  EXPECT_EQ(evaluatedAt.front(), 0.0);
  EXPECT_EQ(solverCalls[0].status, -11);
  EXPECT_EQ(solverCalls[0].tol, tight);
  EXPECT_EQ(solverCalls[0].tol2, tight);
  // One evaluation per request and a last one at the solution, whose value stays.
  EXPECT_EQ(evaluatedAt, (std::vector<double>{0.0, 2.0, 2.0}));
  EXPECT_EQ(W[unknownElement], 2.0);
  EXPECT_EQ(data.number, 7);

  // A second execution in the same start call keeps the slot's value.
  W[unknownElement] = 3.0;
  solverCalls.clear();
  evaluatedAt.clear();
  script.clear();
  run(member(variantHomotopy, startFromZero));
  EXPECT_EQ(evaluatedAt.front(), 3.0);
  // The next start call resets it.
  Model.InitCounter = 2;
  evaluatedAt.clear();
  run(member(variantHomotopy, startFromZero));
  EXPECT_EQ(evaluatedAt.front(), 0.0);
}

TEST_F(NonlinearBlock, PlainVariantExtrapolatesFromTheAcceptedSolutions) {
  struct Case {
    int acceptedStep;
    double previousTime, lastTime, time, expected;
  } cases[] = {
      {1, 1.0, 2.0, 10.0, 1.0 + 4.0 * (3.0 - 1.0)},   // r = 9 capped at 4
      {1, 1.0, 2.0, 2.5, 1.0 + 1.5 * (3.0 - 1.0)},
      {1, 1.0, 2.0, -5.0, 1.0 - 6.0 * (3.0 - 1.0)},   // r is not bounded below
      {1, -1e33, 2.0, 10.0, 3.0},                      // no previous solution
      {0, 1.0, 2.0, 10.0, 3.0},                        // not in accepted-step mode
      {1, 2.0, 2.0, 10.0, 3.0},                        // no time between them
  };
  for (const Case& c : cases) {
    Model.PreviousSolution[5] = 1.0;
    Model.LastSolution[5] = 3.0;
    Model.PreviousSolutionTime = c.previousTime;
    Model.LastSolutionTime = c.lastTime;
    ModelTime = c.time;
    control[controlAcceptedStep] = c.acceptedStep;
    evaluatedAt.clear();
    solverCalls.clear();
    run(member(variantPlain, startExtrapolated));
    EXPECT_EQ(evaluatedAt.front(), c.expected) << c.previousTime << " " << c.time;
    // The plain variant solves with the normal tolerance.
    EXPECT_EQ(solverCalls[0].tol, 1e-6);
    EXPECT_EQ(solverCalls[0].tol2, tight);
  }
  // While global homotopy runs above lambda 0 the slot keeps its value.
  Model.GlobalHomotopyActive = 1;
  HomotopyLambda = 0.5;
  W[unknownElement] = 7.0;
  evaluatedAt.clear();
  run(member(variantPlain, startExtrapolated));
  EXPECT_EQ(evaluatedAt.front(), 7.0);
}

TEST_F(NonlinearBlock, ModelErrorsInEvaluations) {
  // In the first evaluation: the message with an empty line after it, and a fresh start.
  failingEvaluations = {1};
  script = {{0, 2.0}};
  EXPECT_EQ(run(member(variantPlain, startFromCurrentValue)), blockContinues);
  EXPECT_EQ(solverCalls[0].status, -1);
  EXPECT_EQ(count(capturedMessages(), "First evaluation failed for non-linear solver.\n\n"), 1);
  EXPECT_EQ(PendingErrorCode, 0);
  EXPECT_EQ(ierr, 0);

  // In an evaluation the solver asked for with code 2: 102.
  captureMessages();
  solverCalls.clear();
  evaluatedAt.clear();
  failingEvaluations = {2};
  script = {{2, 1.5}, {0, 2.0}};
  run(member(variantPlain, startFromCurrentValue));
  ASSERT_GE(solverCalls.size(), 2u);
  EXPECT_EQ(solverCalls[1].status, 102);
  EXPECT_EQ(count(capturedMessages(), "Non-linear solver will attempt to handle this problem.\n\n"),
            1);

  // In the last evaluation after success: the solve starts again from -1; in accepted-step
  // mode the next start values are not extrapolated.
  solverCalls.clear();
  evaluatedAt.clear();
  failingEvaluations = {2};
  script = {{0, 2.0}, {0, 2.0}};
  control[controlAcceptedStep] = 1;
  Model.LastSolutionTime = 5.0;
  run(member(variantPlain, startFromCurrentValue));
  ASSERT_EQ(solverCalls.size(), 2u);
  EXPECT_EQ(solverCalls[1].status, -1);
  EXPECT_EQ(solverCalls[1].x, 2.0);
  EXPECT_EQ(Model.LastSolutionTime, -1e40);
}

TEST_F(NonlinearBlock, QuietBitSilencesAllButTheCapacityMessage) {
  control[controlMessageFlags] = 0x400;
  failingEvaluations = {1, 2};
  script = {{1, 2.0}, {1, 2.0}, {0, 2.0}};
  run(member(variantHomotopy, startFromZero));
  EXPECT_EQ(solverCalls[0].status, -1);
  EXPECT_EQ(solverCalls[1].status, 101);
  Model.InitCounter = 2;
  failingEvaluations = {};
  script = {{1, 3.0, true}};
  solverCalls.clear();
  run(member(variantHomotopy, startFromZero));
  EXPECT_EQ(PendingErrorCode, homotopyRequested);   // handed over, silently
  run(member(variantPlain, startFromCurrentValue, 64));
  const std::string& out = capturedMessages();
  for (const char* text : {nonlinearRetryText, nonlinearFirstFailedText, nonlinearHandOverText})
    EXPECT_EQ(out.find(text), std::string::npos) << text;
  EXPECT_EQ(count(out, nonlinearCapacityText), 1);
}

TEST_F(NonlinearBlock, HandOverAfterTheMarker) {
  script = {{0, 3.5, true}};
  EXPECT_EQ(run(member(variantHomotopy, startFromZero)), blockEndsLink);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(PendingErrorCode, homotopyRequested);
  EXPECT_EQ(Model.GlobalHomotopyActive, 1);
  EXPECT_EQ(W[unknownElement], 3.5);                 // the failed iterate, evaluated once more
  EXPECT_EQ(evaluatedAt.back(), 3.5);
  EXPECT_EQ(count(capturedMessages(), nonlinearHandOverText), 1);
}

TEST_F(NonlinearBlock, FailuresThatEndTheLinkWithIerr1) {
  struct Case {
    const char* what;
    int variant;
    std::vector<int> failing;
    std::vector<SolverAnswer> answers;
    int keepStart;
  } cases[] = {
      {"plain", variantPlain, {}, {{0, 3.0, true}}, 0},
      // The marker is set only by status 1 or below -1: a first request with code 2 after a
      // failed first evaluation does not set it.
      {"no marker", variantHomotopy, {1}, {{2, 1.0}, {0, 1.0, true}}, 0},
      {"keep-start", variantHomotopy, {}, {{0, 3.0, true}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    failingEvaluations = c.failing;
    script = c.answers;
    control[controlKeepStartPoint] = c.keepStart;
    W[unknownElement] = 0.5;
    EXPECT_EQ(run(member(c.variant, startFromCurrentValue)), blockEndsLink);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(PendingErrorCode, 0);
    EXPECT_EQ(Model.GlobalHomotopyActive, 0);
    EXPECT_EQ(W[unknownElement], solverCalls.size() > 1 ? 1.0 : 0.5);   // not the failed x
    EXPECT_EQ(count(capturedMessages(), nonlinearHandOverText), 0);
  }
}

TEST_F(NonlinearBlock, UnderGlobalHomotopy) {
  Model.GlobalHomotopyActive = 1;
  HomotopyLambda = 0.0;
  W[unknownElement] = 4.0;
  run(member(variantHomotopy, startFromZero));
  EXPECT_EQ(evaluatedAt.front(), 0.0);          // lambda 0: from zero again
  EXPECT_EQ(solverCalls[0].tol, 1e-6);          // the normal tolerance
  HomotopyLambda = 0.3;
  W[unknownElement] = 4.0;
  evaluatedAt.clear();
  solverCalls.clear();
  script = {{0, 3.0, true}};
  EXPECT_EQ(run(member(variantHomotopy, startFromZero)), blockEndsLink);
  EXPECT_EQ(evaluatedAt.front(), 4.0);
  EXPECT_EQ(ierr, 1);                           // reported as a failed evaluation
}

TEST_F(NonlinearBlock, KeepStartSolvesTheChangeOfTheResidual) {
  W[unknownElement] = 2.5;   // f = 0.5 is the residual of the previous solution
  run(member(variantPlain, startFromCurrentValue));
  control[controlKeepStartPoint] = 1;
  solverCalls.clear();
  W[unknownElement] = 2.5;
  run(member(variantPlain, startFromCurrentValue));
  EXPECT_EQ(data.savedFlag, 1);
  EXPECT_EQ(solverCalls[0].f, 0.0);
  EXPECT_EQ(solverCalls[0].tol, 1e-6);
  W[unknownElement] = 3.0;
  solverCalls.clear();
  run(member(variantPlain, startFromCurrentValue));
  EXPECT_EQ(solverCalls[0].f, 0.5);
  // Clearing word 3 drops the snapshot at the next execution.
  control[controlKeepStartPoint] = 0;
  solverCalls.clear();
  run(member(variantPlain, startFromCurrentValue));
  EXPECT_EQ(data.savedFlag, 0);
  EXPECT_EQ(solverCalls[0].f, 1.0);
}

TEST_F(NonlinearBlock, WordSixIsOnlyNormalised) {
  for (int word : {0, 1, 5, -3}) {
    control[controlStepRestart] = word;
    script = {{1, 2.0}, {0, 2.0}};
    solverCalls.clear();
    run(member(variantPlain, startFromCurrentValue));
    EXPECT_EQ(control[controlStepRestart], word != 0 ? 1 : 0) << word;
  }
}

// A link whose statement runs a member numbered above QNLmax.
int capacityLink(ChainPass& p) {
  return runMemberBlock(member(variantPlain, startFromCurrentValue, 64), p);
}
int laterLinkRan = 0;
int laterLink(ChainPass&) {
  ++laterLinkRan;
  return statementsDone;
}

TEST_F(NonlinearBlock, CapacityEndsTheCallWithAnError) {
  const ChainSegment first[] = {{noOpening, capacityLink}};
  const ChainSegment second[] = {{noOpening, laterLink}};
  const ChainLink links[] = {{first, 1}, {second, 1}};
  laterLinkRan = 0;
  runChainPass(call, links, 2);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(laterLinkRan, 0);
  EXPECT_TRUE(solverCalls.empty());
  EXPECT_EQ(count(capturedMessages(), nonlinearCapacityText), 1);
}

}  // namespace
