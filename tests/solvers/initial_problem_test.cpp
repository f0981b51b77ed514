// The pieces of the trim and the linearisation on a fake run time: the step rule, the
// scaled deviation, the table, linearize's dimension checks and its choice between the
// analytic Jacobian and differences, and a failed re-evaluation after a solved pass.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/model_control.h"
#include "solvers/initial_problem.h"
#include "solvers/linearization.h"
#include "support/test_fixtures.h"

namespace {

// A fake model: states x, inputs u, outputs y = x[0], derivatives f = -2 x + 3 u.
struct FakeModel {
  int nx = 1, nu = 0, ny = 0;
  std::vector<double> x0{1.0}, xd0{0.0}, u{0.0}, y{0.0};
  int control[modelControlWords] = {};
  int jacobianCalls = 0, evaluations = 0;
  int failEvaluationsFrom = -1;   // evaluations from this count on fail
  bool jacobianWorks = true;
  bool switchedOutput = false;    // y = 0 when u > 1, else 0.5 (in place of y = x[0])
  double jumpAbove = INFINITY;    // f + jump where x > jumpAbove: a switch in the state
  double jump = 0.0;
};
FakeModel model;

double* place(int category, int index) {
  switch (category) {
    case categoryState: return index < model.nx ? &model.x0[index] : nullptr;
    case categoryStateDerivative: return index < model.nx ? &model.xd0[index] : nullptr;
    case categoryInput: return index < model.nu ? &model.u[index] : nullptr;
    case categoryOutput: return index < model.ny ? &model.y[index] : nullptr;
    default: return nullptr;
  }
}
double* noScale(int) { return nullptr; }
int* control() { return model.control; }
int odeClass() { return 0; }
double tolerance() { return 1e-10; }
int noFlags() { return 0; }
void start(int* status) { *status = 0; }
int derivativesAt(const double* x, const double* u, double* f, double* y) {
  if (model.failEvaluationsFrom >= 0 && model.evaluations >= model.failEvaluationsFrom) return 1;
  ++model.evaluations;
  for (int i = 0; i < model.nx; ++i)
    f[i] = -2 * x[i] + (model.nu > 0 ? 3 * u[0] : 0.0) + (x[i] > model.jumpAbove ? model.jump : 0.0);
  if (model.ny > 0) y[0] = model.switchedOutput ? (u[0] > 1.0 ? 0.0 : 0.5) : x[0];
  return 0;
}
int evaluateAtStart(int) {
  if (derivativesAt(model.x0.data(), model.u.data(), model.xd0.data(), model.y.data()) != 0) {
    printMessage(messageError, "error when evaluating model.\n");
    return 1;
  }
  return 0;
}
int noCrossingCall() { return 0; }
double* noCrossings(int* n) {
  *n = 0;
  return nullptr;
}
double* noReference() { return nullptr; }
const int* noDirections() { return nullptr; }
int noEvent(int*) { return 0; }
void sizes(int* nx, int* nu, int* ny) {
  *nx = model.nx;
  *nu = model.nu;
  *ny = model.ny;
}
int forLinearize(double* x, double* u, double* f, double* y) {
  if (derivativesAt(x, u, f, y) != 0) {
    printMessage(messageError, "error when evaluating model.\n");
    return 1;
  }
  return 0;
}
int jacobian(double*, double*, double* matrix, int ld) {
  ++model.jacobianCalls;
  if (!model.jacobianWorks) return 1;
  for (int i = 0; i < model.nx; ++i) matrix[i + i * ld] = -2.0;
  return 0;
}
const char** xuyNames() { return static_cast<const char**>(calloc(4, sizeof(char*))); }

const InitialValueAccess fakeAccess{place,         noScale,      control,       odeClass,
                                    tolerance,     noFlags,      start,         evaluateAtStart,
                                    noCrossingCall, noCrossings, noReference,   noDirections,
                                    noEvent,       sizes,        forLinearize,  jacobian,
                                    xuyNames};

// An image with entries {category, kind, value} in the image's order.
struct Image {
  SimulatorSettings settings;
  std::vector<InitialVariable> variables;
  std::vector<char*> entryNames;
  Image(std::initializer_list<std::array<double, 3>> entries) {
    for (const auto& e : entries) {
      InitialVariable v{};
      v.flags = static_cast<int>(e[1]) | static_cast<int>(e[0]) << 8;
      v.value = e[2];
      v.nominal = 1.0;
      variables.push_back(v);
      entryNames.push_back(const_cast<char*>("v"));
    }
    settings.ni = static_cast<int>(variables.size());
    settings.variables = variables.data();
    settings.names = entryNames.data();
  }
  ~Image() {
    settings.variables = nullptr;
    settings.names = nullptr;
  }
};

TEST(InitialProblem, StepRuleEdges) {
  struct Case {
    double lo, hi, nominal, x;
    int central;
    double h;
  } cases[] = {
      {0, 1e100, 1, 0, 0, 1e-10},          // near the lower bound: forward, 1e-7 * 0.001
      {0, 0, 1, 1, 1, 1.001e-6},           // no range: central
      {0, 10, 1, 10, 0, -1.0001e-6},       // at the upper bound: backward
      {0, 10, 1, 5, 1, 5.001e-6},          // inside: central
      {0, 5e-10, 1, 0, 1, 1e-9},           // the step does not fit the range: central
      {0, 10, 1, -1, 1, 1.001e-6},         // outside the range: central
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const LinearizeStep s = linearizeStep(c.lo, c.hi, c.nominal, c.x, 1e-6);
    EXPECT_EQ(s.central, c.central);
    EXPECT_NEAR(s.h, c.h, std::fabs(c.h) * 1e-12);
  }
}

TEST(InitialProblem, ScaledDeviationIsAbsoluteNearZeroTargets) {
  EXPECT_DOUBLE_EQ(scaledDeviation(0.5, 0.0, 2.0), 0.25);    // (v - 0)/s
  EXPECT_DOUBLE_EQ(scaledDeviation(12.0, 10.0, 1.0), 0.2);   // v/10 - 1
  EXPECT_DOUBLE_EQ(scaledDeviation(1e-5, 1e-4, 1.0), -9e-5); // |t| <= 1e-4 s: absolute
}

TEST(InitialProblem, TablePadsNamesAndPrintsCriterion) {
  InitialProblem p{};
  p.nTuner = 2;
  p.nResidue = 1;
  ASSERT_EQ(allocateInitialProblem(&p), 0);
  const char* tuners[] = {"h", "a_long_tuner_name"};
  const char* residues[] = {"der(h)"};
  p.tunerNames[0] = tuners[0];
  p.tunerNames[1] = tuners[1];
  p.residueNames[0] = residues[0];
  p.tuner[0] = 4.0;
  p.desiredTuner[0] = 1.0;
  p.residue[0] = -0.5;
  p.residue[1] = 2.5;
  setNameWidths(&p);
  captureMessages();
  reportInitialTable(1, &p);
  const std::string header =
      "    tuners               values      |tuner-initial| | residues from  residue values\n";
  const std::string expected =
      header + "    " + std::string(header.size() - 3, '-') + "\n" +
      "    h                   4.000000e+00   3.000000e+00  |  der(h)         -5.000000e-01\n"
      "    a_long_tuner_name   0.000000e+00   0.000000e+00  |\n"
      "    scaled criteria = 2.500000e+00\n";
  EXPECT_EQ(capturedMessages(), expected);
  freeInitialProblem(&p);
  EXPECT_EQ(p.tuner, nullptr);
  EXPECT_EQ(p.nTuner, 0);
}

TEST(InitialProblem, LinearizeRefusesMismatchedAndEmptyDimensions) {
  model = FakeModel{};
  Image image({{categoryState, kindFixed, 1.0}, {categoryStateDerivative, kindFree, 0.0}});
  image.settings.nx = 2;   // the model has 1 state
  AlinearSystem system{};
  captureMessages();
  EXPECT_EQ(linearize(&image.settings, &system, fakeAccess), 1);
  EXPECT_NE(capturedMessages().find("internal error due to incompatible dimensions\n(number of states = 2 and 1"),
            std::string::npos)
      << capturedMessages();
  model.nx = 0;
  image.settings.nx = 0;
  captureMessages();
  EXPECT_EQ(linearize(&image.settings, &system, fakeAccess), 1);
  EXPECT_NE(capturedMessages().find("Not possible to linearize due to dimension error"), std::string::npos);
  EXPECT_EQ(system.ABCD, nullptr);
}

TEST(InitialProblem, AnalyticJacobianOnlyForStatesWithoutInputsAndOutputs) {
  model = FakeModel{};
  Image image({{categoryState, kindFixed, 1.0}, {categoryStateDerivative, kindFree, 0.0}});
  image.settings.nx = 1;
  image.settings.jac = 1;
  AlinearSystem system{};
  captureMessages();
  ASSERT_EQ(linearize(&image.settings, &system, fakeAccess), 0);
  EXPECT_NE(capturedMessages().find("... used analytic Jacobian\n"), std::string::npos);
  EXPECT_EQ(model.jacobianCalls, 1);
  EXPECT_DOUBLE_EQ(system.ABCD[0], -2.0);
  freeLinearSystem(&system);

  // A failing Jacobian: differences, silently.
  model = FakeModel{};
  model.jacobianWorks = false;
  captureMessages();
  ASSERT_EQ(linearize(&image.settings, &system, fakeAccess), 0);
  EXPECT_EQ(capturedMessages().find("analytic"), std::string::npos);
  EXPECT_NEAR(system.ABCD[0], -2.0, 1e-8);
  freeLinearSystem(&system);

  // One input: differences whatever the setting; B = 3.
  model = FakeModel{};
  model.nu = 1;
  Image withInput({{categoryState, kindFixed, 1.0}, {categoryStateDerivative, kindFree, 0.0},
                   {categoryInput, kindFixed, 0.0}});
  withInput.settings.nx = 1;
  withInput.settings.nu = 1;
  withInput.settings.jac = 1;
  ASSERT_EQ(linearize(&withInput.settings, &system, fakeAccess), 0);
  EXPECT_EQ(model.jacobianCalls, 0);
  EXPECT_NEAR(system.ABCD[0], -2.0, 1e-8);
  EXPECT_NEAR(system.ABCD[1], 3.0, 1e-6);
  EXPECT_EQ(model.control[controlKeepStartPoint], 0);
  freeLinearSystem(&system);
}

TEST(InitialProblem, FailedReevaluationAfterASolvedPassFailsTheCalculation) {
  // x free, der(x) fixed at 0: solved at x = 0; the re-evaluation after the pass fails.
  model = FakeModel{};
  Image image({{categoryState, kindFree, 1.0}, {categoryStateDerivative, kindFixed, 0.0}});
  // The solve takes a handful of evaluations; from the 40th on every evaluation fails, so
  // count the solve's own first and then fail the one that follows it.
  int solveEvaluations = 0;
  {
    model = FakeModel{};
    Image probe({{categoryState, kindFree, 1.0}, {categoryStateDerivative, kindFixed, 0.0}});
    ASSERT_EQ(calculateInitialValues(&probe.settings, 0, fakeAccess), 0);
    solveEvaluations = model.evaluations - 1;   // without the re-evaluation after the pass
    EXPECT_NEAR(probe.variables[0].value, 0.0, 1e-9);
  }
  model = FakeModel{};
  model.failEvaluationsFrom = solveEvaluations;
  captureMessages();
  EXPECT_EQ(calculateInitialValues(&image.settings, 0, fakeAccess), 1);
  EXPECT_EQ(image.variables[0].value, 1.0);   // nothing written back
  EXPECT_EQ(capturedMessages().find("successfully solved"), std::string::npos) << capturedMessages();
}

// der(x) = -2 x + 3 u fixed at 0 with u = 2e5/3: the equilibrium x = 1e5. A point off it by
// d misses the residue test on der(x) itself (|-2 d| > 1e-10), but the change of x that
// removes it, d, is measured against |x| + 1: it holds up to d = 1e-10 (1e5 + 1). A switch
// just above the point (der(x) + 1000 beyond it) makes the change per unit of x large on
// that side only: the other side decides. Without the state at hand the residue alone
// decides. The point's own values are in place afterwards.
TEST(InitialProblem, StateDerivativeResidueIsMeasuredAgainstItsState) {
  struct Case {
    const char* what;
    double offset;       // of x from 1e5
    double switchAbove;  // of x from the point; INFINITY: none
    bool stateAtHand;
    bool holds;
    int evaluations;     // at the point, two with x moved, at the point again
  } cases[] = {
      {"at the equilibrium", 0.0, INFINITY, true, true, 1},
      {"off by 5e-7: 5e-12 of x", 5e-7, INFINITY, true, true, 4},
      {"off by -5e-7", -5e-7, INFINITY, true, true, 4},
      {"off by 5e-5: 5e-10 of x", 5e-5, INFINITY, true, false, 4},
      {"off by 5e-5 below a switch", 5e-5, 1e-4, true, false, 4},
      {"off by 5e-7 below a switch", 5e-7, 1e-4, true, true, 4},
      {"off by 5e-7, no state", 5e-7, INFINITY, false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model = FakeModel{};
    model.nu = 1;
    model.u = {2e5 / 3};
    const double x = 1.5 * model.u[0] + c.offset;
    model.jumpAbove = x + c.switchAbove;
    model.jump = 1000.0;
    InitialProblem p{};
    p.access = &fakeAccess;
    p.tolerance = 1e-10;
    p.nTuner = 1;
    p.nResidue = 1;
    ASSERT_EQ(allocateInitialProblem(&p), 0);
    p.tuner[0] = x;
    p.tunerPointer[0] = &model.x0[0];
    p.fixedOutputPointer[0] = &model.xd0[0];
    p.residueScale[0] = 1.0;
    p.residueStatePointer[0] = c.stateAtHand ? &model.x0[0] : nullptr;
    p.residueStateScale[0] = 1.0;
    const ResidueCheck check = checkResidues(&p);
    const double atPoint = -2 * x + 3 * model.u[0];
    EXPECT_EQ(check.holds, c.holds);
    EXPECT_EQ(check.largestMissed, c.holds ? 0.0 : std::fabs(atPoint));
    EXPECT_EQ(check.evaluations, c.evaluations);
    EXPECT_EQ(model.evaluations, c.evaluations);
    EXPECT_EQ(model.x0[0], x);
    EXPECT_EQ(model.xd0[0], atPoint);
    EXPECT_EQ(p.residue[0], atPoint);
    freeInitialProblem(&p);
  }
}

// x and u free, y fixed at 0, where y jumps from 0.5 to 0 as u passes 1 and u starts at
// 1: the optimiser's first difference point (u shifted up by its step) meets the
// condition, the start point does not. Whatever the optimiser makes of that, the
// calculation calls the result solved only when y holds within the tolerance there.
TEST(InitialProblem, OptimiserResultMissingItsConditionIsNotSolved) {
  model = FakeModel{};
  model.nu = 1;
  model.ny = 1;
  model.u = {1.0};
  model.switchedOutput = true;
  Image image({{categoryState, kindFree, 1.0}, {categoryInput, kindFree, 1.0},
               {categoryOutput, kindFixed, 0.0}});
  captureMessages();
  const int result = calculateInitialValues(&image.settings, 0, fakeAccess);
  const std::string& messages = capturedMessages();
  if (result == 0) {
    EXPECT_GT(model.u[0], 1.0) << messages;
    EXPECT_EQ(model.y[0], 0.0) << messages;
  } else {
    EXPECT_EQ(messages.find("successfully solved"), std::string::npos) << messages;
    EXPECT_NE(messages.find("SOLUTION TO INITIAL VALUE PROBLEM NOT FOUND\n"), std::string::npos)
        << messages;
  }
}

}  // namespace
