// The input signals of the model: read from the input-signal file (a trajectory,
// "tru.txt" by default), evaluated at the integration's times, with the list of their
// discontinuities.
#pragma once

// Loads the input-signal file (null or empty: "tru.txt") at the given time. status := -1
// when no trajectory could be read; indexFlag := 1 when the abscissa is named "Index".
// The second and fourth arguments are not read. Returns 0.
int loadInputSignals(const char* path, void* unused1, double* time, int* unused2, int* status,
                     int printFlag, int* indexFlag);
// tNext and exists := the next pending discontinuity of the inputs (unchanged: none).
int nextInputDiscontinuity(void* unused, double* tNext, int* exists);
// Moves past the discontinuity just reached.
int advanceInputDiscontinuity();
// Inputs at the time into u (all 0 when no trajectory serves them).
int evaluateInputSignals(void* unused, double* time, double* u);
// Frees the input-signal trajectory and clears its pointer.
void freeInputSignalTrajectory();
