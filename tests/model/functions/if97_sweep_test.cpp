// The IF97 equations of the probe against python3-iapws over a few hundred points per
// range (if97_sweep.py holds the sweep and its tolerances), and the inverse iterations
// over dense grids (if97_inverse_sweep.py).
#include <gtest/gtest.h>

#include <string>

#include "support/test_fixtures.h"

namespace {

// Runs the sweep script of this folder on the probe; its exit code and output.
ProgramResult sweep(const std::string& script) {
  TemporaryDirectory dir;
  return runProgram("/usr/bin/python3",
                    {std::string(TARVRUN_SOURCE_DIR) + "/tests/model/functions/" + script,
                     programPath("if97probe")},
                    dir);
}

TEST(IF97Sweep, AgreesWithPythonIapws) {
  const ProgramResult result = sweep("if97_sweep.py");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(", 0 disagreements"), std::string::npos) << result.out;
}

// The region 3 density iteration and the region 5 temperature iteration over dense
// grids of their regions (the critical point, the region's edges, the saturation line,
// the top of region 5): every state converges and agrees with python3-iapws
// (if97_inverse_sweep.py).
TEST(IF97Sweep, InverseIterationsConvergeOnEveryState) {
  const ProgramResult result = sweep("if97_inverse_sweep.py");
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find(" 0 failed, 0 disagreements"), std::string::npos) << result.out;
}

}  // namespace
