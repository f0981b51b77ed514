// Tests that run a program under strace, which answers chosen system calls with an error
// as a failing device or a network mount would. Skipped where strace is missing or may
// not trace (a container without ptrace).
#pragma once

#include <gtest/gtest.h>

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
