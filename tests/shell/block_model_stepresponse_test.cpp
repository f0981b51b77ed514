// test-model: stepresponse
// The step response describes itself: state x, parameters tStep and T, auxiliary u.
#include "block_model_checks.h"

using namespace blocktest;

namespace {

TEST(StepResponseDescription, ListingAndInitialVariables) {
  freshState();
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  expectListing({1, 0, 0, 0, 1, 2}, {1, 0, 0, 0, 1, 2, 0, 0, 1 + 1 + 4, 15, 0, 1, 0, 0, 0});
  expectInitialVariables({
      {"tStep", "time of the step [s]", categoryParameter, kindFixed, 0.5},
      {"T", "time constant [s]", categoryParameter, kindFixed, 1.0},
      {"x", "lag output", categoryState, kindFixed, 0.0},
      {"der(x)", "der(lag output)", categoryStateDerivative, kindFree, 0.0},
      {"u", "step input", categoryAuxiliary, kindFree, 0.0},
  });
  releaseSetup(setup);
}

}  // namespace
