// test-model: oscillator
// The block set-up of a small model: answers, storage, signal table, initial-variable
// entries, the description listing, lookups and name vectors; the output-grid
// reconciliation and the block names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "block_model_checks.h"
#include "shell/block_listing.h"
#include "shell/block_settings.h"

using namespace blocktest;

namespace {

// Runs the block set-up of a model with two states, one parameter and one output, then checks its
// answers and the tables and storage it leaves. The fixture resets the state, runs the set-up and
// keeps the result, which every fixture test reads from or builds on. Tests that go through tables
// or storage first assert that ierr is 0, because those reads need a completed set-up. The plain
// tests at the end cover the output grid, which works on numbers alone, and the block name
// services.
class OscillatorSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    freshState();
    setup = runSetup();
  }
  // Runs after a failed ASSERT as well, so the storage is given back before the next test.
  void TearDown() override { releaseSetup(setup); }
  SetupResult setup;
};

TEST_F(OscillatorSetup, AnswersAndStorage) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(capturedMessages(), "");
  EXPECT_EQ(setup.INFO[0], 0);
  EXPECT_EQ(setup.INFO[1], 0);   // no host asks for step queries
  EXPECT_EQ(setup.DIM[0], 2);
  EXPECT_EQ(setup.DIM[2], 1);
  EXPECT_EQ(setup.DIM[5], 1);
  EXPECT_EQ(setup.DIM[8], 2 + 1 + 4);
  EXPECT_EQ(setup.DIM[9], 15);
  EXPECT_EQ(setup.startTime, 0.0);
  // Start values from the model, derivatives 0, scaling 1.
  const double* x0 = workDoubles(setup.x0);
  const double* xd0 = workDoubles(setup.xd0);
  const double* scale = workDoubles(setup.xScale);
  EXPECT_EQ(x0[0], 1.0);
  EXPECT_EQ(x0[1], 0.0);
  EXPECT_EQ(xd0[0], 0.0);
  EXPECT_EQ(scale[1], 1.0);
  EXPECT_EQ(parameterValues()[0], 2.0);
  // DUSER follows F (2), Y (1), W (0), Z (0) in the double work area; ModelControl follows
  // the four BlockLayout words.
  const BlockState& block = currentState().block;
  EXPECT_EQ(block.duser, workDoubles(currentState().workStorage.duser) + 3);
  EXPECT_EQ(block.duser[duserStepFactor], 1.0);
  EXPECT_EQ(block.modelControl, workInts(storageInt1, currentState().workStorage.blockLayout) + 4);
  // Four words back from modelControl lies the first BlockLayout word, so this read relies on the
  // two areas being adjacent.
  EXPECT_EQ(block.modelControl[-4], 2);
  // Experiment defaults: the reset values, with the output grid reconciled (n 100).
  EXPECT_EQ(setup.doubles[5], 1e-4);
  // Index 5 belongs to type 6 of the settings calls, as the arrays count from 0.
  EXPECT_EQ(setup.ints[5], 100);
  EXPECT_EQ(setup.ints[3], 3);
  EXPECT_EQ(setup.ints[4], 2);
}

TEST_F(OscillatorSetup, InitialVariableEntries) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  int np, nx, ny, nu, nw, ns;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &ns, &entries);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(np, 1);
  EXPECT_EQ(nx, 2);
  EXPECT_EQ(ny, 1);
  EXPECT_EQ(nu, 0);
  EXPECT_EQ(nw, 0);
  EXPECT_EQ(ns, 0);
  // One parameter, two states with a derivative each and one output: 1 + 2 * 2 + 1 = 6.
  ASSERT_EQ(initialVariableCount(), 6);
  struct Expected {
    const char* name;
    const char* description;
    int category, kind;
    double value;
  } expected[] = {
      {"omega", "angular frequency [rad/s]", categoryParameter, kindFixed, 2.0},
      {"x", "position", categoryState, kindFixed, 1.0},
      {"der(x)", "der(position)", categoryStateDerivative, kindFree, 0.0},
      {"v", "velocity", categoryState, kindFixed, 0.0},
      {"der(v)", "der(velocity)", categoryStateDerivative, kindFree, 0.0},
      {"y", "output: position", categoryOutput, kindFree, 0.0},
  };
  // Runs parallel to names and entries: the same index means the same variable in all three.
  const char** descriptions = getInitialVariableDescriptions();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(names[i], expected[i].name);
    EXPECT_STREQ(descriptions[i], expected[i].description);
    // One flags word carries category, kind and data type, each taken out by its own function.
    EXPECT_EQ(initialVariableCategory(entries[i].flags), expected[i].category);
    EXPECT_EQ(initialVariableKind(entries[i].flags), expected[i].kind);
    EXPECT_EQ(initialVariableDataType(entries[i].flags), dataTypeReal);
    EXPECT_EQ(entries[i].value, expected[i].value);
    EXPECT_EQ(entries[i].nominal, 1.0);
  }
  EXPECT_EQ(entries[0].min, 0.0);      // omega's range
  EXPECT_EQ(entries[0].max, 1000.0);
}

TEST_F(OscillatorSetup, SignalTableRecordsAndLookups) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  // Time, omega, x and v with their derivatives, y and the alias minusV make 8.
  ASSERT_EQ(signalRecordCount(), 8);
  const SignalRecord* time = signalRecordAt(0);
  EXPECT_STREQ(time->name, "Time");
  EXPECT_STREQ(time->description, "Time in [s]");
  EXPECT_EQ(time->type, signalTypeTime);
  // Positions follow the value vector: time 0, X 1.., U, Y after X.
  const SignalRecord* v = signalRecordAt(4);
  EXPECT_STREQ(v->name, "v");
  EXPECT_EQ(v->position, 2);
  EXPECT_EQ(signalRecordAt(6)->position, 3);   // y
  EXPECT_EQ(signalRecordAt(1)->constant, 1);   // omega

  // Blanks inside a name are ignored by this lookup, so " o me ga" finds omega. The alias minusV
  // leads to v (X index 1) with sign -1. An unknown name gives -1 for category and index.
  struct Lookup {
    const char* name;
    int category, index, sign;
  } cases[] = {
      {"Time", categoryIndexTime, 0, 1}, {"x", categoryIndexX, 0, 1},
      {"v", categoryIndexX, 1, 1},       {"der(v)", categoryIndexXD, 1, 1},
      {"y", categoryIndexY, 0, 1},       {"omega", categoryIndexParameter, 0, 1},
      {" o me ga", categoryIndexParameter, 0, 1}, {"minusV", categoryIndexX, 1, -1},
      {"nothing", -1, -1, 7},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7 differs from both signs, so the "nothing" row shows that a failed lookup leaves sign
    // untouched.
    int category = 9, index = 9, sign = 7;
    lookupSignalByName(c.name, &category, &index, &sign);
    EXPECT_EQ(category, c.category);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(sign, c.sign);
  }
  int category = 9, index = 9;
  findSignalByName(" omega", &category, &index);   // exact comparison: blanks count
  EXPECT_EQ(category, -1);
  EXPECT_EQ(index, -1);
  findSignalByName("Time", &category, &index);
  EXPECT_EQ(category, categoryIndexTime);
  EXPECT_EQ(index, 0);
}

TEST_F(OscillatorSetup, NameVectors) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  const char** parameters = collectParameterNames();
  ASSERT_NE(parameters, nullptr);
  EXPECT_STREQ(parameters[0], "omega");
  // The caller frees the vector itself, not the names it points to.
  std::free(parameters);
  const char** xuy = collectXuyNames();
  ASSERT_NE(xuy, nullptr);
  // States come first, then the outputs, so y follows at index 2.
  EXPECT_STREQ(xuy[0], "x");
  EXPECT_STREQ(xuy[1], "v");
  EXPECT_STREQ(xuy[2], "y");
  std::free(xuy);
  EXPECT_STREQ(stateSignalName(1), "v");
  // With two states the valid indexes are 0 and 1; one past the end gives null instead of a name.
  EXPECT_EQ(stateSignalName(2), nullptr);
  EXPECT_STREQ(outputSignalName(0), "y");
  EXPECT_EQ(inputSignalName(0), nullptr);
  EXPECT_EQ(inputSignalCount(), 0);
}

TEST_F(OscillatorSetup, DescriptionListing) {
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  // The second list repeats values checked in DIM above: 2 at index 0, 1 at 2 and 5, 7 at 8 and 15
  // at 9. A change of the model's sizes has to be made in both places.
  expectListing({2, 0, 1, 0, 0, 1}, {2, 0, 1, 0, 0, 1, 0, 0, 2 + 1 + 4, 15, 0, 2, 0, 0, 0});
}

// A host that asks for step queries makes the set-up announce step events.
TEST(BlockSetUp, HostStepQueryAnnouncesStepEvents) {
  freshState();
  // Must stand between the reset, which would clear it, and the set-up, which reads it.
  currentState().host.hostRecord.stepQuery = 1;
  SetupResult setup = runSetup();
  ASSERT_EQ(setup.ierr, 0) << capturedMessages();
  EXPECT_EQ(setup.INFO[1], 1);
  int a = 0, b = 0, status = 0;
  listBlockDescription(&a, &b, &status);
  EXPECT_NE(capturedMessages().find("\n   Step events             : yes\n"), std::string::npos);
  // Without the fixture there is no TearDown, so the release is done here.
  releaseSetup(setup);
}

TEST_F(OscillatorSetup, BlockSettingsReadBackByTheModel) {
  int type = 5, ierr = 9;
  double value = 0;
  BLO3SID(&type, &value, &ierr);
  EXPECT_EQ(value, 1e-4);
  EXPECT_EQ(ierr, 0);
}

// Output grid: t0 0 and the model's stop time, interval and number of intervals.
TEST(OutputGrid, Reconciliation) {
  // Inputs come first, expected results after them. In the first row 10 / 100 = 0.1 is below 0.3,
  // so the interval becomes 0.1. In the second 10 / 10 = 1 is not, so the interval stays and n
  // becomes 10 / 0.3 = 33.3, rounded to 33.
  struct Case {
    double tEnd, dT;
    int n;
    double tEndOut, dTOut;
    int nOut;
  } cases[] = {
      {10, 0.3, 100, 10, 0.1, 100},   // (tEnd - t0)/n below dT: dT shrinks
      {10, 0.3, 10, 10, 0.3, 33},     // n from the interval, rounded
      {10, 0.25, 10, 10, 0.25, 40},
      {10, 0, 0, 10, 0, 100},         // neither: 100 intervals
      {10, 0.5, 0, 10, 0.5, 0},       // the interval alone
      {10, -1, 5, 10, 0, 5},          // n alone
      {-3, 0.5, 10, 0, 0.5, 10},      // tEnd below t0 becomes t0, nothing more
  };
  for (const Case& c : cases) {
    double tEnd = c.tEnd, dT = c.dT;
    int n = c.n;
    reconcileOutputGrid(0.0, &tEnd, &dT, &n);
    EXPECT_EQ(tEnd, c.tEndOut);
    // The interval can come from a division, so a few units in the last place are tolerated.
    EXPECT_DOUBLE_EQ(dT, c.dTOut);
    EXPECT_EQ(n, c.nOut) << c.tEnd << " " << c.dT << " " << c.n;
  }
}

TEST(BlockNames, NameServices) {
  freshState();
  char name[12];
  int block = 1, ierr = 9;
  // The last argument is the field length: seven letters are padded with three blanks to 10. The
  // field is compared by length, not as a terminated string.
  blockNameById(&block, name, &ierr, 10);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(name, 10), "trblock   ");
  block = 2;
  blockNameById(&block, name, &ierr, 8);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(capturedMessages().find(blockText(1010, {2, 1})), std::string::npos);

  int index = 0;
  // An all-blank name stands for block 1.
  blockNameIndex("        ", &index, &ierr, 8);
  EXPECT_EQ(index, 1);
  blockNameIndex("trblock", &index, &ierr, 7);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ierr, 0);
  capturedMessages().clear();
  // The padding is dropped before the name is reported, hence "other" without blanks below.
  blockNameIndex("other   ", &index, &ierr, 8);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(capturedMessages().find(blockText(1011, {}, {"other"})), std::string::npos);

  // Capacity first: 10 slots report 1009 even for a wrong block number.
  char names[11 * 9 + 1] = {};
  int capacity = 10;
  block = 3;
  capturedMessages().clear();
  TRBLOCK(&block, names, &capacity, &ierr, 9);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(capturedMessages().find(blockText(1009, {10, 11})), std::string::npos);
  // The wrong block number 3 must not be reported as well.
  EXPECT_EQ(capturedMessages().find("IDBLO"), std::string::npos);
  capacity = 11;
  block = 1;
  TRBLOCK(&block, names, &capacity, &ierr, 9);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(names, 18), "trblockB trblockC ");
  // The eleventh name starts at 10 * 9 = 90, so a capacity of exactly 11 is enough.
  EXPECT_EQ(std::string(names + 90, 9), "trblockV ");
}

}  // namespace
