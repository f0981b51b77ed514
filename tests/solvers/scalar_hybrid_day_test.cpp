// The water heater's results with the one-unknown path of the hybrid Newton iteration and
// with the general iteration for its scalar systems: a window of the day with a burner
// cycle and five draw-offs (25000 s to 28000 s, LSODAR at the main job's tolerance 1e-8,
// hmax 10 s, double precision, state derivatives), and the start of the day with the
// initial equations (0 s to 300 s), each run in one process both ways, give the same
// result and final-state files, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/simulator_main.h"
#include "solvers/hybrid_newton.h"
#include "support/test_fixtures.h"

namespace {

int runProgram(std::vector<std::string> words) {
  words.insert(words.begin(), "tarvrun");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return simulatorRun(static_cast<int>(words.size()), argv.data());
}

TEST(ScalarHybridDay, WindowsOfTheDayHaveTheSameBitsWithAndWithoutTheOneUnknownPath) {
  TemporaryDirectory dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  fs::copy_file(std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt",
                "StorageTankDrawProfile.txt");
  testing::internal::CaptureStdout();
  ASSERT_EQ(runProgram({"-i"}), 0);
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
      EXPECT_EQ(runProgram({"-s", "-w", "nolog"}), 0) << scalarPath;
      result[scalarPath] = readFile("trres.mat");
      finalState[scalarPath] = readFile("trfinal.txt");
    }
    ScalarHybridPathInUse = true;
    EXPECT_GT(result[0].size(), 10000u);
    EXPECT_TRUE(result[0] == result[1]) << "the result files differ";
    EXPECT_TRUE(finalState[0] == finalState[1]) << "the final-state files differ";
  }
  testing::internal::GetCapturedStdout();
  fs::current_path(previous);
}

}  // namespace
