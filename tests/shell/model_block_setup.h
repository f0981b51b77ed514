// Sets the linked test model up through the block set-up, as a run does before it
// evaluates the model, and releases what that set-up allocated.
#pragma once

#include "integration/error_norm_statistics.h"
#include "model/interface/model_statics.h"
#include "model/model_interface.h"
#include "shell/block_setup.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/state_record.h"

// Resets the state record and the model statics, installs the message
// callback (null: the console), then runs the block set-up of block 1. Returns the
// set-up's status (0 on success).
inline int setUpModelBlock(MessageCallback messages = nullptr) {
  resetSimulatorState();
  currentState().host.messageCallback = messages;
  resetModelStatics();
  int block = 1, mode = -1, INFO[3] = {}, DIM[20] = {}, x0 = 0, xd0 = 0, xs = 0;
  int blockInts[6] = {}, gxd = 0, kxd = 0, status = -1;
  double t0 = 0, blockDoubles[8] = {};
  TRUSE(&block, &mode, INFO, DIM, &t0, &x0, &xd0, &xs, blockDoubles, blockInts, &gxd, &kxd,
        &status);
  return status;
}

// Frees what a run's own release leaves to the caller (the initial-value entries), then
// releases the block as a run does: definitions, signal table, storage, start vectors.
inline void releaseTestModelBlock() {
  freeInitialVariables();
  releaseModelBlock();
}
