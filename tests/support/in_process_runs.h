// The program run inside the test's own process (simulatorRun), so that a test can change
// the program's global switches between runs and compare what the runs write.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/simulator_main.h"
#include "support/test_fixtures.h"

// One run of the program named program with the words of its command line after the name;
// returns the exit code.
inline int runInProcess(const std::string& program, std::vector<std::string> words) {
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return simulatorRun(static_cast<int>(words.size()), argv.data());
}

// A fresh working directory, current while the object lives, for in-process runs of the
// built-in water heater: the shipped draw profile copied in and the input file "trin.txt"
// written by -i. The program's output is captured from the start to the end of its life.
class InProcessWaterHeater {
 public:
  InProcessWaterHeater() : previous_(fs::current_path()) {
    fs::current_path(dir_.path());
    fs::copy_file(std::string(TARVRUN_SOURCE_DIR) + "/model/data/StorageTankDrawProfile.txt",
                  "StorageTankDrawProfile.txt");
    testing::internal::CaptureStdout();
    EXPECT_EQ(runInProcess("tarvrun", {"-i"}), 0);
  }
  ~InProcessWaterHeater() {
    if (!captured_) testing::internal::GetCapturedStdout();
    fs::current_path(previous_);
  }
  InProcessWaterHeater(const InProcessWaterHeater&) = delete;
  InProcessWaterHeater& operator=(const InProcessWaterHeater&) = delete;

  // A simulation with -s and no log file; returns the exit code.
  int simulate() { return runInProcess("tarvrun", {"-s", "-w", "nolog"}); }
  // The output of every run so far; ends the capture.
  std::string output() {
    captured_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  TemporaryDirectory dir_;
  fs::path previous_;
  bool captured_ = false;
};
