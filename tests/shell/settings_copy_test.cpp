// test-model: oscillator
// Copies between the settings image and the state, on the oscillator after its set-up:
// omega (parameter, 2.0), x (state, 1.0), der(x), v (state, 0.0), der(v), y (output).
#include <gtest/gtest.h>

#include <cstring>

#include "integration/error_norm_statistics.h"
#include "shell/settings_copy.h"
#include "datafiles/settings_image.h"
#include "integration/integration_driver.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "common/work_storage.h"

namespace {

// Each test starts from a reset state record on which the model set-up has run, so the vectors and
// the initial-variable entries exist before settingsFromState or settingsToState touches them.
// What the set-up allocated is released after the test.
class SettingsCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    resetSimulatorState();
    // Status starts at -1, so the check for 0 holds only if the set-up stored its result. A failed
    // check here keeps the test body from running.
    int block = 1, mode = -1, status = -1;
    setupSimulationModel(&block, &mode, "++++", &status, 4);
    ASSERT_EQ(status, 0);
  }
  void TearDown() override {
    freeIntegrationVectors();
    // FromStateCopiesSettingsAndEntries has already called this and the next release by the time
    // it gets here, so both have to accept a repeated call.
    freeInitialVariables();
    freeErrorNormStatistics();
  }
  // The state record keeps positions in the work storage, not pointers; this turns such a position
  // into the address of the vector's first element.
  static double* vector(int index) { return workDoubles(index); }
};

TEST_F(SettingsCopy, FromStateCopiesSettingsAndEntries) {
  SimulatorState& st = currentState();
  st.experiment.stopTime = 4.5;
  st.experiment.nCom = 30;
  st.experiment.method = 3;
  st.experiment.hMax = 0.2;
  st.experiment.memkey = 17;
  st.output.lform = 0;
  st.output.la = 0;
  double* xScale = vector(st.vectorPositions.xScale);
  // Starts away from 1, so that the check for 1 further down shows that settingsFromState itself
  // writes the scales.
  xScale[0] = xScale[1] = 9.0;
  SimulatorSettings s;
  settingsFromState(&s);
  EXPECT_EQ(s.StopTime, 4.5);
  EXPECT_EQ(s.nInterval, 30);
  EXPECT_EQ(s.Algorithm, 3);
  EXPECT_EQ(s.hmax, 0.2);
  EXPECT_EQ(s.memkey, 17);
  EXPECT_EQ(s.lform, 0);
  EXPECT_EQ(s.la, 0);
  EXPECT_EQ(s.ntgrid, 0);
  // One parameter, two states with a derivative each and one output make 1 + 2 * 2 + 1 = 6
  // entries. The assertion stops the test before the loop would index a shorter table.
  ASSERT_EQ(s.ni, 6);
  EXPECT_EQ(s.np, 1);
  EXPECT_EQ(s.ndp, 1);
  EXPECT_EQ(s.nx, 2);
  EXPECT_EQ(s.ny, 1);
  const char* names[] = {"omega", "x", "der(x)", "v", "der(v)", "y"};
  const double values[] = {2.0, 1.0, 0.0, 0.0, 0.0, 0.0};
  // 1 is a parameter, 2 a state, 3 a derivative and 4 an output; each derivative directly follows
  // its state.
  const int categories[] = {1, 2, 3, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(s.names[i], names[i]) << i;
    EXPECT_EQ(s.variables[i].value, values[i]) << i;
    EXPECT_EQ(initialVariableCategory(s.variables[i].flags), categories[i]) << i;
  }
  ASSERT_NE(s.descriptions, nullptr);
  EXPECT_STREQ(s.descriptions[0], "angular frequency [rad/s]");
  // The x-scale of each state is set to 1.
  EXPECT_EQ(xScale[0], 1.0);
  EXPECT_EQ(xScale[1], 1.0);
  // The image owns copies: releasing the run-time arrays leaves it intact, and releasing
  // both frees nothing twice.
  int np, nx, ny, nu, nw, nStrings;
  InitialVariable* entries;
  const char** runTimeNames = getInitialVariables(&np, &nx, &ny, &nu, &nw, &nStrings, &entries);
  // Compares addresses, not text: equal names at different places show that the image has a copy.
  EXPECT_NE(static_cast<const void*>(s.names[0]), static_cast<const void*>(runTimeNames[0]));
  EXPECT_NE(s.variables, entries);
  freeInitialVariables();
  freeErrorNormStatistics();
  // Read after the run-time arrays are gone, so it would fail or touch freed memory if the image
  // merely pointed into them.
  EXPECT_STREQ(s.names[5], "y");
  freeSimulatorSettings(&s);
}

TEST_F(SettingsCopy, ToStateCopiesValuesScalesAndGrid) {
  SimulatorSettings s;
  settingsFromState(&s);
  s.StartTime = 0.5;
  s.StopTime = 3.0;
  s.nInterval = 12;
  s.Algorithm = 11;
  s.jac = 1;  // the oscillator declares no analytic Jacobian
  s.eveps = 1e-8;
  s.lshare = 1;
  s.variables[0].value = 3.0;    // omega
  s.variables[1].value = 0.25;   // x
  s.variables[1].nominal = 0.0;  // scale 1
  s.variables[3].value = -1.5;   // v
  // Entry 3 is state 1, because der(x) lies between the two states: entries 1 and 3 go to elements
  // 0 and 1 of the start values and scales.
  s.variables[3].nominal = 4.0;  // scale 4
  s.variables[5].value = 8.0;    // y: not copied
  s.ntgrid = 2;
  s.tgrid = static_cast<double*>(malloc(2 * sizeof(double)));
  s.tgrid[0] = 0.5;
  s.tgrid[1] = 3.0;
  settingsToState(&s);
  SimulatorState& st = currentState();
  EXPECT_EQ(st.clock.time, 0.5);
  EXPECT_EQ(st.experiment.startTime, 0.5);
  EXPECT_EQ(st.experiment.stopTime, 3.0);
  EXPECT_EQ(st.experiment.nCom, 12);
  EXPECT_EQ(st.experiment.method, 11);
  // The request for an analytic Jacobian made above is dropped, as the model has none.
  EXPECT_EQ(st.experiment.jac, 0);
  EXPECT_EQ(st.experiment.evEps, 1e-8);
  EXPECT_EQ(st.output.lshare, 1);
  EXPECT_EQ(st.experiment.ntgrid, 2);
  // The state takes over the pointer and not a copy, so the grid must live as long as the state
  // uses it.
  EXPECT_EQ(st.experiment.tgrid, s.tgrid);
  EXPECT_EQ(parameterValues()[0], 3.0);
  double* x0 = vector(st.vectorPositions.startValues);
  double* xScale = vector(st.vectorPositions.xScale);
  EXPECT_EQ(x0[0], 0.25);
  EXPECT_EQ(x0[1], -1.5);
  EXPECT_EQ(xScale[0], 1.0);
  EXPECT_EQ(xScale[1], 4.0);
  // Without a grid the state holds none.
  freeSimulatorSettings(&s);
  // Copying the released image again replaces the state's pointer to the freed grid; this relies
  // on the release leaving the image with a count of 0 and no grid.
  settingsToState(&s);
  EXPECT_EQ(st.experiment.ntgrid, 0);
  EXPECT_EQ(st.experiment.tgrid, nullptr);
}

}  // namespace
