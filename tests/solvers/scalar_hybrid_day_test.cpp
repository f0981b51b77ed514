// The water heater's results with the one-unknown path of the hybrid Newton iteration and
// with the general iteration for its scalar systems: a window of the day with a burner
// cycle and five draw-offs (25000 s to 28000 s, LSODAR at the main job's tolerance 1e-8,
// hmax 10 s, double precision, state derivatives), and the start of the day with the
// initial equations (0 s to 300 s), each run in one process both ways, give the same
// result and final-state files, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "solvers/hybrid_newton.h"
#include "support/in_process_runs.h"

namespace {

TEST(ScalarHybridDay, WindowsOfTheDayHaveTheSameBitsWithAndWithoutTheOneUnknownPath) {
  InProcessWaterHeater heater;
  const std::string written = readFile("trin.txt");
  const std::pair<const char*, const char*> windows[] = {{"25000", "28000"}, {"0", "300"}};
  for (const auto& [start, stop] : windows) {
    SCOPED_TRACE(std::string(start) + " s to " + stop + " s");
    writeFile("trin.txt", written);
    setInputFileValues("trin.txt", {{"StartTime", start},
                                    {"StopTime", stop},
                                    {"Tolerance", "1e-8"},
                                    {"hmax", "10"},
                                    {"lprec", "1"},
                                    {"lxd", "1"}});
    std::string result[2], finalState[2];
    for (bool scalarPath : {false, true}) {
      ScalarHybridPathInUse = scalarPath;
      EXPECT_EQ(heater.simulate(), 0) << scalarPath;
      result[scalarPath] = readFile("trres.mat");
      finalState[scalarPath] = readFile("trfinal.txt");
    }
    ScalarHybridPathInUse = true;
    EXPECT_GT(result[0].size(), 10000u);
    EXPECT_TRUE(result[0] == result[1]) << "the result files differ";
    EXPECT_TRUE(finalState[0] == finalState[1]) << "the final-state files differ";
  }
}

}  // namespace
