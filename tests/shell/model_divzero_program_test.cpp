// The division-by-zero model run as a simulator program: its start call fails with the
// model error report on the console, and the run fails with exit code 2.
#include <gtest/gtest.h>

#include <string>

#include "support/test_fixtures.h"

TEST(DivZeroProgram, SimulationPrintsTheModelErrorReport) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-divzero");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  ASSERT_TRUE(dir.exists("trin.txt"));
  const ProgramResult run = runProgram(program, {}, dir);
  const std::string all = run.out + run.err;
  EXPECT_NE(all.find("The following error was detected at time: 0\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nModel error - division by zero: (a) / (b) = (1) / (0)\n"),
            std::string::npos);
  EXPECT_NE(all.find("The stack of functions is:\nDivZero.inner\nDivZero.outer\n"
                     "der(x) = DivZero.outer(x, d)\n"),
            std::string::npos);
  EXPECT_NE(all.find("Error: Failed to start model.\n"), std::string::npos);
  EXPECT_EQ(run.exitCode, 2);
}
