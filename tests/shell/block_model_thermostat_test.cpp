// test-model: thermostat
// The thermostat describes itself from its variable table: state T, six parameters, the
// Boolean auxiliary on, two relations with their four crossing functions; its dimensions.
#include "block_model_checks.h"
#include "model/model_interface.h"

using namespace blocktest;

namespace {

TEST(ThermostatDescription, ListingInitialVariablesAndDimensions) {
  freshState();
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  // DIM(9) = nx + ny + nz + nw + 4; DIM(7) the anticipated pairs (replaced by the set-up).
  expectListing({1, 0, 0, 1, 1, 6}, {1, 0, 0, 4, 1, 6, 0, 0, 1 + 4 + 1 + 4, 15, 0, 1, 0, 0, 0});
  expectInitialVariables({
      {"Ta", "ambient temperature [degC]", categoryParameter, kindFixed, 10.0},
      {"P", "heating power per heat capacity [K/s]", categoryParameter, kindFixed, 3.0},
      {"k", "heat loss coefficient [1/s]", categoryParameter, kindFixed, 0.1},
      {"Tset", "set temperature [degC]", categoryParameter, kindFixed, 20.0},
      {"b", "hysteresis band [K]", categoryParameter, kindFixed, 2.0},
      {"chatter", "nonzero: on = not pre(on), never consistent", categoryParameter, kindFixed,
       0.0},
      {"T", "room temperature [degC]", categoryState, kindFixed, 15.0},
      {"der(T)", "der(room temperature)", categoryStateDerivative, kindFree, 0.0},
      {"on", "heater on", categoryAuxiliary, kindFree, 0.0, 1.0, dataTypeBoolean},
  });
  const double* duser = currentState().block.duser;
  EXPECT_EQ(duser[duserStepFactor], 1.0);
  EXPECT_EQ(currentState().block.modelControl[-1], 4);   // BlockLayout nz
  int d[11];
  getModelDimensions(&d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7], &d[8], &d[9], &d[10]);
  const int expected[11] = {1, 0, 0, 0, 1, 6, 0, 2, 2, 0, 0};
  for (int k = 0; k < 11; ++k) EXPECT_EQ(d[k], expected[k]) << k;
  releaseSetup(setup);
}

}  // namespace
