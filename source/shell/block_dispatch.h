// Between the block dispatchers and the block-1 adapter: the model's storage as the
// dispatchers hand it over, and the adapters themselves.
#pragma once

#include "shell/block_state.h"
#include "common/simulator_state.h"

// Resolves the model's storage from the work-storage slots into r. A model without a
// work area or block area gets small process-wide stand-ins, so that DUSER and
// ModelControl always exist.
void resolveModelStorage(ResolvedModelStorage& r, SimulatorState& state);

// Whether the resolved storage still matches the slots, the parameter vectors and the
// model's BlockLayout it was resolved from.
inline bool stillResolved(const ResolvedModelStorage& r, const SimulatorState& state) {
  const BlockState& block = state.block;
  const ParameterDefinitionState& parameters = block.parameters;
  const ModelStorage& s = r.storage;
  return r.resolved != 0 && r.modelControl == block.modelControl && r.duser == block.duser &&
         r.strings == block.stringParameters && r.duserSlot == state.workStorage.duser &&
         r.dim9 == block.dim9 && r.parameterIndex[0] == parameters.dpIndex &&
         r.parameterIndex[1] == parameters.ipIndex && r.parameterIndex[2] == parameters.lpIndex &&
         r.parameterAllocated[0] == parameters.allocated[0] &&
         r.parameterAllocated[1] == parameters.allocated[1] &&
         r.parameterAllocated[2] == parameters.allocated[2] && s.blockArea[0] == s.nx &&
         s.blockArea[1] == s.ny && s.blockArea[2] == s.nw && s.blockArea[3] == s.nz;
}

// The storage of the model that is set up now (ModelStorage, block_state.h), resolved
// once and again whenever a slot changes.
inline ModelStorage& currentModelStorage() {
  SimulatorState& state = currentState();
  ResolvedModelStorage& r = state.block.resolvedStorage;
  if (!stillResolved(r, state)) resolveModelStorage(r, state);
  return r.storage;
}

// The adapters (block 1). Arguments as the dispatchers of the same name.
void adapterStart(ModelStorage& s, double* time, double* X, double* XD, double* U,
                  double* timeEvent, int* crossingDirections, int* status);
void adapterDerivatives(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                        double* U, double* F, int* status);
void adapterOutputs(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                    double* U, double* Y, int* status);
void adapterCrossings(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                      double* U, double* Z, int* status);
void adapterAllVariables(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                         double* U, double* W, int* status);
void adapterEvent(ModelStorage& s, int* CallStatus, double* time, double* X, double* XD,
                  double* U, double* timeEvent, int* status);
void adapterTerminal(ModelStorage& s, int* terminalFlag, double* time, double* X, double* XD,
                     double* U, int* status);
void adapterJacobian(ModelStorage& s, double* time, double* X, double* XD, double* U,
                     int* columnData, int* columnCount, int* status);
void adapterJacobianDae(ModelStorage& s, double* time, double* X, double* XD, double* U,
                        int* columnData1, int* columnData2, int* columnData3, int* columnCount,
                        int* status);
void adapterPresetValues(ModelStorage& s, const double* Y, int ny, const double* W, int nw);
void adapterForgetRun(ModelStorage& s);
void adapterReset();
void adapterNoop();
void adapterStepAccepted(ModelStorage& s, int* info);
void adapterStoreAccepted(ModelStorage& s, double* time, double* X, double* XD, double* U);

// The console-prompt poll made at every model call through the adapter.
void pollCommandPrompt();
