// Block dispatchers and the block-1 adapter: everything the run time asks of the model
// after the set-up. Each dispatcher checks the block number (only block 1 exists; any
// other reports code 1010 and sets the status to 999), adds the model's storage from
// the block set-up and calls the adapter, which calls modelEntry at a request level,
// skips the call when the model has already computed that level at the current time
// and states (CallStatus word 0, doneLevel), and copies the requested view of the
// model's double work area [F nx | Y ny | W nw | Z nz | DUSER] to the caller.
//
// All arguments are by reference. Ignored arguments may be null. Every dispatcher
// sets *status to 0 first; model errors come back in *status as the model's IERR
// (1 model error, -999 terminate, -998 terminate without message), with the
// exceptions noted at each dispatcher. The dispatchers and the set-up entries the
// driver calls are declared in integration/block_interface.h; blockDefine in
// block_define.h.
#pragma once

#include "common/simulator_state.h"
#include "integration/block_interface.h"

// CallStatus is 3 ints: word 0 doneLevel, word 2 the step-event query (the words are
// named in integration/kernels/kernel_convention.h).

// Status of a block number other than 1.
constexpr int blockStatusBadBlock = 999;

// Hook slots (process-wide, empty in this program).
typedef int (*EventHookFunction)(double* time, double* X, double* XD, double* U, double* DP);
typedef void (*OutputHookFunction)(double* time, double* X, double* XD, double* U, double* DP,
                                   double* Y, double* W, double* Z, int* status);
typedef int (*StepQueryHookFunction)();
extern EventHookFunction EventHook;
extern OutputHookFunction OutputHook;
extern StepQueryHookFunction StepQueryHook;   // nothing installs it; read by blockDefine
void setEventHook(EventHookFunction hook);
void setOutputHook(OutputHookFunction hook);
// Calls the OutputHook when one is installed.
void callOutputHook(double* time, double* X, double* XD, double* U, double* DP, double* Y,
                    double* W, double* Z, int* status);

// 1 while the adapter runs the start or the event evaluation (for the impulse functions).
int adapterInModel();

