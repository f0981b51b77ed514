// Multi-simulation flag and the flags and counters of the control-file protocol.
#pragma once

struct SupervisionState {
  int multiSimulation;
  int stopRequested;
  int requestCount;
};
