// Reset of the simulator state record, the model's two work arrays, the libraries a
// model names, and the start hook.
#pragma once

// Clears the current instance and sets its defaults: log-file and program name "?????",
// last delay ids -1, older delay family flag 1, last signal category -1, first-call
// flags of the input signals and of DOPRI5/DOPRI8 1, impulse perturbed -1, final-state
// file "trfinal.txt".
void resetSimulatorState();

int* getModelControl();
double* getModelDuser();
// Stores the two pointers into the current instance (or the default one).
void setModelWorkArrays(double* duser, int* modelControl);

// load 1: allocates the handle array (one slot per name) when the list holds a name and
// none exists, then opens every library whose slot is still empty; load 0: closes every
// open library and clears its slot. Nothing without a list or a handle array.
// names/handles null: the current instance's list and handle array.
void loadModelLibraries(char** names, void** handles, int load);
// Frees the error-norm statistics, closes the libraries and frees the handle array.
void freeModelLibraries();

// Empty hook called before the model set-up; returns 0.
int modelStartHook();
