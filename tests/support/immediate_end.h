// The immediate end on a second termination signal, in the child of a death test.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/interrupts.h"
#include "support/test_fixtures.h"

// Sends the console to "console.out", installs the handlers as program "tarvrun-x" and
// raises SIGTERM twice: the process ends at once (exit code 2). The alarm ends a child
// that would hang instead (waiting for a FIFO, say), at hangLimit.
[[noreturn]] inline void endAtOnceOnTwoTerminations() {
  alarm(static_cast<unsigned>(hangLimit.count()));
  if (!std::freopen("console.out", "w", stdout)) std::_Exit(127);
  installSignalHandlers("tarvrun-x");
  raise(SIGTERM);
  raise(SIGTERM);
  std::_Exit(0);
}
