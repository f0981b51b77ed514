// The end of a run: the end report's statistics and event-rate warnings, the CPU-time
// line, the processor clock across a wrap, the final status files, and the closing
// routine's last steps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/command_line.h"
#include "shell/control_files.h"
#include "shell/run_end.h"
#include "common/simulator_state.h"
#include "common/state_record.h"
#include "shell/status_files.h"
#include "support/test_fixtures.h"

namespace {

// Runs in a fresh directory (the status files are written into the working
// directory) with every message captured.
class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.path());
    resetSimulatorState();
    captureMessages();
  }
  void TearDown() override {
    currentState().host.messageCallback = nullptr;
    fs::current_path(previous_);
  }
  TemporaryDirectory dir_;
  fs::path previous_;
};

struct WarningCase {
  int steps, stateEvents, timeEvents, inputEvents, fixedStep;
  const char* warning;  // null: none
};

TEST_F(RunEnd, EventRateWarnings) {
  const char* state = "  WARNING: You have many state events. It might be due to chattering.\n";
  const char* time = "  WARNING: You have many time events. This is probably due to fast sampling.\n";
  const char* input =
      "  WARNING: You have many input events. This is probably due to fast sampling of input.\n"
      "  If you have smooth input please contact Pembrix.\n";
  const WarningCase cases[] = {
      {15, 10, 0, 0, 0, nullptr},    // too few steps to judge
      {100, 11, 0, 0, 0, state},
      {100, 10, 10, 0, 0, time},     // 10 state events is not more than 0.1 x 100
      {100, 0, 10, 0, 1, nullptr},   // fixed-step methods get no time-event warning
      {100, 0, 9, 10, 0, input},
      {100, 11, 50, 50, 1, state},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.steps * 1000 + c.stateEvents);
    resetSimulatorState();
    captureMessages();
    IntegrationState& in = currentState().integration;
    in.intData.steps = c.steps;
    in.stats.stateEvents = c.stateEvents;
    in.stats.timeEvents = c.timeEvents;
    in.stats.inputEvents = c.inputEvents;
    in.properties.fixedStep = c.fixedStep;
    int status = 2;
    integrationReport(&status);
    EXPECT_EQ(in.runStatus, 2);
    EXPECT_EQ(in.stats.steps, c.steps);
    const bool warned = capturedMessages().find("WARNING") != std::string::npos;
    EXPECT_EQ(warned, c.warning != nullptr) << capturedMessages();
    if (c.warning) {
      EXPECT_NE(capturedMessages().find(c.warning), std::string::npos) << capturedMessages();
      if (c.warning != input) {
        EXPECT_NE(capturedMessages().find("  Enable logging of event in Simulation/Setup/Debug/Events "
                                "during simulation\n"),
                  std::string::npos);
      }
    }
  }
  // The probe gives the prompt's hint and leaves the run status alone.
  resetSimulatorState();
  captureMessages();
  currentState().integration.stats.steps = 100;
  currentState().integration.stats.stateEvents = 20;
  currentState().clock.time = 1.25;
  int probe = 3;
  integrationReport(&probe);
  EXPECT_EQ(currentState().integration.runStatus, 0);
  EXPECT_EQ(capturedMessages().rfind("Integration status probed at T = 1.25\n", 0), 0u) << capturedMessages();
  EXPECT_NE(capturedMessages().find("  Enable logging of events by pressing ctrl-c twice and then: log "
                          "event true\ncontinue\n"),
            std::string::npos);
}

TEST_F(RunEnd, EndReportLines) {
  SimulatorState& s = currentState();
  IntegrationState& in = s.integration;
  std::snprintf(in.methodName, sizeof in.methodName, "RKFIX4  ");
  std::snprintf(in.methodDescription, sizeof in.methodDescription, "fixed step   ");
  std::snprintf(in.nodeName, sizeof in.nodeName, "++++    ");
  s.experiment.startTime = 0.5;
  int start = 0;
  integrationReport(&start);
  EXPECT_EQ(capturedMessages(),
            "\nIntegration started at T = 0.5 using integration method RKFIX4\n(fixed step)\n");
  EXPECT_EQ(s.resultFile.started, 1);

  capturedMessages().clear();
  in.nx = 2;
  in.nz = 0;
  in.gridIndex = 10;
  in.stats.outputPoints = 11;
  in.stats.fEvaluations = 40;
  in.stats.span = 1.0;
  in.stats.smallestStep = 1.0;   // never fell below its start value: printed as 0
  in.stats.largestStep = 0.1;
  in.stats.highestOrder = 4;
  in.intData.steps = 10;
  s.clock.time = 1.5;
  int done = 1;
  integrationReport(&done);
  EXPECT_EQ(in.runStatus, 1);
  const std::string expected =
      "Integration terminated successfully at T = 1.5\n"
      "   Number of result points       : 11\n"
      "   Number of GRID   points       : 11\n"
      "   Number of (successful) steps  : 10\n"
      "   Number of F-evaluations       : 40\n"
      "   Number of Jacobian-evaluations: 0\n"
      "   Number of (model) time events : 0\n"
      "   Number of (U) time events     : 0\n"
      "   Number of state    events     : 0\n"
      "   Number of step     events     : 0\n"
      "   Minimum integration stepsize  : 0\n"
      "   Maximum integration stepsize  : 0.1\n"
      "   Maximum integration order     : 4\n";
  // Between the first line and the counters: the CPU-time lines without a node.
  EXPECT_EQ(capturedMessages().rfind("Integration terminated successfully at T = 1.5\n"
                           "   CPU-time for integration      : ",
                           0),
            0u)
      << capturedMessages();
  EXPECT_EQ(capturedMessages().find(" on node "), std::string::npos);
  EXPECT_NE(capturedMessages().find(" seconds\n   CPU-time for one GRID interval: "), std::string::npos);
  const std::size_t counters = capturedMessages().find("   Number of result points");
  ASSERT_NE(counters, std::string::npos);
  EXPECT_EQ(capturedMessages().substr(counters), expected.substr(expected.find("   Number of result")));

  capturedMessages().clear();
  std::snprintf(in.nodeName, sizeof in.nodeName, "host7   ");
  in.gridIndex = 0;
  int failed = 2;
  integrationReport(&failed);
  EXPECT_EQ(capturedMessages().rfind("Integration terminated before reaching \"StopTime\" at T = 1.5\n", 0),
            0u);
  EXPECT_NE(capturedMessages().find(" seconds on node host7\n"), std::string::npos) << capturedMessages();
  EXPECT_EQ(capturedMessages().find("GRID interval"), std::string::npos);
}

TEST_F(RunEnd, ClockKeepsGrowingAcrossAWrap) {
  const double before = cpuClockTicksAt(4294967000.0);
  const double after = cpuClockTicksAt(100.0);
  EXPECT_EQ(after - before, 396.0);
  EXPECT_EQ(cpuClockTicksAt(-1.0), 0.0);       // no clock: 0, nothing else changes
  EXPECT_EQ(cpuClockTicksAt(200.0), after + 100.0);
  const double a = cpuClockTicks();
  const double b = cpuClockTicks();
  EXPECT_GE(b, a);
  EXPECT_EQ(elapsedSeconds(0), 0.0);
  EXPECT_GE(elapsedSeconds(1), 0.0);
}

// The CPU-time lines count the process's processor time: a wait adds next to nothing,
// work adds it. The bounds are far from what a loaded machine can reach: sleeping
// 300 ms costs microseconds of CPU, and the busy loop ends only once the clock moved.
// The clock counts every thread of the process, and a library's threads that spin while
// they wait for work (a threaded BLAS's) would count during the sleep: the clock is read
// in a child of the test, which has only the thread that forked it, and sends its two
// intervals back.
TEST_F(RunEnd, ClockCountsProcessorTimeNotWaiting) {
  int readings[2];
  ASSERT_EQ(pipe(readings), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    double intervals[2];
    const double before = cpuClockTicks();
    timespec pause{0, 300000000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    intervals[0] = cpuClockTicks() - before;
    volatile double sink = 0.0;
    const double start = cpuClockTicks();
    while (cpuClockTicks() - start < 20.0) sink = sink + 1.0;
    intervals[1] = cpuClockTicks() - start;
    const bool sent = write(readings[1], intervals, sizeof intervals) == sizeof intervals;
    _exit(sent ? 0 : 1);
  }
  close(readings[1]);
  double intervals[2] = {-1.0, -1.0};
  const ssize_t got = read(readings[0], intervals, sizeof intervals);
  close(readings[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof intervals));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const double slept = intervals[0];
  EXPECT_GE(slept, 0.0);
  EXPECT_LT(slept, 100.0) << "a 300 ms sleep counted as " << slept << " ms of processor time";
  EXPECT_GE(intervals[1], 20.0);
}

TEST_F(RunEnd, FinalStatusFiles) {
  int success = 1;
  writeFinalStatusFiles(&success);
  EXPECT_EQ(readFile("success"), "Finished\n\n");
  EXPECT_EQ(readFile("status"), "Finished\n\n");
  EXPECT_FALSE(fs::exists("failure"));
  for (int status : {0, 2, 4}) {
    writeFinalStatusFiles(&status);
    EXPECT_EQ(readFile("failure"), "Failed\n\n");
    EXPECT_EQ(readFile("status"), "Failed\n\n");
    EXPECT_FALSE(fs::exists("success"));  // the earlier run's verdict is gone
  }
  writeFinalStatusFiles(&success);
  EXPECT_TRUE(fs::exists("success"));
  EXPECT_FALSE(fs::exists("failure"));
}

// A status file on a full disk is reported on standard error, not left empty in silence.
TEST_F(RunEnd, StatusFileWriteFailureIsReported) {
  // A device under a status file's name is not written, and that is said.
  fs::create_symlink("/dev/full", "status");
  int success = 1;
  testing::internal::CaptureStderr();
  writeFinalStatusFiles(&success);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "Error: status file \"status\" is no regular file: not written\n");
  EXPECT_EQ(readFile("success"), "Finished\n\n");

  // A write that fails is reported: in a child whose file-size limit stands in for a
  // full disk, its standard error a pipe (no file to grow).
  fs::remove("status");
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit small{};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4;
    signal(SIGXFSZ, SIG_IGN);
    if (dup2(errors[1], 2) < 0 || setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(1);
    writeFinalStatusFiles(&success);
    _exit(0);
  }
  close(errors[1]);
  printed.clear();
  char buffer[512];
  for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<size_t>(n));
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string tooLarge = std::string(std::strerror(EFBIG)) + "\n";
  EXPECT_EQ(printed, "Error: status file \"success\" could not be written: " + tooLarge +
                         "Error: status file \"status\" could not be written: " + tooLarge);
}

// No status write goes through a link or into a file the run reads: a symbolic link
// (also a dangling one), a second name of a file, or a name the command line reads is
// refused, the progress line in silence and the final verdict with a message; the
// file behind it keeps its bytes and no file appears at a link's target. An earlier
// verdict that is a dangling link goes (the link's name only); one that leads to a file
// holding no status text is left, and said.
TEST_F(RunEnd, StatusFilesAreNeverWrittenThroughALink) {
  writeFile("trin.txt", "input\n");
  const std::string linked = "Error: status file \"%s\" is a link to another file: not written\n";
  auto message = [](const std::string& format, const char* name) {
    char text[200];
    snprintf(text, sizeof text, format.c_str(), name);
    return std::string(text);
  };
  auto other = [](const std::string& earlier, const std::string& verdict) {
    return "Error: status file \"" + earlier + "\" holds no status text: not removed; it " +
           "contradicts this run's \"" + verdict + "\"\n";
  };
  struct Case {
    const char* kind;
    int (*make)(const char* name);
    bool left;   // the earlier verdict leads to the input file, which holds no status text
  };
  const Case cases[] = {
      {"symbolic link", [](const char* name) { return symlink("trin.txt", name); }, true},
      {"dangling link", [](const char* name) { return symlink("absent.txt", name); }, false},
      {"second name", [](const char* name) { return link("trin.txt", name); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (const char* name : {"status", "success", "failure"}) ASSERT_EQ(c.make(name), 0);
    EXPECT_EQ(writeLineToFile("status", "Simulating: Time= 1         \n"), 0);
    int success = 1;
    testing::internal::CaptureStderr();
    writeFinalStatusFiles(&success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              (c.left ? other("failure", "success") : "") + message(linked, "success") +
                  message(linked, "status"));
    EXPECT_EQ(fs::exists(fs::symlink_status("failure")), c.left);
    if (!c.left) {
      int failed = 0;
      testing::internal::CaptureStderr();
      writeFinalStatusFiles(&failed);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), message(linked, "status"));
      EXPECT_FALSE(fs::exists(fs::symlink_status("success")));
      EXPECT_EQ(readFile("failure"), "Failed\n\n");
    }
    EXPECT_EQ(readFile("trin.txt"), "input\n");
    EXPECT_FALSE(fs::exists("absent.txt"));
    for (const char* name : {"status", "success", "failure"}) fs::remove(name);
  }

  // Names the run reads: "status" as the input file, "success" as the defaults file.
  const std::string read = "Error: status file \"%s\" is a file the run reads: not written\n";
  writeFile("status", "input\n");
  writeFile("success", "defaults\n");
  const char* words[] = {"tarvrun", "-d", "success", "-s", "status"};
  CommandLine line{};
  parseCommandLine(5, const_cast<char**>(words), &line);
  guardStatusNames(line);
  EXPECT_EQ(writeLineToFile("status", "Simulating: Time= 1         \n"), 0);
  int failed = 0;
  testing::internal::CaptureStderr();
  writeFinalStatusFiles(&failed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message(read, "status"));
  EXPECT_EQ(readFile("status"), "input\n");
  EXPECT_EQ(readFile("success"), "defaults\n");
  EXPECT_EQ(readFile("failure"), "Failed\n\n");
  // A run that reads none of them does not write them either: they hold no status text.
  // The earlier "failure" it removes.
  const char* plain[] = {"tarvrun", "-s"};
  parseCommandLine(2, const_cast<char**>(plain), &line);
  guardStatusNames(line);
  int success = 1;
  testing::internal::CaptureStderr();
  writeFinalStatusFiles(&success);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: status file \"success\" holds no status text: not written\n"
            "Error: status file \"status\" holds no status text: not written\n");
  EXPECT_EQ(readFile("status"), "input\n");
  EXPECT_EQ(readFile("success"), "defaults\n");
  EXPECT_FALSE(fs::exists("failure"));
  // Once they hold a status text again, it writes them.
  writeFile("status", "Failed\n\n");
  writeFile("success", "");
  writeFinalStatusFiles(&success);
  EXPECT_EQ(readFile("status"), "Finished\n\n");
  EXPECT_EQ(readFile("success"), "Finished\n\n");
}

TEST_F(RunEnd, ClosingRoutineWritesStatusAndRunsTheCommand) {
  // A linearisation that succeeded: no final state, the model reset, then the last steps.
  currentState().integration.runStatus = 1;
  SimulatorSettings settings;
  endOfRun(1, settings, 3, 1, "echo done > command-ran");
  EXPECT_EQ(readFile("success"), "Finished\n\n");
  EXPECT_EQ(readFile("command-ran"), "done\n");
}

}  // namespace
