// The model's evaluation entry: modelEntry (model/model_interface.h) forwards to
// evaluateModel, which derives the call's flags, fetches the block settings on a start
// call, runs the model's equation chain until its discrete state is consistent (event
// iteration) and finishes the call.
#pragma once

#include "model/interface/model_descriptor.h"

// Codes of PendingErrorCode besides those of ModelStatus.
constexpr int homotopyInitializationEnded = -996;   // initialization ended with lambda < 1
constexpr int homotopyRequested = -997;             // a nonlinear system asks for homotopy

// One evaluation of the model: the recovery point of model errors (a model error returns
// IERR 1 at once, with the work memory and the function-call trace reset), the call
// flags, the event iteration and the finishing steps. Returns 0.
int evaluateModel(ModelCall& call);

// Called once at the start of each event call: nothing to do.
void onModelEvent();
