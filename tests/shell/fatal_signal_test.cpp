#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "shell/interrupts.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

TEST(FatalSignal, TerminationEndsTheRunWithCode2AndFailedStatus) {
  TemporaryDirectory dir;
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
  // No integration was started: no end report.
  EXPECT_EQ(log.find("Integration terminated"), std::string::npos) << log;
  EXPECT_EQ(dir.read("status").rfind("Failed", 0), 0u);
  EXPECT_TRUE(dir.exists("failure"));
}

// SIGTERM while the integration runs: the end report as a failure, then the termination
// line, exit code 2, "Failed" in the status files, and a result file that stays on disk.
TEST(FatalSignal, TerminationDuringASimulationPrintsTheEndReportAsAFailure) {
  TemporaryDirectory dir;
  const std::string program = programPath("tarvrun-oscillator");
  ASSERT_EQ(runProgram(program, {"-i"}, dir).exitCode, 0);
  std::string input = dir.read("trin.txt");
  input = setInputValues(input, {{"StopTime", "100000"},
                                  {"nInterval", "10000000"},
                                  {"MaxFixedStep", "1e-3"},
                                  {"Algorithm", "14"}});   // RKFIX4
  dir.write("trin.txt", input);
  std::filesystem::remove(dir.file("success"));   // from the run that wrote the input file

  std::vector<std::string> variables = runEnvironment(dir.runsTemporaryDirectory());
  const std::vector<char*> environment = argvPointers(variables);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    FILE* out = freopen("run.out", "w", stdout);
    FILE* err = freopen("run.err", "w", stderr);
    if (!out || !err) _exit(127);
    execle(program.c_str(), program.c_str(), "-s", static_cast<char*>(nullptr),
           environment.data());
    _exit(127);
  }
  // The result file is complete on disk after every row: once it grows, the start of
  // the integration has been reported.
  const auto until = std::chrono::steady_clock::now() + hangLimit;
  auto resultSize = [&dir] {
    std::error_code missing;
    auto size = std::filesystem::file_size(dir.file("trres.mat"), missing);
    return missing ? 0 : size;
  };
  while (std::chrono::steady_clock::now() < until && resultSize() < 4000 &&
         waitpid(child, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(child, SIGTERM);
  int status = 0;
  pid_t done = 0;
  const auto stopBy = std::chrono::steady_clock::now() + hangLimit;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < stopBy)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the program did not end after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << dir.read("run.err");
  EXPECT_EQ(WEXITSTATUS(status), 2);

  const std::string log = dir.read("trlog.txt");
  const size_t started = log.find("\nIntegration started at T = 0 using integration method");
  const size_t report = log.find("Integration terminated before reaching \"StopTime\" at T = ");
  const size_t cpu = log.find("   CPU-time for integration      : ");
  const size_t ended = log.find(
      "\n\ntarvrun-oscillator terminated since signal 15 raised (= SIGTERM; kill "
      "<process-ID>).\n");
  ASSERT_NE(started, std::string::npos) << log;
  ASSERT_NE(report, std::string::npos) << log;
  ASSERT_NE(ended, std::string::npos) << log;
  EXPECT_LT(started, report);
  EXPECT_LT(report, cpu);
  EXPECT_LT(cpu, ended);
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_FALSE(dir.exists("success"));
  EXPECT_TRUE(dir.exists("trres.mat"));
}

// The immediate end on a second SIGTERM says, as the orderly end does, that the earlier
// run's "success" it cannot remove contradicts its "failure": the handler is called
// twice in a child that acts as the user nobody in a sticky world-writable directory
// where "success" is another user's (the directory refuses its removal).
TEST(FatalSignal, ImmediateEndSaysAnEarlierSuccessItCannotRemove) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TemporaryDirectory dir;
  dir.write("success", "Finished\n\n");
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  constexpr int cannotSwitch = 99;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (chdir(dir.path().c_str()) != 0 || setgroups(0, nullptr) != 0 ||
        setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)
      _exit(cannotSwitch);
    if (!freopen("/dev/null", "w", stdout) || !freopen("run.err", "w", stderr)) _exit(127);
    onTerminationSignal(SIGTERM);
    onTerminationSignal(SIGTERM);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == cannotSwitch) GTEST_SKIP() << "cannot act as the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(dir.read("run.err"), "Error: status file \"success\" from an earlier run cannot be "
                                 "removed (" + std::string(std::strerror(EPERM)) +
                                     "): it contradicts this run's \"failure\"\n");
  EXPECT_EQ(dir.read("success"), "Finished\n\n");
  EXPECT_EQ(dir.read("failure"), "Failed\n\n");
  EXPECT_EQ(dir.read("status"), "Failed\n\n");
}
