// Routines the main program and its neighbours call whose own areas are not built yet:
// input signals, the share-info file, interrupts and the command prompt, the error-norm
// statistics and the control-file checks (linearisation and the other solver and
// run-time library services are declared in solvers/solver_services.h and
// runtime/runtime_services.h). Each has a weak least form (least_forms.cpp) that does
// the little that is sound without its area and otherwise prints a clear message and
// fails; a full definition of the same routine elsewhere replaces it, so a full
// definition must keep exactly these argument lists.
#pragma once

// --- Input signals ---------------------------------------------------------------------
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

// --- Share-info file -------------------------------------------------------------------
struct UtrShare {
  int ndp;             // number of real parameters
  int nip;             // number of integer parameters
  int nlp;             // number of Boolean parameters
  int nres;            // number of result variables
  int memkey;          // key of the shared memory
  const char** paramNames;   // ndp + nip + nlp names in parameter order
  const char** resNames;     // nres names
  double* param;             // the parameter values
};
UtrShare* clearShareInfo(UtrShare* record);
// Writes the share-info file (class "UtrShare" 1.0); 0, or 1 after printing the failure.
int writeShareInfo(const char* path, int ndp, int nip, int nlp, int nres, int memkey,
                   const char** paramNames, const char** resNames, const double* param,
                   const char* description);

// --- Interrupts and the command prompt -------------------------------------------------
void onInterruptSignal(int signal);
// Prints "\n%s terminated since signal %d raised", closes the result file, writes the
// status files and ends the process with exit code 2.
[[noreturn]] void onFatalSignal(int signal);
// 1 when the user asked to stop the nonlinear solver, else 0.
int commandPrompt(int evaluations, int n, double* x, double* f);
int pollInterrupt(int evaluations, int n, double* x, double* f);

// --- Error-norm statistics of the kernels ------------------------------------------------
void allocErrorNormStatistics(int nx);
void freeErrorNormStatistics();
void recordErrorNormStatistics(int n, double* a, double* b, double norm, double scale,
                               int divide);
void printErrorNormStatistics();

// --- Control files of a supervising program ---------------------------------------------
// 1 when the run is to stop, else 0.
int checkStatusAndStop(double* time);
int readRequestFile(double* time, double* x, int n, double* y);
