// The one record of run-time state of a simulation, one slice per concern.
// Every slice is plain data: a reset value-initialises the whole record and then
// sets the few non-zero defaults (resetSimulatorState).
//
// The one exception to the rule that common/ includes nothing above it: each slice's
// struct lives in its owner's header (datafiles, integration, kernels, runtime, shell),
// and those slice headers include only standard headers and leaf headers, so that this
// record pulls in no code of the layers above (scripts/check-layers.sh checks both).
#pragma once

#include "datafiles/result_file_state.h"
#include "datafiles/simulator_settings.h"
#include "integration/integration_state.h"
#include "integration/kernels/kernel_state.h"
#include "runtime/delay_state.h"
#include "shell/block_state.h"
#include "common/dirac_impulse_state.h"
#include "shell/experiment_state.h"
#include "common/message_head.h"
#include "shell/supervision_state.h"
#include "solvers/optimiser_state.h"
#include "common/work_storage.h"

struct SimulatorState {
  MessageHead messages;                 // 1: streams, log-file name, program name, prefix flag
  DelayState delays;                    // 2, 3: delay records and counters
  ExperimentSettings experiment;        // 4: experiment and method settings
  VectorPositions vectorPositions;      // 5: start-value, start-derivative and x-scale vectors
  OutputFlags output;                   // 6: output flags
  TimeAndClock clock;                   // 7: current time, processor time
  IntegrationState integration;         // 8-12, 28: dimensions, result row, statistics, driver
  BlockState block;                     // 13-15, 27, 31: parameters, block settings, definitions
  KernelState kernels;                  // 16, 30: saved variables of the integration kernels
  int errorStatus;                      // 17: stored error status of the integration callbacks
  int lastOptimiserErrorCode;           // 18: code of the last "RPERRT" line
  OptimiserState optimiser;             //     saved variables of the min-max optimiser
  WorkStorageSlice workStorage;         // 19: typed work storage slots
  SignalTableSlice signals;             // 20: signal table, initial-variable arrays, file names
  SimulatorSettings instanceSettings;   // 21: settings copy kept by an instance
  int promptFlag;                       // 22: command prompt active
  ResultFileState resultFile;           // 23: result trajectory being written
  int* errorNormCounts;                 // 24: error-norm statistics
  int errorNormCountLength;
  InputSignalState inputSignals;        // 25: first-call flag and input-signal trajectory
  SupervisionState supervision;         // 26: multi-simulation, control-file flags
  HostLink host;                        // 32: message callback, host record copy
  InstanceHooks instanceHooks;          // 33: read and write hooks of an instance
  DiracImpulseState impulses;           // 34: Dirac impulses of the model
  char** libraryNames;                  // 35: the model's library list (null-terminated)
  void** libraryHandles;                //     one handle per name, allocated on first use
};

// The static instance, and the instance in use (null: the default instance serves).
extern SimulatorState DefaultSimulatorState;
extern SimulatorState* CurrentSimulatorState;

// The instance every routine works on.
inline SimulatorState& currentState() {
  return CurrentSimulatorState ? *CurrentSimulatorState : DefaultSimulatorState;
}
