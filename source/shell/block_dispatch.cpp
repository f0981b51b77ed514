// The block dispatchers: check the block number, gather the model's storage from the
// work-storage slots and hand the request to the block-1 adapter.
#include "shell/block_dispatch.h"

#include "model/model_interface.h"
#include "shell/block_adapter.h"
#include "common/error_texts.h"
#include "shell/parameter_definitions.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace {

// Words of the integer block area: BlockLayout (4), then ModelControl (11).
constexpr int blockLayoutWords = 4;
constexpr int blockAreaWords = 15;
// The one block of this program.
constexpr int blockCount = 1;

// Stand-ins for a model that declared no work area or block area: DUSER and
// ModelControl must exist for every evaluation.
double fallbackDuser[4];
// Static storage starts as zeros, so a model resolved to this area begins with nx = ny = nw = nz =
// 0, which means empty views and an early return in blockStoreAccepted.
int fallbackBlockArea[blockAreaWords];

// Sets the status to 0; for a block number other than 1 reports code 1010 and sets
// status 999.
bool acceptBlock(const int* block, int* status) {
  *status = 0;
  if (block != nullptr && *block == 1) return true;
  const int code = 1010;
  const int level = 1;
  // A null block pointer is refused like a wrong number and reported as block 0.
  const int ints[2] = {block != nullptr ? *block : 0, blockCount};
  reportBlockError(&code, "", &level, ints, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, 0);
  *status = blockStatusBadBlock;
  return false;
}

}  // namespace

// Builds the storage in a local copy, then records in r every slot and index it came from.
// stillResolved compares these keys at each dispatcher call, so a new input used here also needs a
// key there, or a stale pointer would be reused.
void resolveModelStorage(ResolvedModelStorage& r, SimulatorState& state) {
  const WorkStorageSlice& slots = state.workStorage;
  const BlockState& block = state.block;
  const ParameterDefinitionState& parameters = block.parameters;
  ModelStorage s{};
  s.DP = parameterValues();
  s.IP = parameters.allocated[1] ? workInts(storageInt2, parameters.ipIndex) : nullptr;
  s.LP = parameters.allocated[2] ? workInts(storageInt4, parameters.lpIndex) : nullptr;
  s.work = block.dim9 > 0 && slots.duser != 0 ? workDoubles(slots.duser) : nullptr;
  // modelControl points behind the layout words; going back over them reaches the start of the
  // area, where the sizes are read.
  s.blockArea = block.modelControl != nullptr ? block.modelControl - blockLayoutWords
                                              : fallbackBlockArea;
  s.strings = block.stringParameters;
  // The sizes are copied, not referenced, so that stillResolved can notice when the model's layout
  // words change later and the views have to be cut anew.
  s.nx = s.blockArea[0];
  s.ny = s.blockArea[1];
  s.nw = s.blockArea[2];
  s.nz = s.blockArea[3];
  s.control = s.blockArea + blockLayoutWords;
  // The views lie back to back in the work area. With nx = 2, ny = 3 and nw = 4, F starts at 0, Y
  // at 2, W at 5 and Z at 9. Without a work area all four stay null from the initialisation of s.
  if (s.work != nullptr) {
    s.F = s.work;
    s.Y = s.F + s.nx;
    s.W = s.Y + s.ny;
    s.Z = s.W + s.nw;
  }
  // DUSER comes from its own pointer in the block state and is not derived from the end of Z.
  s.DUSER = block.duser != nullptr ? block.duser : fallbackDuser;
  r.storage = s;
  r.modelControl = block.modelControl;
  r.duser = block.duser;
  r.strings = block.stringParameters;
  r.duserSlot = slots.duser;
  r.dim9 = block.dim9;
  r.parameterIndex[0] = parameters.dpIndex;
  r.parameterIndex[1] = parameters.ipIndex;
  r.parameterIndex[2] = parameters.lpIndex;
  for (int k = 0; k < 3; ++k) r.parameterAllocated[k] = parameters.allocated[k];
  r.resolved = 1;
}

// Checks the block first, so a refused call neither resolves storage nor reaches the adapter. The
// other dispatchers with a block number keep the same order. The unnamed argument is ignored.
void blockStart(int* block, double* time, double* X, double* XD, double* U, double* timeEvent,
                int* crossingDirections, void*, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterStart(s, time, X, XD, U, timeEvent, crossingDirections, status);
}

// Takes no block number and reports no status; ny and nw are the caller's lengths of Y and W,
// passed on next to the sizes held in the model storage.
void blockPresetValues(const double* Y, int ny, const double* W, int nw) {
  adapterPresetValues(currentModelStorage(), Y, ny, W, nw);
}

void blockForgetRun() { adapterForgetRun(currentModelStorage()); }

// CallStatus goes through unchanged, since the adapter uses it to decide whether the model has to
// be called at all. The storage is a reference, so changes the adapter makes to it stay in the
// block state.
void blockDerivatives(int* block, int* CallStatus, double* time, double* X, double* XD,
                      double* U, double* F, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterDerivatives(s, CallStatus, time, X, XD, U, F, status);
}

void blockOutputs(int* block, int* CallStatus, double* time, double* X, double* XD, double* U,
                  double* Y, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterOutputs(s, CallStatus, time, X, XD, U, Y, status);
}

void blockCrossings(int* block, int* CallStatus, double* time, double* X, double* XD,
                    double* U, double* Z, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterCrossings(s, CallStatus, time, X, XD, U, Z, status);
}

void blockAllVariables(int* block, int* CallStatus, double* time, double* X, double* XD,
                       double* U, double* W, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterAllVariables(s, CallStatus, time, X, XD, U, W, status);
}

// The unnamed pointers only fill places in the argument list and may be null; of the event
// results, just timeEvent is handed on.
void blockEvent(int* block, int* CallStatus, void*, double* time, double* X, double* XD,
                double* U, void*, void*, double* timeEvent, void*, void*, void*, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterEvent(s, CallStatus, time, X, XD, U, timeEvent, status);
}

void blockTerminal(int* block, int* terminalFlag, double* time, double* X, double* XD,
                   double* U, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterTerminal(s, terminalFlag, time, X, XD, U, status);
}

void blockJacobian(int* block, int*, double* time, double* X, double* XD, double* U, void*,
                   int* columnData, int* columnCount, int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterJacobian(s, time, X, XD, U, columnData, columnCount, status);
}

void blockJacobianDae(int* block, int*, double* time, double* X, double* XD, double* U, void*,
                      int* columnData1, int* columnData2, int* columnData3, int* columnCount,
                      int* status) {
  if (!acceptBlock(block, status)) return;
  ModelStorage& s = currentModelStorage();
  adapterJacobianDae(s, time, X, XD, U, columnData1, columnData2, columnData3, columnCount,
                     status);
}

// Resets the adapter without resolving the storage, so this call does not depend on the
// work-storage slots still being filled.
void blockTerminate(int* block, void*, int* status) {
  if (!acceptBlock(block, status)) return;
  adapterReset();
}

// The block check is the useful part: a wrong number still gives status 999, while block 1 gives
// status 0.
void blockNoop(int* block, void*, void*, void*, void*, void*, void*, void*, int* status) {
  if (!acceptBlock(block, status)) return;
  adapterNoop();
}

void blockStepAccepted(int* info) {
  ModelStorage& s = currentModelStorage();
  adapterStepAccepted(s, info);
}

void blockStoreAccepted(double* time, double* X, double* XD, double* U, void*) {
  ModelStorage& s = currentModelStorage();
  // Without continuous states there is nothing to store, and the accepted-step word is left alone
  // too.
  if (s.nx == 0) return;
  // Set before the adapter runs, so the word already holds 1 during that call.
  s.control[controlAcceptedStep] = 1;
  adapterStoreAccepted(s, time, X, XD, U);
}
