// A simulator program running in the background in a test's directory: its console in
// run.out and run.err, its standard input a pipe the test writes (or the test's own),
// its $TMPDIR the directory's own (runEnvironment), and a bounded wait for its end (a
// test that waits for the end as such bounds it by hangLimit). A program still running
// when the object goes is killed and reaped.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_fixtures.h"

struct RunningProgram {
  using Clock = std::chrono::steady_clock;

  pid_t pid = -1;
  int status = 0;
  rusage usage{};   // what it used, once it ended
  bool ended = false;

  int input = -1;   // write end of the program's standard input (withInput), else -1

  // Starts build/bin/<name> with args in dir. withInput: the standard input is a pipe
  // that the test writes (else it is the test's).
  RunningProgram(const TemporaryDirectory& dir, bool withInput = false,
                 std::vector<std::string> args = {"-s"},
                 const std::string& name = "tarvrun-oscillator") {
    const std::string program = programPath(name);
    args.insert(args.begin(), program);
    std::vector<char*> argv = argvPointers(args);
    std::vector<std::string> variables = runEnvironment(dir.runsTemporaryDirectory());
    std::vector<char*> environment = argvPointers(variables);
    int ends[2] = {-1, -1};
    if (withInput && pipe(ends) != 0) return;
    pid = fork();
    if (pid == 0) {
      if (withInput && (dup2(ends[0], 0) < 0 || close(ends[0]) != 0 || close(ends[1]) != 0))
        _exit(127);
      if (chdir(dir.path().c_str()) != 0) _exit(127);
      if (!freopen("run.out", "w", stdout) || !freopen("run.err", "w", stderr)) _exit(127);
      execve(program.c_str(), argv.data(), environment.data());
      _exit(127);
    }
    if (withInput) {
      close(ends[0]);
      input = ends[1];
    }
  }
  ~RunningProgram() {
    closeInput();
    if (pid > 0 && !ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  void type(const std::string& text) const {
    ASSERT_EQ(write(input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeInput() {
    if (input >= 0) close(input);
    input = -1;
  }
  // Waits until the result rows stream (the result file has grown past its header); false
  // when the program ended first or hangs.
  bool waitForRows(const TemporaryDirectory& dir) {
    const auto until = Clock::now() + hangLimit;
    while (Clock::now() < until && !endsWithin(std::chrono::milliseconds(0))) {
      std::error_code missing;
      const auto size = std::filesystem::file_size(dir.path() / "trres.mat", missing);
      if (!missing && size > 4000) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // True once the program handles SIGTERM (its handler is installed): a signal sent from
  // then on is the program's to answer. False when it ended first (a zombie) or hangs.
  bool handlesTermination() const {
    const auto until = Clock::now() + hangLimit;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    do {
      const std::string text = readFile(status);
      const size_t at = text.find("SigCgt:");
      if (at != std::string::npos &&
          (std::stoull(text.substr(at + 7), nullptr, 16) & (1ULL << (SIGTERM - 1))) != 0)
        return true;
      if (text.find("\nState:\tZ") != std::string::npos) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
    return false;
  }
  // True when the program ended within the time (its status is then kept).
  bool endsWithin(Clock::duration time) {
    const auto until = Clock::now() + time;
    do {
      const pid_t done = wait4(pid, &status, WNOHANG, &usage);
      if (done == pid) {
        ended = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (Clock::now() < until);
    return false;
  }
  // The processor time (user and system) the program has used so far, all of it once it
  // ended. The program's own measure of how long it went on: on a loaded machine its wall
  // time is longer by the time the others had the processors.
  Clock::duration processorTime() const {
    using std::chrono::microseconds;
    using std::chrono::seconds;
    if (ended)
      return seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    // /proc/<pid>/stat: utime and stime (fields 14 and 15, clock ticks) after the state
    // (field 3), which follows the name in parentheses.
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string skipped;
    for (int field = 3; field <= 13; ++field) fields >> skipped;
    long long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(user + system) / sysconf(_SC_CLK_TCK)));
  }
  int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};
