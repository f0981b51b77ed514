// The driver's instances of the model services a kernel is given in its call record
// besides the evaluating callbacks (model_callbacks.h): the step-event query of LSODAR,
// the start-point word around difference Jacobians, the error-norm statistics and the
// hints of a fixed-step integration. They call no model evaluation and count nothing.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Word 2 of callStatus := the model's step-restart request (the block's step query).
// Result 0.
int stepEventQuery(int* callStatus);
// ModelControl word 3 := keep (nothing when the model has no ModelControl).
void keepModelStartPoint(int keep);
// Hands the components of an LSODAR error estimate to the error-norm statistics.
void recordKernelErrorNorm(int n, double* ewt, double* acor, double norm, double scale);
// From ModelControl and DUSER: the EULER step factor when the model anticipates events
// (ModelControl word 0 = 2 and a non-zero factor), the model's next time event and
// whether the model asks for fixed-step integration (crossings after every step).
void fixedStepModelHints(FixedStepHints* hints);
