// The block interface as the integration driver calls it: the block dispatchers, the
// block set-up and the settings, parameter and signal releases. The shell defines them
// (block adapter, block set-up, block settings, parameter and signal definitions), so
// the driver reaches the model through these declarations alone and includes nothing
// above its own layer.
//
// All arguments are by reference. Ignored arguments may be null. Every dispatcher sets
// *status to 0 first; model errors come back in *status as the model's IERR (1 model
// error, -999 terminate, -998 terminate without message), with the exceptions noted at
// each dispatcher. CallStatus is 3 ints: word 0 doneLevel, word 2 the step-event query
// (the words are named in integration/kernels/kernel_convention.h).
#pragma once

#include "common/simulator_state.h"

// Status of blockEvent (the event step reads it as the model's INFO).
enum EventCallStatus {
  eventStatusProcessed = 1,   // the event was processed; the kernel is to be restarted
  eventStatusFailed = 2,      // the model's event evaluation failed
  eventStatusTerminate = 3,   // the model asked to terminate (the run ends as finished)
};

// Start evaluation (level 0, never skipped). timeEvent[0] := the model's next time
// event (DUSER[2]); crossingDirections: +1, -1 for each of the nz/2 pairs. Status -998
// becomes 0; -999 becomes 0 when ModelControl word 10 is set ("Ignoring terminate at
// starting point and continuing simulating."), else stays ("Error: Terminate command
// at starting point."); any other failure prints "Error: Failed to start model.".
// The last argument (the caller's sizes {NX, NZ}) is not touched: the model's entry
// cannot change its dimensions, so they come back as passed.
void blockStart(int* block, double* time, double* X, double* XD, double* U, double* timeEvent,
                int* crossingDirections, void* ignored, int* status);
// Before the start: copies the caller's outputs Y (ny) and auxiliary variables W (nw) into
// the model's Y and W views, which the model evaluates on. The start evaluation then reads
// the values the initial-value calculation preset there: a run that continues from known
// values takes the previous value of a discrete variable from W.
void blockPresetValues(const double* Y, int ny, const double* W, int nw);
// Forgets what a run left in the model's storage, so that a further run in the same
// process starts as a fresh process does: clears the views F, Y, W and Z (the start's
// snapshot of the iteration variables reads the derivatives) and the ModelControl words
// the run time sets during a run (keep-start point, accepted-step mode, step restart,
// start from known values). The accepted-step mode changes how the nonlinear systems of
// the next initialisation take their start values.
void blockForgetRun();

// Derivatives (level 2; skipped when doneLevel >= 2) into F[0..nx-1]. A model without
// states evaluates nothing and, with crossing functions, gives F[0] = 0.0 (F must have
// at least one element). With CallStatus word 2 nonzero it answers the step query in
// that word instead (as blockStepAccepted). With F null nothing is copied: the
// derivatives stay in the model's F view (modelDerivativesView).
void blockDerivatives(int* block, int* CallStatus, double* time, double* X, double* XD,
                      double* U, double* F, int* status);
// The model's F view, from which blockDerivatives copies F: its nx derivatives after a
// derivative request; null when the model has no double work area. Valid from the first
// block request after the block set-up on.
inline const double* modelDerivativesView() {
  return currentState().block.resolvedStorage.storage.F;
}
// Outputs (level 1, only when ny > 0; skipped when doneLevel >= 1) into Y.
void blockOutputs(int* block, int* CallStatus, double* time, double* X, double* XD, double* U,
                  double* Y, int* status);
// Crossing functions (level 4, only when nz > 0 or ModelControl word 5 is set; skipped
// when doneLevel >= 4) into Z.
void blockCrossings(int* block, int* CallStatus, double* time, double* X, double* XD,
                    double* U, double* Z, int* status);
// All variables (level 3, never skipped) into W; then the control-file check (a stop
// request makes the status 1) and the output hook.
void blockAllVariables(int* block, int* CallStatus, double* time, double* X, double* XD,
                       double* U, double* W, int* status);
// Event (level 5, never skipped). timeEvent[0] := the next time event. Status: an
// EventCallStatus (1 processed, 2 failure, 3 terminate). A -998 answer is retried once
// as a start call. The ignored arguments are, in order, the time-event flag, Z, JROOT,
// then the crossing directions, the sizes {NX, NZ} and the event priority: the model's
// entry cannot change the last three, so they come back as passed.
void blockEvent(int* block, int* CallStatus, void* ignored1, double* time, double* X,
                double* XD, double* U, void* ignored2, void* ignored3, double* timeEvent,
                void* ignored4, void* ignored5, void* ignored6, int* status);
// Terminal section (level 7), only when *terminalFlag is 1.
void blockTerminal(int* block, int* terminalFlag, double* time, double* X, double* XD,
                   double* U, int* status);
// Derivatives for a Jacobian (level 2, never skipped); the column data and count are
// published in the model's Jacobian slots around the call. Nothing is copied back. The
// integration callbacks pass their iteration matrix and its leading dimension in these
// two slots (and CJ as the ignored argument); the models of this program do not read
// them, so the matrix is left as the caller had it.
void blockJacobian(int* block, int* CallStatus, double* time, double* X, double* XD, double* U,
                   void* ignored, int* columnData, int* columnCount, int* status);
void blockJacobianDae(int* block, int* CallStatus, double* time, double* X, double* XD,
                      double* U, void* ignored, int* columnData1, int* columnData2,
                      int* columnData3, int* columnCount, int* status);
// Resets the model: the host's reset callback (host record version 2 or more), else
// resetModelState.
void blockTerminate(int* block, void* unused, int* status);
// Only the console-prompt poll.
void blockNoop(int* block, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7,
               int* status);
// Step query: info[2] := the model's step-restart request (ModelControl word 6), or the
// StepQueryHook's answer; clears word 6.
void blockStepAccepted(int* info);
// After an accepted step (nothing when nx is 0): ModelControl word 4 := 1, then
// storeAcceptedValues with the flags 1, 0, 0, 1.
void blockStoreAccepted(double* time, double* X, double* XD, double* U, void* ignored);
// The name of state i (0-based) for the reports of the integration (its error-norm
// statistics); null outside the states.
const char* blockStateName(int i);

// The block set-up. Runs the protocol. Outputs: INFO[3], DIM[20], the start time, the work-storage indices of
// x0, xd0 and the state scaling, the block's experiment defaults (blockDoubles[8],
// blockInts[6], reconciled output grid), GXD, KXD and IERR (0 success; 1 failure; an
// allocation failure returns the allocator's code).
void TRUSE(int* blockNumber, int* definitionMode, int* INFO, int* DIM, double* startTime,
           int* x0Index, int* xd0Index, int* xScaleIndex, double* blockDoubles, int* blockInts,
           int* gxd, int* kxd, int* IERR);
// Frees the model's double work area, integer block area and string-parameter table
// (safe when they were never allocated).
void releaseBlockStorage();

// Block settings, entry 4: the integration doubles (5) and ints (4) the model reads back.
void putIntegrationSettings(const double* doubles, const int* ints);
// Block settings, entry 13: whether blosst was called and its step.
void getBlosstStep(int* called, double* step);
// Parameter definitions, entry 1: frees DP, IP and LP.
void releaseParameterDefinitions();
// Signal definitions, entry 1: releases the signal table (signal-table mode).
void releaseSignalDefinitions();
