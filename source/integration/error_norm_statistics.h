// The error-norm statistics that the implicit kernels collect per state when the
// model's log flag "norm" is on: how often a state limited the step size, dominated
// the error and exceeded 10% of it. The progress and end reports print them.
#pragma once

// Frees any old array and allocates three counters per state, zeroed.
void allocErrorNormStatistics(int nx);
// Frees the array and clears its pointer.
void freeErrorNormStatistics();
// Counts, after an error estimate of n components, which of them limit the step,
// dominate the error or exceed 10% of it: component j weighs |scale b[j] / a[j]| with
// divide set, else |scale a[j] b[j]|. Only while the log flag "norm" is on.
void recordErrorNormStatistics(int n, double* a, double* b, double norm, double scale,
                               int divide);
// Prints the counters of every state with a count above 0 (log flag "norm" on).
void printErrorNormStatistics();
// Sets every counter to 0 (the prompt's "log norm reset").
void resetErrorNormStatistics();
