// LSODAR kernel: LSODE's Nordsieck multistep integration with automatic switching
// between the non-stiff Adams formulae and the stiff BDF formulae (Petzold 1983), and
// root finding on the crossing functions g(t, y) (Hindmarsh and Petzold, LSODAR of
// ODEPACK). The default method of ODE models with crossing functions.
#pragma once

#include "integration/kernels/kernel_convention.h"

// Kernel entry of the method LSODAR (code 4). Uses f, jac, g, stepQuery, keepStartPoint,
// errorNorm, the arguments up to IPAR, NG, JCROSS, JROOT and the Jacobian column groups
// of the call record; saved state: call.saved->lsode, ->lsodarRoot, ->lsodarSwitch.
// Result 0: IDID says how the call ended (1 one step in one-step mode, 2 TSTOP hit,
// 3 TOUT reached, 4 root of a crossing function, JROOT marks it, 5 step event,
// -1/-2/-6/-7 failures); result 1: a fatal error that was printed, or a failed
// callback. JCROSS(i) = 1 counts only rising crossings of g_i, -1 only falling ones,
// 0 both.
int RPDOC1(KernelCall& call);

// Work lengths the kernel needs for n equations, ng crossing functions and the order
// limits (0: the method maxima), with a full iteration matrix for the BDF formulae.
// Computed wide: a length above the largest int cannot be allocated.
long long lsodarDoubleWorkLength(int n, int ng, int adamsOrder, int bdfOrder);
long long lsodarIntWorkLength(int n);
