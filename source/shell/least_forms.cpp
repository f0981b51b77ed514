// Least forms of routines whose own areas are not built yet: linearisation and the
// other equation-solver services, the model run-time library services, trajectory
// evaluation, input signals, the share-info file, interrupts and the command prompt with
// the error-norm statistics, and the control-file checks. Each is weak: a full definition of the same
// routine elsewhere in the run time replaces it. A least form does the little that is
// sound without its area (nothing to free, zero inputs) and otherwise prints a clear
// message and reports failure. Routines whose areas exist are called through their
// owners' headers and have no least form here, so that a mismatch of their signatures
// fails to compile or link.
#include "shell/least_forms.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/result_file.h"
#include "datafiles/trajectory.h"
#include "integration/integration_driver.h"
#include "runtime/runtime_services.h"
#include "shell/block_adapter.h"
#include "common/messages.h"
#include "shell/run_end.h"
#include "common/simulator_state.h"
#include "shell/status_files.h"
#include "solvers/solver_services.h"

#define LEAST __attribute__((weak))

namespace {

void notAvailable(const char* what) {
  printMessageFormat(messageError, "%s is not available in this program.\n", what);
}

}  // namespace

// --- Equation solvers -------------------------------------------------------------------------

LEAST int linearize(SimulatorSettings*, AlinearSystem* system) {
  if (system) memset(system, 0, sizeof *system);
  notAvailable("Linearization");
  return 1;
}

LEAST int writeLinearSystem(const char* path, int, AlinearSystem, const char*) {
  setLastErrorText("Writing the linear system \"%.400s\" is not available in this program.\n",
                   path ? path : "");
  return 1;
}

LEAST void freeLinearSystem(AlinearSystem* system) {
  if (!system) return;
  if (system->xuyName) {
    for (int k = 0; k < system->nx + system->nu + system->ny; ++k) free(system->xuyName[k]);
    free(system->xuyName);
  }
  free(system->ABCD);
  memset(system, 0, sizeof *system);
}

LEAST double positiveNominal(double, double, double nominal) {
  return nominal > 0.0 ? nominal : 1.0;
}

LEAST void printNonlinearVector(int n, double* x, double* f) {
  for (int k = 0; k < n && x && f; ++k)
    printMessageFormat(messageInformation, "   x[%d] = %.15g, f[%d] = %.15g\n", k + 1, x[k],
                       k + 1, f[k]);
}

// --- Model run-time library ---------------------------------------------------------------------

LEAST void ResetWorkMemory() {}

LEAST void delayRevisit() {
  currentState().delays.phase = 0;
  currentState().delays.cursor = 0;
}

LEAST void trvTableReset() {}
LEAST void trvTableFreeFiles() {}

// --- Input signals ------------------------------------------------------------------------------

LEAST int loadInputSignals(const char* path, void*, double*, int*, int* status, int printFlag,
                           int* indexFlag) {
  if (indexFlag) *indexFlag = 0;
  if (status) *status = -1;
  if (printFlag)
    printMessageFormat(messageWarning,
                       "The model input signals are assumed to be zero during simulation,\n"
                       "since reading input signals (file \"%.400s\") is not available in this "
                       "program.\n",
                       path && path[0] ? path : "tru.txt");
  return 0;
}

LEAST int nextInputDiscontinuity(void*, double*, int*) { return 0; }
LEAST int advanceInputDiscontinuity() { return 0; }

LEAST int evaluateInputSignals(void*, double*, double* u) {
  int nu = currentState().integration.nu;
  for (int k = 0; k < nu && u; ++k) u[k] = 0.0;
  return 0;
}

LEAST void freeInputSignalTrajectory() { currentState().inputSignals.trajectory = nullptr; }

// --- Trajectory evaluation ---------------------------------------------------------------------

// Nothing builds an evaluation structure yet; releasing one only frees its block.
LEAST void atrajEvalFree(AtrajEval* eval) { std::free(eval); }

// --- Share-info file ----------------------------------------------------------------------------

LEAST UtrShare* clearShareInfo(UtrShare* record) {
  if (record) memset(record, 0, sizeof *record);
  return record;
}

LEAST int writeShareInfo(const char* path, int, int, int, int, int, const char**, const char**,
                         const double*, const char*) {
  printMessageFormat(messageError,
                     "Writing the share-info file \"%.400s\" is not available in this program.\n",
                     path ? path : "");
  return 1;
}

// --- Interrupts and the command prompt ----------------------------------------------------------

namespace {
// Presses of the interrupt key not yet answered (written by the signal handler).
volatile sig_atomic_t pendingInterrupts = 0;
}  // namespace

LEAST void onInterruptSignal(int signal) {
  pendingInterrupts = pendingInterrupts + 1;
  if (pendingInterrupts > 4) onFatalSignal(signal);
  std::signal(SIGINT, onInterruptSignal);
}

LEAST void onFatalSignal(int signal) {
  printMessage(messageInformation, "\n");
  realtimeClose();
  int block = 1, status = 0;
  blockTerminate(&block, nullptr, &status);
  if (closeResultFileOnSignal()) {
    int failed = 2;
    integrationReport(&failed);
  }
  const char* how = signal == SIGINT    ? " (= SIGINT; <CTRL> C).\n"
                    : signal == SIGTERM ? " (= SIGTERM; kill <process-ID>).\n"
                                        : "\n";
  if (snprintf(LastErrorText, sizeof LastErrorText, "\n%s terminated since signal %d raised%s",
               getProgramName(), signal, how) > 0)
    printMessage(messageInformation, LastErrorText);
  else
    printMessage(messageInformation, "\ntarvrun terminated since a signal was raised.\n");
  closeLogFile(2);
  int failed = 2;
  writeFinalStatusFiles(&failed);
  std::exit(2);
}

LEAST int commandPrompt(int, int, double*, double*) {
  pendingInterrupts = 0;
  return 0;
}

LEAST int pollInterrupt(int evaluations, int n, double* x, double* f) {
  return pendingInterrupts > 0 ? commandPrompt(evaluations, n, x, f) : 0;
}

// --- Error-norm statistics ----------------------------------------------------------------------

LEAST void allocErrorNormStatistics(int) {}
LEAST void freeErrorNormStatistics() {
  SimulatorState& s = currentState();
  free(s.errorNormCounts);
  s.errorNormCounts = nullptr;
  s.errorNormCountLength = 0;
}
LEAST void recordErrorNormStatistics(int, double*, double*, double, double, int) {}
LEAST void printErrorNormStatistics() {}

// --- Control files ------------------------------------------------------------------------------

LEAST int checkStatusAndStop(double*) { return 0; }
LEAST int readRequestFile(double*, double*, int, double*) { return 0; }
