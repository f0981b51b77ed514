/*
 * Drives the simulator state through the global pointer CurrentSimulatorState, which selects the
 * instance that currentState() returns. The tests share that pointer and the default instance, so
 * a test that redirects the pointer sets it back to null, and tests that need known contents reset
 * first. The library tests pass through the same state: names go in, handles are read back from
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/simulator_state.h"
#include "common/state_record.h"

TEST(SimulatorState, DefaultInstanceServesWhenNoneIsCurrent) {
  CurrentSimulatorState = nullptr;
  EXPECT_EQ(&currentState(), &DefaultSimulatorState);
  SimulatorState other{};
  CurrentSimulatorState = &other;
  EXPECT_EQ(&currentState(), &other);
  CurrentSimulatorState = nullptr;
}

TEST(SimulatorState, ResetClearsAndSetsTheDefaults) {
  SimulatorState& s = currentState();
  // Nonzero values in several parts of the state, so that the zero checks below cannot pass merely
  // because nothing had been set.
  s.errorStatus = 7;
  s.promptFlag = 1;
  s.signals.runActive = 1;
  s.experiment.method = 4;
  s.integration.runStatus = 2;
  resetSimulatorState();
  EXPECT_STREQ(s.messages.logFileName, "?????");
  EXPECT_STREQ(s.messages.programName, "?????");
  EXPECT_STREQ(s.signals.finalStateFile, "trfinal.txt");
  EXPECT_EQ(s.delays.lastDelayId, -1);
  EXPECT_EQ(s.delays.lastDelayedDerivativeId, -1);
  EXPECT_EQ(s.delays.olderFamilyFlag, 1);
  EXPECT_EQ(s.signals.lastCategory, -1);
  EXPECT_EQ(s.inputSignals.firstCall, 1);
  EXPECT_EQ(s.kernels.dopri5FirstCall, 1);
  EXPECT_EQ(s.kernels.dopri8FirstCall, 1);
  EXPECT_EQ(s.impulses.perturbed, -1);
  EXPECT_EQ(s.errorStatus, 0);
  EXPECT_EQ(s.promptFlag, 0);
  EXPECT_EQ(s.signals.runActive, 0);
  EXPECT_EQ(s.signals.oldFormat, 0);
  EXPECT_EQ(s.experiment.method, 0);
  EXPECT_EQ(s.integration.runStatus, 0);
  EXPECT_EQ(s.messages.out, nullptr);
  EXPECT_EQ(s.host.messageCallback, nullptr);
  EXPECT_EQ(s.errorNormCounts, nullptr);
}

TEST(SimulatorState, ResetWorksOnTheInstanceInUse) {
  SimulatorState* other = new SimulatorState{};
  CurrentSimulatorState = other;
  resetSimulatorState();
  // Back to null before the delete, or currentState() would return freed memory in later tests.
  // The check reads the instance directly.
  CurrentSimulatorState = nullptr;
  EXPECT_STREQ(other->signals.finalStateFile, "trfinal.txt");
  delete other;
}

TEST(SimulatorState, ModelWorkArrays) {
  resetSimulatorState();
  double duser[4] = {};
  int control[11] = {};
  setModelWorkArrays(duser, control);
  EXPECT_EQ(getModelDuser(), duser);
  EXPECT_EQ(getModelControl(), control);
  EXPECT_EQ(modelStartHook(), 0);
}

TEST(SimulatorState, EmptyLibraryListLoadsNothing) {
  resetSimulatorState();
  // The list ends at its null entry, so this one names no library and no handle array appears.
  char* none[] = {nullptr};
  currentState().libraryNames = none;
  loadModelLibraries(none, nullptr, 1);
  EXPECT_EQ(currentState().libraryHandles, nullptr);
  freeModelLibraries();
}

TEST(SimulatorState, LibrariesLoadOnceIntoTheirOwnSlots) {
  resetSimulatorState();
  char names[3][32] = {"libm.so.6", "libc.so.6", "libdl.so.2"};
  char* list[] = {names[0], names[1], names[2], nullptr};
  currentState().libraryNames = list;
  loadModelLibraries(list, nullptr, 1);
  void** handles = currentState().libraryHandles;
  ASSERT_NE(handles, nullptr);
  void* first[3] = {handles[0], handles[1], handles[2]};
  for (void* h : first) EXPECT_NE(h, nullptr);
  // Loading again keeps every slot as it is.
  loadModelLibraries(list, nullptr, 1);
  EXPECT_EQ(currentState().libraryHandles, handles);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(handles[k], first[k]);
  // With 0 as the last argument the slots are emptied, but the array itself lives on until
  // freeModelLibraries, so handles can still be read.
  loadModelLibraries(list, handles, 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(handles[k], nullptr);
  freeModelLibraries();
  EXPECT_EQ(currentState().libraryHandles, nullptr);
  // The list is a local array; the state must not keep pointing at it after the test returns.
  currentState().libraryNames = nullptr;
}
