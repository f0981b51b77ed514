// The input signals of the model: read from the input-signal file (a trajectory,
// "tru.txt" by default), matched to the model's inputs by name, evaluated at the
// integration's times, with the list of their discontinuities.
#pragma once

// The input-signal file read when the run names none (option -u names another).
constexpr const char* defaultInputSignalsFile = "tru.txt";

// Name of model input i (from 0); the block listing supplies it.
using InputSignalName = const char* (*)(int i);

// Loads the input-signal file (null or empty: the default) for the model's nu inputs
// (named by inputName) and locates it at *time. *status := -1 when no trajectory could
// be read (the inputs are zero; not an error of the run); *indexFlag := 1 when the
// file's abscissa is named "Index". printFlag: print the warnings on missing inputs.
// The fourth argument (an interpolation order) is not read: dataInfo decides. Returns 0.
int loadInputSignals(const char* path, InputSignalName inputName, double* time, int* unused,
                     int* status, int printFlag, int* indexFlag);
// *tNext and *exists := the next pending discontinuity of the inputs and 1, or the end
// of the data and 0; both unchanged when no trajectory serves the inputs.
int nextInputDiscontinuity(void* unused, double* tNext, int* exists);
// Moves past the discontinuity just reached and finds the next one.
int advanceInputDiscontinuity();
// Inputs at *time into u[0..nu-1] (all 0 when no trajectory serves them).
int evaluateInputSignals(void* unused, double* time, double* u);
// Frees the input-signal trajectory and clears its reference.
void freeInputSignalTrajectory();
