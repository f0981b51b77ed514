// The input signals in their least form: reading the input-signal file is not built
// yet, so no trajectory is ever loaded; the inputs are zero throughout the run (the
// loader says so when asked to print) and have no discontinuities.
#include "datafiles/input_signals.h"

#include "common/messages.h"
#include "common/simulator_state.h"

int loadInputSignals(const char* path, void*, double*, int*, int* status, int printFlag,
                     int* indexFlag) {
  if (indexFlag) *indexFlag = 0;
  if (status) *status = -1;
  if (printFlag)
    printMessageFormat(messageWarning,
                       "The model input signals are assumed to be zero during simulation,\n"
                       "since reading input signals (file \"%.400s\") is not available in this "
                       "program.\n",
                       path && path[0] ? path : "tru.txt");
  return 0;
}

// No trajectory: no discontinuity is pending.
int nextInputDiscontinuity(void*, double*, int*) { return 0; }
int advanceInputDiscontinuity() { return 0; }

// No trajectory: every input is zero.
int evaluateInputSignals(void*, double*, double* u) {
  int nu = currentState().integration.nu;
  for (int k = 0; k < nu && u; ++k) u[k] = 0.0;
  return 0;
}

// Nothing is ever loaded, so there is nothing to free.
void freeInputSignalTrajectory() { currentState().inputSignals.trajectory = nullptr; }
