// The input signals: the input-signal file loaded once before the run, then the values
// of all inputs at a time, the next discontinuity and the step past it. Inputs that the
// file does not define, or all inputs when it cannot be read, are zero for the run.
#include "datafiles/input_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/simulator_state.h"
#include "datafiles/trajectory.h"
#include "datafiles/trajectory_access.h"
#include "datafiles/trajectory_eval.h"

namespace {

constexpr int gridRealtimeLink = 5;   // Grid 5: the real-time link drives the inputs

const char* const loadingText = "... \"%.400s\" loading (input signals u)\n";
const char* const notReadText =
    "The following model input signals are assumed to be zero during\n"
    "simulation, since file \"%.400s\" could not be read:\n";
const char* const notOpenedText =
    "The following model input signals are assumed to be zero during\n"
    "simulation, since file \"%.400s\" could not be opened\n(%.400s):\n";
const char* const notDefinedText =
    "The following model input signals are not defined by the trajectory on\n"
    "file \"%.400s\" and are assumed to be zero during simulation:\n%s";
const char* const openFailurePrefix = "Not possible to open file";

InputSignalState& slice() { return currentState().inputSignals; }

// The trajectory serving the inputs, or null (none read, or the real-time link).
Atrajectory* servingTrajectory() {
  SimulatorState& s = currentState();
  if (s.inputSignals.firstCall || s.experiment.grid == gridRealtimeLink) return nullptr;
  return s.inputSignals.trajectory;
}

// Appends "   name\n" for every input to LastErrorText while it fits.
void appendInputNames(const char* const* names, int nu) {
  for (int i = 0; i < nu; ++i) {
    const char* name = names[i];
    if (std::strlen(name) + std::strlen(LastErrorText) + 5 < lastErrorTextSize)
      appendLastErrorText("   %s\n", name);
  }
}

}  // namespace

int loadInputSignals(const char* path, InputSignalName inputName, double* time, int*,
                     int* status, int printFlag, int* indexFlag) {
  InputSignalState& in = slice();
  freeInputSignalTrajectory();
  in.firstCall = 1;
  *status = 0;
  *indexFlag = 0;
  in.nu = currentState().integration.nu;
  if (in.nu <= 0 || inputName == nullptr) return 0;
  if (currentState().experiment.grid == gridRealtimeLink) return 0;

  // The input names in input order, looked up in the file by the evaluation set-up.
  const char** names =
      static_cast<const char**>(std::malloc(sizeof(const char*) * static_cast<size_t>(in.nu)));
  if (names == nullptr) return 0;
  for (int i = 0; i < in.nu; ++i) names[i] = inputName(i) != nullptr ? inputName(i) : "";

  const char* file = path != nullptr && path[0] != '\0' ? path : defaultInputSignalsFile;
  printMessageFormat(messageInformation, loadingText, file);
  Atrajectory* traj = atrajReadFile(file, atrajDouble);
  const int readError = errno;
  in.trajectory = traj;

  if (traj == nullptr) {
    // The reader's own text is printed first unless it only says that the file could
    // not be opened; the warning is then formatted from the path alone.
    if (std::strncmp(LastErrorText, openFailurePrefix, std::strlen(openFailurePrefix)) != 0) {
      printMessage(messageWarning, LastErrorText);
      setLastErrorText(notReadText, file);
    } else {
      setLastErrorText(notOpenedText, file, std::strerror(readError));
    }
    appendInputNames(names, in.nu);
    if (printFlag) printMessage(messageWarning, LastErrorText);
    std::free(names);
    *status = -1;
    return 0;
  }

  const char* abscissa = atrajSignalName(traj, 0);
  if (abscissa != nullptr && std::strcmp(abscissa, "Index") == 0) *indexFlag = 1;
  const int result = atrajEvalInit(traj, names, in.nu, *time);
  std::free(names);

  if (result == 1 && printFlag) {
    // The list of missing names is in LastErrorText: copy it before the message that
    // holds it is formatted there.
    char missing[lastErrorTextSize];
    std::snprintf(missing, sizeof missing, "%s", LastErrorText);
    setLastErrorText(notDefinedText, file, missing);
    printMessage(messageWarning, LastErrorText);
  } else if (result == 2) {
    printMessage(messageWarning, LastErrorText);
  }
  in.firstCall = 0;
  return 0;
}

int nextInputDiscontinuity(void*, double* tNext, int* exists) {
  Atrajectory* traj = servingTrajectory();
  if (traj == nullptr || traj->eval == nullptr) return 0;
  int flag = 0;
  const double t = atrajNextDiscontinuity(traj, &flag);
  *tNext = t;
  *exists = flag;
  return 0;
}

int advanceInputDiscontinuity() {
  Atrajectory* traj = servingTrajectory();
  if (traj != nullptr) atrajUpdateDiscontinuity(traj);
  return 0;
}

int evaluateInputSignals(void*, double* time, double* u) {
  // Before a load the model's own count says how many inputs are zero.
  const int nu = slice().nu > 0 ? slice().nu : currentState().integration.nu;
  Atrajectory* traj = servingTrajectory();
  // Without a structure for every input (none built) the inputs are zero.
  if (traj == nullptr || traj->eval == nullptr || traj->eval->nSignals < nu) {
    for (int i = 0; i < nu; ++i) u[i] = 0.0;
    return 0;
  }
  if (traj->eval->dataType == realMatrix) atrajEvalRD(traj, *time, u);
  else atrajEvalD(traj, *time, u);
  return 0;
}

void freeInputSignalTrajectory() {
  InputSignalState& in = slice();
  atrajFree(in.trajectory);
  in.trajectory = nullptr;
}
