/*
 * Checks which instance currentState() returns with the global pointer null or set.
 */
#include <gtest/gtest.h>

#include "shell/simulator_state.h"

TEST(SimulatorState, DefaultInstanceServesWhenNoneIsCurrent) {
  CurrentSimulatorState = nullptr;
  EXPECT_EQ(&currentState(), &DefaultSimulatorState);
  SimulatorState other{};
  CurrentSimulatorState = &other;
  EXPECT_EQ(&currentState(), &other);
  // Cleared before other is destroyed, so the global does not dangle.
  CurrentSimulatorState = nullptr;
}
