// Global homotopy continuation of the initialization. A nonlinear system of the initial
// equations that cannot be solved after meeting the homotopy operator asks for it
// (GlobalHomotopyActive := 1, PendingErrorCode := -997); the evaluation entry then solves the
// simplified problem (HomotopyLambda 0) and raises lambda step by step to 1, rerunning the
// equation chain for each value, doubling the step after a run of successes, halving it
// after a failure and restoring the homotopy unknowns saved at the last accepted lambda.
#pragma once

#include "model/interface/model_descriptor.h"

// Back to the values of no continuation: lambda 1, step 0.1, no reduction point, not
// active, no restore request. Made at every start call, so that a continuation that failed
// in one run does not reach into the next.
void resetHomotopy();

// For each homotopy unknown of the model: W[...] := the saved value when
// HomotopyRestoreRequest is set, else the saved value := W[...].
void homotopySaveRestore(const ModelDescriptor& model, ModelCall& call);

// The continuation's decision after a run of the chain, from *IERR: -997 (a system asks for
// homotopy), -996 (the initialization ended below lambda 1), or a failure while the
// continuation runs. Returns true when the chain is to run again (IERR and the pending code
// cleared); false leaves IERR as the result of the pass.
bool continueHomotopy(const ModelDescriptor& model, ModelCall& call);

// The end of the initialization section of a chain: while the continuation runs and lambda
// is below 1, PendingErrorCode := -996 (when it is 0) and true (the rest of the link is
// skipped); at lambda 1 the continuation ends (not active, lambda 1.0). False otherwise.
bool endInitializationSection();
