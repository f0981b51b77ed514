// test-model: oscillator
// A host that calls the program's entry again and again in one process: every run
// releases what it allocated (signal table, parameter vectors, state vectors), so the
// next run's reset of the state record drops no storage (the sanitizer build's leak
// check sees any that is).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/simulator_state.h"
#include "support/in_process_runs.h"
#include "support/test_fixtures.h"

namespace {

int runProgram(std::vector<std::string> words) {
  return runInProcess("tarvrun-oscillator", std::move(words));
}

TEST(RepeatedRuns, EveryRunReleasesItsStorage) {
  TemporaryDirectory dir;
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  testing::internal::CaptureStdout();
  ASSERT_EQ(runProgram({"-i"}), 0);
  // StopTime 1 and RKFIX4 (the fixed-step method with every model).
  setInputFileValues("trin.txt", {{"StopTime", "1"}, {"Algorithm", "14"}});
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(runProgram({"-s", "-w", "nolog"}), 0) << run;
    const SimulatorState& state = currentState();
    EXPECT_EQ(state.signals.records, nullptr) << run;
    EXPECT_EQ(state.signals.resultNames, nullptr) << run;
    EXPECT_EQ(state.block.parameters.allocated[0], 0) << run;
    EXPECT_EQ(state.block.x0Index, 0) << run;
    EXPECT_EQ(state.block.stringParameters, nullptr) << run;
  }
  testing::internal::GetCapturedStdout();
  fs::current_path(previous);
}

}  // namespace
