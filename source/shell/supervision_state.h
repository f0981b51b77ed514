// Multi-simulation flag, the flags and counters of the control-file protocol with a
// supervising program, and the lock on the working directory.
#pragma once

struct SupervisionState {
  int multiSimulation;          // 1 during a multi-simulation: no control file is used
  int requestPending;           // a request line set values or held a ";"
  unsigned lastRequestNumber;   // largest request number of a "set" request
  int stopRequested;            // what stopped the run (StopCause); kept for the whole run
  int statusCheckCalls;         // calls of the status check since its last clock reading
  int eventCheck;               // request-reading flag of the event adapter
  int directoryLocked;          // 1 while the run holds the lock on its working directory
  int directoryLockDescriptor;  // the descriptor of the locked directory (when locked)
};
