// What the files of the instance interface share: making an instance current for one
// call, the refresh of its settings copy and the start of its run.
#pragma once

#include "common/messages.h"
#include "common/simulator_state.h"

// Makes an instance the current one until the end of the scope, then restores the one
// before (null at the host's level, so that the pointer is clear between calls).
struct InstanceScope {
  SimulatorState* previous;
  explicit InstanceScope(SimulatorState* instance) : previous(CurrentSimulatorState) {
    CurrentSimulatorState = instance;
  }
  ~InstanceScope() { CurrentSimulatorState = previous; }
  InstanceScope(const InstanceScope&) = delete;
  InstanceScope& operator=(const InstanceScope&) = delete;
};

// Runs body(instance) with the instance current. A host written in C cannot take an
// exception: one that escapes the run time is reported and answers `failed`, as does a
// null instance.
template <class Result, class Body>
Result inInstance(SimulatorState* instance, Result failed, Body body) {
  if (instance == nullptr) return failed;
  InstanceScope scope(instance);
  try {
    return body(*instance);
  } catch (...) {
    printMessage(messageError, "Unexpected failure inside the simulator.\n");
    return failed;
  }
}

// Refreshes the instance's settings copy from the state (settingsFromState) without
// pulling anything from under the state: the time grid and the string-parameter texts
// that the state borrows from the copy are kept, and the x-scale vector is set back to
// the state nominals. keepBlocks keeps the experiment, method and output blocks of the
// copy (what the host set) instead of taking the state's.
void refreshSettingsCopy(SimulatorState& s, bool keepBlocks);

// The x-scale vector of the states in the double work storage, or null.
double* instanceStateScale(SimulatorState& s);

// Starts the run of the current instance (see instanceStart). 1 started or active, 0 failed.
int startInstanceRun(SimulatorState& s);
