// test-model: oscillator
// The final-state image: an image whose entry arrays do not match the run's gets new
// arrays of its own; the caller's arrays stay untouched, so that their owner frees them
// exactly once (checked by the sanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "../shell/model_block_setup.h"
#include "datafiles/settings_image.h"
#include "shell/run_end.h"

namespace {

int quiet(int, const char*) { return 0; }

TEST(FinalStateImage, MismatchedImageGetsItsOwnArraysAndKeepsTheCallers) {
  ASSERT_EQ(setUpModelBlock(quiet), 0);
  const int n = initialVariableCount();
  ASSERT_GT(n, 1);

  // The caller's image holds one entry of its own.
  SimulatorSettings owner;
  owner.ni = 1;
  owner.variables = static_cast<InitialVariable*>(std::calloc(1, sizeof(InitialVariable)));
  owner.names = static_cast<char**>(std::calloc(1, sizeof(char*)));
  owner.names[0] = static_cast<char*>(std::malloc(4));
  std::strcpy(owner.names[0], "old");
  owner.descriptions = nullptr;

  SimulatorSettings copy = owner;
  EXPECT_EQ(settingsForFinalState(&copy), 1);
  EXPECT_EQ(copy.ni, n);
  EXPECT_NE(copy.variables, owner.variables);
  EXPECT_STREQ(copy.names[0], "omega");
  EXPECT_STREQ(owner.names[0], "old");

  freeSettingsTexts(copy.names, copy.ni);
  freeSettingsTexts(copy.descriptions, copy.ni);
  std::free(copy.variables);

  // A matching image is refreshed in place.
  SimulatorSettings same = owner;
  same.names = nullptr;
  same.variables = nullptr;
  same.ni = 0;
  EXPECT_EQ(settingsForFinalState(&same), 1);
  SimulatorSettings again = same;
  EXPECT_EQ(settingsForFinalState(&again), 0);
  EXPECT_EQ(again.variables, same.variables);
  freeSettingsTexts(same.names, same.ni);
  freeSettingsTexts(same.descriptions, same.ni);
  std::free(same.variables);

  freeSimulatorSettings(&owner);
  releaseTestModelBlock();
}

}  // namespace
