// A simulator program running in the background in a test's directory: its console in
// run.out and run.err, its standard input a pipe the test writes (or the test's own),
// its $TMPDIR the directory's own (runEnvironment), and a bounded wait for its end. A
// program still running when the object goes is killed and reaped.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/test_fixtures.h"

struct RunningProgram {
  using Clock = std::chrono::steady_clock;

  pid_t pid = -1;
  int status = 0;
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
  // Waits until the result rows stream (the result file has grown past its header).
  bool waitForRows(const TemporaryDirectory& dir) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && !endsWithin(std::chrono::milliseconds(0))) {
      std::error_code missing;
      const auto size = std::filesystem::file_size(dir.path() / "trres.mat", missing);
      if (!missing && size > 4000) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // True once the program handles SIGTERM (its handler is installed): a signal sent from
  // then on is the program's to answer.
  bool handlesTermination() const {
    const auto until = Clock::now() + std::chrono::seconds(30);
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    do {
      const std::string text = readFile(status);
      const size_t at = text.find("SigCgt:");
      if (at != std::string::npos &&
          (std::stoull(text.substr(at + 7), nullptr, 16) & (1ULL << (SIGTERM - 1))) != 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
    return false;
  }
  // True when the program ended within the time (its status is then kept).
  bool endsWithin(Clock::duration time) {
    const auto until = Clock::now() + time;
    do {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        ended = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (Clock::now() < until);
    return false;
  }
  int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }
};
