// test-model: fullsize
// Set-up and start-up at the built-in model's dimensions (83 states, 212 crossing
// functions, 8205 auxiliary variables): the layout of the value vectors, the default
// method of a model with crossing functions and its work arrays.
#include <gtest/gtest.h>

#include "driver_run.h"

namespace {

TEST(DriverFullSize, VectorLayoutAndLsodarWorkArrays) {
  struct Seen {
    int valueLength = 0, preEventLength = 0, method = 0, lidum = 0, ldum = 0;
    int posXD = 0, posIteration = 0;
  } seen;
  const DriverRun run = runDriver(
      [](ExperimentSettings& e, OutputFlags&) {
        e.stopTime = 1.0;
        e.ordmax = 0;
      },
      1, [&](int) {
        const IntegrationState& s = driver::state();
        seen = {s.valueLength, s.preEventLength, currentState().experiment.method, s.lidum,
                s.ldum, s.posXD, s.posIteration};
      });
  ASSERT_EQ(run.startStatus, 0) << run.messages;
  // 2 * 83 + 212 + 8205 + 1 = 8584, and the iteration area of 5 * 83 + 1 after it.
  EXPECT_EQ(seen.preEventLength, 8584);
  EXPECT_EQ(seen.valueLength, 9000);
  EXPECT_EQ(seen.posXD, 1 + 83 + 212 + 8205);
  EXPECT_EQ(seen.posIteration, seen.posXD + 83);
  EXPECT_EQ(seen.method, methodLSODAR);
  // LIDUM 83 + 20; LDUM max(16 * 83 + 20 + 3 * 212, (9 + 2 * 83) * 83 + 22 + 3 * 212).
  EXPECT_EQ(seen.lidum, 103);
  EXPECT_EQ(seen.ldum, 15183);
}

}  // namespace
