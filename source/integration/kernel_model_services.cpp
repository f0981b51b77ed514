// The model services a kernel is given besides its evaluating callbacks (see
// kernel_model_services.h).
#include "integration/kernel_model_services.h"

#include "integration/driver_vectors.h"
#include "integration/block_interface.h"
#include "integration/error_norm_statistics.h"

int stepEventQuery(int* callStatus) {
  blockStepAccepted(callStatus);
  return 0;
}

// The block pointer is fetched from the current state on each call, so nothing is cached here
// between calls.
void keepModelStartPoint(int keep) {
  int* control = currentState().block.modelControl;
  if (control != nullptr) control[controlKeepStartPoint] = keep;
}

void recordKernelErrorNorm(int n, double* ewt, double* acor, double norm, double scale) {
  recordErrorNormStatistics(n, ewt, acor, norm, scale, 0);
}

void fixedStepModelHints(FixedStepHints* hints) {
  const int* control = currentState().block.modelControl;
  const double* duser = currentState().block.duser;
  hints->eulerStepFactor = 1.0;
  // The null tests must come before the reads. With the anticipation word at 2, a factor of 0.5
  // replaces the default 1.0, while 0.0 leaves it.
  if (control != nullptr && duser != nullptr && control[controlEventAnticipation] == 2 &&
      duser[duserStepFactor] != 0.0)
    hints->eulerStepFactor = duser[duserStepFactor];
  // Tells only that DUSER exists; without it the time below is a 0.0 filler, not an event at time
  // zero.
  hints->hasTimeEvent = duser != nullptr ? 1 : 0;
  hints->nextTimeEvent = duser != nullptr ? duser[duserNextTimeEvent] : 0.0;
  hints->crossingsEveryStep = control != nullptr && control[controlFixedStep] != 0 ? 1 : 0;
}
