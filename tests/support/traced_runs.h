// Tests that run a program under strace, which answers chosen system calls with an error
// as a failing device or a network mount would. Skipped where strace is missing or may
// not trace (a container without ptrace).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/test_fixtures.h"

class TracedRuns : public WorkDirectory {
 protected:
  void SetUp() override {
    const ProgramResult probe = run("command -v strace >/dev/null && strace -o probe.log true");
    if (probe.exitCode != 0) GTEST_SKIP() << "strace is missing or may not trace: " << probe.out;
    fs::remove(file("probe.log"));
  }
  // The command line that runs program (a program of the build) with args under strace
  // with its options (what it traces and injects), the trace in "trace.log". A sanitized
  // build's leak check cannot run under a tracer (it ends the program with an error of
  // its own): it is off for the traced program.
  static std::string traced(const std::string& options, const std::string& program,
                            const std::string& args) {
    return "strace -o trace.log -f -E ASAN_OPTIONS=detect_leaks=0 " + options + " " +
           programPath(program) + " " + args;
  }
};

// A SIGSTOP that strace injects at a call shows in its trace as "TID --- SIGSTOP {...} ---"
// when the thread that made the call receives it, and then as "TID --- stopped by SIGSTOP
// ---" once for every thread of the process, those a library started too. The thread of
// the n-th injection (from 1) once that thread has stopped, read from the trace's text; -1
// before then. A SIGCONT to it continues the whole process.
inline pid_t injectedStop(const std::string& trace, int n) {
  std::istringstream lines(trace);
  int injections = 0;
  long injected = -1;
  for (std::string line; std::getline(lines, line);) {
    const long thread = std::atol(line.c_str());
    if (line.find("--- SIGSTOP {") != std::string::npos) {
      if (++injections == n) injected = thread;
    } else if (injected > 0 && thread == injected &&
               line.find("--- stopped by SIGSTOP ---") != std::string::npos) {
      return static_cast<pid_t>(injected);
    }
  }
  return -1;
}

// The same for a shell script, for the first injection: the command, followed by the
// trace file's path, prints the thread once it has stopped and nothing before then.
inline const std::string injectedStopCommand =
    "awk '/--- SIGSTOP \\{/ && !t { t = $1 } t && $1 == t && /--- stopped by SIGSTOP ---/ "
    "{ print t; exit }'";
