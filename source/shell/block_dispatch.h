// Between the block dispatchers and the block-1 adapter: the model's storage as the
// dispatchers hand it over, and the adapters themselves.
#pragma once

#include "shell/block_state.h"

// The storage of the model that is set up now (ModelStorage, block_state.h), resolved
// from the work-storage slots once and again whenever a slot changes. A model without a
// work area or block area gets small process-wide stand-ins, so that DUSER and
// ModelControl always exist.
ModelStorage& currentModelStorage();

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
void adapterReset();
void adapterNoop();
void adapterStepAccepted(ModelStorage& s, int* info);
void adapterStoreAccepted(ModelStorage& s, double* time, double* X, double* XD, double* U);

// The console-prompt poll made at every model call through the adapter.
void pollCommandPrompt();
