// test-model: vanderpol
// The Van der Pol oscillator describes itself: states x1 and x2, parameter mu, its analytic
// Jacobian, and the stiffness hint among the block settings.
#include "block_model_checks.h"

using namespace blocktest;

namespace {

TEST(VanDerPolDescription, ListingInitialVariablesJacobianAndStiffnessHint) {
  freshState();
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(setup.ints[2], 1);   // block int 3: the stiffness hint
  expectListing({2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 1, 0, 0, 2 + 4, 15, 0, 2, 0, 0, 0}, true);
  expectInitialVariables({
      {"mu", "damping parameter", categoryParameter, kindFixed, 1000.0},
      {"x1", "position", categoryState, kindFixed, 2.0},
      {"der(x1)", "der(position)", categoryStateDerivative, kindFree, 0.0},
      {"x2", "velocity", categoryState, kindFixed, 0.0},
      {"der(x2)", "der(velocity)", categoryStateDerivative, kindFree, 0.0},
  });
  releaseSetup(setup);
}

}  // namespace
