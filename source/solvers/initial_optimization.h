// The bounded-tuner mapping of the optimisation path: a tuner of range [lo, hi] is handed
// to the optimiser on [-1, 1] and mapped back after every call.
#pragma once

double tunerToOptimiser(double x, double lo, double hi);
double tunerFromOptimiser(double x, double lo, double hi);
