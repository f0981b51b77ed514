#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "program_runner.h"
#include "shell/least_forms.h"
#include "shell/messages.h"
#include "shell/simulator_state.h"
#include "shell/state_record.h"

TEST(FatalSignal, TerminationEndsTheRunWithCode2AndFailedStatus) {
  ScratchDirectory dir;
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EXIT(
      {
        resetSimulatorState();
        openLogFile("/x/tarvrun", "trlog.txt");
        onFatalSignal(SIGTERM);
      },
      testing::ExitedWithCode(2), "");
  std::filesystem::current_path(previous);
  std::string log = dir.read("trlog.txt");
  EXPECT_NE(log.find("\n\ntarvrun terminated since signal 15 raised (= SIGTERM; kill "
                     "<process-ID>).\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(dir.read("status").rfind("Failed", 0), 0u);
  EXPECT_TRUE(dir.exists("failure"));
}
