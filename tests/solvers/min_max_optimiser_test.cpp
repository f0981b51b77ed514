// The min-max optimiser: the smoothed minimax of two parabolas, conditions, the MODE
// protocol and its errors, the cost of forward and central difference gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "solvers/initial_optimization.h"
#include "solvers/min_max_optimiser.h"

namespace {

using Vector = std::vector<double>;
using Functions = std::function<void(const Vector&, Vector&)>;

// Runs the min-max optimiser RPMMOS by reverse communication and checks where it ends. optimise()
// supplies function values, calls RPMMOS, evaluates the functions at the x it left behind and
// calls again, until mode 4 or a nonzero result. The returned modes are kept so that
// gradientCosts() can turn them into evaluation counts. Error codes and the smoothed optimum are
// read from currentState(), so the tests that run the optimiser call resetSimulatorState() first.
// A last test covers the mapping of bounded tuners to the range -1 to 1.
struct Outcome {
  int result, mode, iter;
  Vector x;
  std::vector<int> modes;   // every mode returned
};

Outcome optimise(const Functions& fun, Vector x, const std::vector<int>& kind, Vector xl, Vector xu,
             int gradient, Vector xscale, int limit = 100) {
  const int n = static_cast<int>(x.size()), m = static_cast<int>(kind.size());
  Vector f(m), w(minMaxWorkLength(n, m));
  std::vector<int> iw(minMaxIntegerWorkLength(n, m));
  // The first call, with mode 0, already finds the values at the start in f.
  fun(x, f);
  int mode = 0, iter = limit, result = 0;
  Outcome run;
  for (int calls = 0; calls < 100000; ++calls) {
    result = RPMMOS(x.data(), n, f.data(), m, kind.data(), 1e-12, &iter, 0.0, xscale.data(),
                    xl.data(), xu.data(), gradient, 0, &mode, w.data(), iw.data());
    run.modes.push_back(mode);
    // Checked before evaluating: after mode 4 or an error no further values are wanted.
    if (result != 0 || mode == 4) break;
    fun(x, f);
  }
  run.result = result;
  run.mode = mode;
  run.iter = iter;
  run.x = x;
  return run;
}

// The curves cross at x = 1, where both are 1; to the left f[1] is the larger, to the right f[0],
// so their maximum is least there.
void parabolas(const Vector& x, Vector& f) {
  f[0] = x[0] * x[0];
  f[1] = (x[0] - 2) * (x[0] - 2);
}

TEST(MinMaxOptimiser, MinimaxOfTwoParabolas) {
  for (int gradient : {1, 2}) {
    resetSimulatorState();
    Outcome run = optimise(parabolas, {-3}, {0, 0}, {-10}, {10}, gradient, {1});
    ASSERT_EQ(run.result, 0) << LastErrorText;
    EXPECT_EQ(run.mode, 4);
    EXPECT_NEAR(run.x[0], 1.0, 1e-6) << gradient;
    // Both functions are 1 at the optimum, and the smoothed maximum lies above that by ln(2)/20 =
    // 0.034657.
    EXPECT_NEAR(currentState().optimiser.minMax.smoothedF, 1.0346573590279973, 1e-6);
    EXPECT_EQ(currentState().lastOptimiserErrorCode, 0);
  }
}

TEST(MinMaxOptimiser, ConditionsAndIgnoredFunctions) {
  // min (x - 3)^2 + (y - 3)^2 with x + y = 2 (as (x + y)/2 equal to 1) and x at most 0.5
  // (2 x at most 1); the functions of kind 3 and -1 take part in nothing.
  resetSimulatorState();
  auto fun = [](const Vector& x, Vector& f) {
    f[0] = (x[0] - 3) * (x[0] - 3) + (x[1] - 3) * (x[1] - 3);
    f[1] = (x[0] + x[1]) / 2;
    f[2] = 2 * x[0];
    // At the expected answer this is 5e5 against 8.5 for f[0], so it would swamp the objective if
    // it took part.
    f[3] = 1e6 * x[0];
    f[4] = -1e6 * x[1];
  };
  Outcome run = optimise(fun, {0, 0}, {0, 2, 1, 3, -1}, {-10, -10}, {10, 10}, 1, {1, 1});
  ASSERT_EQ(run.result, 0) << LastErrorText;
  // On the line x + y = 2 alone the minimum is at (1, 1); the limit x <= 0.5 is therefore active
  // and y = 2 - 0.5.
  EXPECT_NEAR(run.x[0], 0.5, 1e-6);
  EXPECT_NEAR(run.x[1], 1.5, 1e-6);
}

TEST(MinMaxOptimiser, ModeErrors) {
  resetSimulatorState();
  Vector x = {0}, f = {0, 0}, xs = {1}, xl = {-1}, xu = {1}, w(minMaxWorkLength(1, 2));
  std::vector<int> iw(minMaxIntegerWorkLength(1, 2)), kind = {0, 0};
  int iter = 10, mode = 5;
  EXPECT_EQ(RPMMOS(x.data(), 1, f.data(), 2, kind.data(), 1e-8, &iter, 0, xs.data(), xl.data(),
                   xu.data(), 1, 0, &mode, w.data(), iw.data()),
            1);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 1);
  EXPECT_NE(std::string(LastErrorText).find("RPERRT ERROR 1: Invalide value for MODE"),
            std::string::npos);
  // No function is of kind 0, which leaves nothing to minimise.
  kind = {1, 2};
  // The failed call above left mode at 4, so a fresh start has to set it back.
  mode = 0;
  EXPECT_EQ(RPMMOS(x.data(), 1, f.data(), 2, kind.data(), 1e-8, &iter, 0, xs.data(), xl.data(),
                   xu.data(), 1, 0, &mode, w.data(), iw.data()),
            1);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 2);
}

// The evaluations of each gradient after the first: runs of MODE 3 between other modes.
std::vector<int> gradientCosts(const std::vector<int>& modes) {
  std::vector<int> runs;
  int count = 0;
  for (int mode : modes) {
    // Modes 1, 3, 3, 2, 3, 3, 3, 4 give runs 2 and 3; a run still open at the end of the list is
    // dropped.
    if (mode == 3) {
      ++count;
    } else if (count > 0) {
      runs.push_back(count);
      count = 0;
    }
  }
  return runs;
}

TEST(MinMaxOptimiser, DifferenceGradientCostsAndScales) {
  auto fun = [](const Vector& x, Vector& f) {
    f[0] = (x[0] - 1) * (x[0] - 1) + 2 * (x[1] + 0.5) * (x[1] + 0.5);
  };
  for (int gradient : {1, 2}) {
    resetSimulatorState();
    Vector xscale = {0, 5};
    Outcome run = optimise(fun, {3, 2}, {0}, {-10, -10}, {10, 10}, gradient, xscale);
    ASSERT_EQ(run.result, 0) << LastErrorText;
    EXPECT_NEAR(run.x[0], 1, 1e-5);
    EXPECT_NEAR(run.x[1], -0.5, 1e-5);
    std::vector<int> costs = gradientCosts(run.modes);
    ASSERT_GE(costs.size(), 2u);
    // The start's gradient has its base point already (forward: 2 evaluations).
    EXPECT_EQ(costs[0], gradient == 1 ? 2 : 4);
    // With two variables, forward differences need the base point and two shifted ones, central
    // differences two shifted points per variable.
    for (size_t k = 1; k < costs.size(); ++k) EXPECT_EQ(costs[k], gradient == 1 ? 3 : 4);
  }
  // xscale_1 = 0: every scale becomes 1, so the step is at least the factor.
  resetSimulatorState();
  Vector x = {0, 0}, xs = {0, 7};
  MinMaxSavedState& S = currentState().optimiser.minMax;
  int state = 0;
  double g[2], a[2];
  // The first call already leaves x[0] shifted by the step, ready for the caller's evaluation.
  RPMMGF(x.data(), 2, 0, 0, nullptr, nullptr, 0, 1, xs.data(), 0.0, g, a, &state);
  EXPECT_EQ(xs[0], 1.0);
  EXPECT_EQ(xs[1], 1.0);
  EXPECT_EQ(S.diffStep, 1e-6);
  EXPECT_EQ(x[0], 1e-6);
}

TEST(MinMaxOptimiser, IterationLimitEndsWithCode8) {
  resetSimulatorState();
  Outcome run = optimise(parabolas, {-3}, {0, 0}, {-10}, {10}, 1, {1}, 1);
  EXPECT_EQ(run.result, 1);
  // Mode 4 also ends a failed run, so success has to be read from the result.
  EXPECT_EQ(run.mode, 4);
  EXPECT_EQ(currentState().lastOptimiserErrorCode, 8);
}

}  // namespace

namespace {

TEST(InitialOptimisation, BoundedTunerMapping) {
  EXPECT_EQ(tunerToOptimiser(25, 0, 100), -0.5);
  EXPECT_EQ(tunerToOptimiser(0, 0, 100), -1.0);
  EXPECT_EQ(tunerToOptimiser(100, 0, 100), 1.0);
  EXPECT_EQ(tunerFromOptimiser(-0.5, 0, 100), 25.0);
  // 3.7 lies 5.7 into a range of 10 and maps to 2 * 0.57 - 1 = 0.14; the way back may round, hence
  // the tolerant comparison.
  EXPECT_DOUBLE_EQ(tunerFromOptimiser(tunerToOptimiser(3.7, -2, 8), -2, 8), 3.7);
}

}  // namespace
