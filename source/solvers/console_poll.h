// The console poll of the nonlinear solver, made at every call of its kernel. It is the
// shell's (interrupts.cpp), which answers pending presses of the interrupt key with the
// command prompt; declared here so that the solver needs nothing above it.
#pragma once

// 0 at once unless presses of the interrupt key are pending; then what the command prompt
// returns for the solver's evaluation count and its iterate x with residuals f (n
// elements): 1 when the user asked to stop the nonlinear solver, else 0.
int pollInterrupt(int evaluations, int n, double* x, double* f);
