// The block-definition dispatcher: blockB with the model's storage from the work-storage
// slots of the block set-up.
#include "shell/block_define.h"

#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "common/error_texts.h"
#include "shell/parameter_definitions.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

// Answers one set-up request by collecting the model's parameter vectors, work area and block area
// from the current state and passing them to blockB. Storage that is not allocated yet goes in as
// null. A block number other than 1 ends the call before the state is touched, and otherwise the
// status is whatever blockB leaves there.
void blockDefine(int* blockNumber, int* iopt, int* INFO, int* SIG, int* DIM, double* time,
                 double* x0, double* xd0, int* status) {
  *status = 0;
  if (*blockNumber != 1) {
    const int code = 1010, level = 1, ints[2] = {*blockNumber, 1};
    reportBlockError(&code, "", &level, ints, nullptr, nullptr, "", nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
    *status = blockStatusBadBlock;
    return;
  }
  SimulatorState& state = currentState();
  // Step events are announced only when a host asks for step queries.
  if (*iopt == 2 && (state.host.hostRecord.stepQuery != 0 || StepQueryHook != nullptr))
    INFO[1] = 1;
  const ParameterDefinitionState& parameters = state.block.parameters;
  const WorkStorageSlice& slots = state.workStorage;
  double* DP = parameterValues();
  int* IP = parameters.allocated[1] ? workInts(storageInt2, parameters.ipIndex) : nullptr;
  int* LP = parameters.allocated[2] ? workInts(storageInt4, parameters.lpIndex) : nullptr;
  // Both conditions count: the model must have declared a work area and its slot must already be
  // assigned.
  double* work = state.block.dim9 > 0 && slots.duser != 0 ? workDoubles(slots.duser) : nullptr;
  // modelControl points just behind the four layout words, so stepping back 4 ints gives the start
  // of the block area.
  int* blockArea = state.block.modelControl ? state.block.modelControl - 4 : nullptr;
  blockB(iopt, INFO, SIG, DIM, time, x0, xd0, DP, IP, LP, work, blockArea,
         state.block.stringParameters, status);
}
