// LSODE kernel: variable-order, variable-step Nordsieck multistep integration with the
// implicit Adams formulae (orders 1..12, functional iteration; method LSODE1) or the
// backward differentiation formulae (orders 1..5, chord iteration on I - h*l0*J;
// method LSODE2), after Hindmarsh's LSODE of ODEPACK.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Kernel entry of the methods LSODE1 (code 2) and LSODE2 (code 3, INFO(16) = 1). Uses
// f, jac, keepStartPoint and the arguments up to IPAR of the call record; saved state:
// call.saved->lsode. Result 0: IDID says how the call ended (1 one step in one-step
// mode, 2 TSTOP hit, 3 TOUT reached, 5 step event, -1/-2/-6/-7 failures); result 1: a
// fatal error that was printed, or a failed callback.
int RPDOB1(KernelCall& call);

// Work lengths the kernel needs for n equations and the order limit maxord
// (0: the method's largest order), with a full iteration matrix for the BDF method.
// Computed wide: a length above the largest int cannot be allocated.
long long lsodeDoubleWorkLength(int n, int stiff, int maxord);
long long lsodeIntWorkLength(int n, int stiff);
