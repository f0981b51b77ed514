// test-model: bouncingball
// The bouncing ball describes itself: states h and v, parameters g and e, one crossing
// function (the indicator signal Z).
#include "block_model_checks.h"

using namespace blocktest;

namespace {

TEST(BouncingBallDescription, ListingAndInitialVariables) {
  freshState();
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  expectListing({2, 0, 0, 1, 0, 2}, {2, 0, 0, 1, 0, 2, 0, 0, 2 + 1 + 4, 15, 0, 2, 0, 0, 0});
  expectInitialVariables({
      {"g", "gravity acceleration [m/s2]", categoryParameter, kindFixed, 9.81},
      {"e", "coefficient of restitution", categoryParameter, kindFixed, 0.8},
      {"h", "height [m]", categoryState, kindFixed, 1.0},
      {"der(h)", "der(height)", categoryStateDerivative, kindFree, 0.0},
      {"v", "velocity [m/s]", categoryState, kindFixed, 0.0},
      {"der(v)", "der(velocity)", categoryStateDerivative, kindFree, 0.0},
  });
  // The crossing function is the one element of the indicator signal, not an initial
  // variable.
  int category = 9, index = 9, sign = 9;
  lookupSignalByName("Z(1)", &category, &index, &sign);
  EXPECT_EQ(category, categoryIndexZ);
  EXPECT_EQ(index, 0);
  releaseSetup(setup);
}

}  // namespace
