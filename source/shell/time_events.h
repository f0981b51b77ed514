// Time events and the sample operators of the model. The next time event lives in
// DUSER[2] (1e30 or more: none), the largest time magnitude seen by the sample
// operators in DUSER[3] (the base of the relative time tolerances).
#pragma once

// Merges a time event into DUSER[2]: the earliest pending time is kept, and two nearly
// equal times (within (|t| + DUSER[3]) * 1.3322676295501878e-15) merge to the later.
void registerTimeEvent(double t);

// ceil((t - start) / interval).
double intervalCount(double t, double start, double interval);

// Sample operator, first form: 1 when a sample instant has been reached at time t,
// else 0; registers the next instant as a time event.
int sampleOperator(double t, double start, double interval, int index, int init, int active);
// Second form, with a mode (0 normal, 1 re-initialise, 2 re-initialise without
// sampling); interval must be positive ("Sample did not have positive sample interval").
int sampleOperatorMode(double t, double start, double interval, int index, int mode,
                       int active);

// Per-sample statics of the model: the interval counter of sample i is element i of
// SampleCounters, element i + 1 its copy (so a sample uses two consecutive elements);
// the first-call flag and the initialised flag of sample i. index must lie in
// 0..sampleCapacity - 2; another index is a model error.
constexpr int sampleCapacity = 4096;
extern double SampleCounters[sampleCapacity];
extern int SampleFirstCall[sampleCapacity];
extern int SampleInitialised[sampleCapacity];
// Clears the counters and flags (the model's reset calls it) and the candidate event.
void resetSampleOperators();
