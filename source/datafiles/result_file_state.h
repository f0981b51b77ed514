// Result-file and input-signal state kept in the simulator state.
#pragma once

struct ResultFileState {
  int open;   // 1 while the result file is open
};

struct InputSignalState {
  int firstCall;          // 1 after a reset
  void* trajectory;       // the input-signal trajectory, or null
};
