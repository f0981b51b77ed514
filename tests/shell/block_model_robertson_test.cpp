// test-model: robertson
// Robertson's kinetics describe themselves: three states (y2 with the nominal 1e-4),
// three rate constants, and the stiffness hint among the block settings.
#include "block_model_checks.h"

using namespace blocktest;

namespace {

TEST(RobertsonDescription, ListingInitialVariablesAndStiffnessHint) {
  freshState();
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(setup.ints[2], 1);   // block int 3: the stiffness hint
  expectListing({3, 0, 0, 0, 0, 3}, {3, 0, 0, 0, 0, 3, 0, 0, 3 + 4, 15, 0, 3, 0, 0, 0});
  expectInitialVariables({
      {"k1", "rate constant of reaction 1", categoryParameter, kindFixed, 0.04},
      {"k2", "rate constant of reaction 2", categoryParameter, kindFixed, 3e7},
      {"k3", "rate constant of reaction 3", categoryParameter, kindFixed, 1e4},
      {"y1", "concentration of species 1", categoryState, kindFixed, 1.0},
      {"der(y1)", "der(concentration of species 1)", categoryStateDerivative, kindFree, 0.0},
      {"y2", "concentration of species 2", categoryState, kindFixed, 0.0, 1e-4},
      {"der(y2)", "der(concentration of species 2)", categoryStateDerivative, kindFree, 0.0},
      {"y3", "concentration of species 3", categoryState, kindFixed, 0.0},
      {"der(y3)", "der(concentration of species 3)", categoryStateDerivative, kindFree, 0.0},
  });
  releaseSetup(setup);
}

}  // namespace
