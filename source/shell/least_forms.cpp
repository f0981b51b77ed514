// Least forms of routines whose own areas are not built yet. Each is weak: a full
// definition of the same routine elsewhere in the run time replaces it. A least form
// does the little that is sound without its area (nothing to free, zero inputs) and
// otherwise prints a clear message and reports failure.
#include "shell/least_forms.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "datafiles/input_file.h"
#include "datafiles/result_file.h"
#include "datafiles/settings_copy.h"
#include "datafiles/settings_image.h"
#include "integration/integration_driver.h"
#include "runtime/runtime_services.h"
#include "shell/block_adapter.h"
#include "shell/block_listing.h"
#include "shell/messages.h"
#include "shell/run_end.h"
#include "shell/signal_table.h"
#include "shell/simulator_state.h"
#include "shell/status_files.h"
#include "solvers/solver_services.h"

#define LEAST __attribute__((weak))

namespace {

void notAvailable(const char* what) {
  printMessageFormat(messageError, "%s is not available in this program.\n", what);
}

}  // namespace

// --- Settings image and input file ------------------------------------------------------

LEAST void settingsFromState(SimulatorSettings*) {}
LEAST void settingsToState(SimulatorSettings*) {}

LEAST SimulatorSettings* atarvrunRead(const char* path, SimulatorSettings*) {
  setLastErrorText("Reading the input file \"%.400s\" is not available in this program.\n",
                   path ? path : "");
  return nullptr;
}

LEAST int writeInputFile(const char* path, int, SimulatorSettings, const char*) {
  setLastErrorText("Writing the input file \"%.400s\" is not available in this program.\n",
                   path ? path : "");
  return 1;
}

LEAST int writeInputFileOld(const char* path, int, SimulatorSettings, const char*,
                            const double*) {
  setLastErrorText("Writing the input file \"%.400s\" is not available in this program.\n",
                   path ? path : "");
  return 1;
}

LEAST int writeVerifyFile(const SimulatorSettings*, int) {
  setLastErrorText("Writing the verify file \"trinver.txt\" is not available in this program.\n");
  return 1;
}

LEAST void stateNominals(const SimulatorSettings*, double*) {}

LEAST void freeSimulatorSettings(SimulatorSettings*) {}

// --- Signal table and name vectors --------------------------------------------------------

LEAST void freeInitialVariables() {}
LEAST const char** collectParameterNames() { return nullptr; }
LEAST const char** resultSignalNames(int* count) {
  if (count) *count = 0;
  return nullptr;
}

// --- Integration ---------------------------------------------------------------------------

LEAST void setupSimulationModel(int*, int*, const char*, int* status, int) {
  notAvailable("The model set-up");
  *status = 1;
}

LEAST void checkIntegratorSettings(int* status) {
  notAvailable("Checking the integration settings");
  *status = 1;
}

LEAST void startIntegration(int* status) {
  notAvailable("Starting the integration");
  *status = 1;
}

LEAST int aatrbs(int* status) {
  notAvailable("The integration driver");
  *status = 2;
  return 0;
}

LEAST int terminateIntegration() { return 1; }

LEAST void freeIntegrationVectors() {}

LEAST int realtimeOpen(int*, int*, const void*, double*, double*, double*, double*) {
  notAvailable("The real-time link (Grid = 5)");
  return 1;
}

// --- Result file and end of a run -------------------------------------------------------------

LEAST int openResultFile(const char* path, int) {
  if (currentState().output.lres == 0) return 0;
  printMessageFormat(messageError, "Writing the result file \"%.400s\" is not available in this program.\n",
                     path ? path : "");
  return 1;
}

LEAST void markIntegrationStarted() {}
LEAST int writeResultRow() { return 1; }
LEAST void closeResultFile() {}
LEAST int closeResultFileOnSignal() { return 0; }
LEAST void integrationReport(int*) {}

LEAST void endOfRun(int success, SimulatorSettings, int action, int commandFlag,
                    const char* command) {
  SimulatorState& s = currentState();
  if (action == 5) {
    closeResultFile();
    freeIntegrationVectors();
  }
  freeInitialVariables();
  s.integration.runStatus = 0;
  freeInputSignalTrajectory();
  closeLogFile(0);
  int status = success;
  writeFinalStatusFiles(&status);
  if (commandFlag && command) {
    int ignored = system(command);
    (void)ignored;
  }
}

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

// --- Processor clock of the reports ------------------------------------------------------------

LEAST double cpuClockTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) * 1e-6;
}

LEAST double elapsedSeconds(int) { return 0.0; }

// --- Output point of the integration driver -----------------------------------------------------

LEAST void storeOutputPoint(const int*, int* status, int* result) {
  if (status) *status = 2;
  if (result) *result = 2;
}
