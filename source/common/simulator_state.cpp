// The simulator state record: the default instance, its reset, the model's work arrays
// and the libraries that a model names.
#include "common/simulator_state.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "common/state_record.h"

// Every function here that touches state goes through currentState(), so the same calls serve this
// default record or an instance's own. A reset comes first, then the work arrays are set, since
// the reset clears those pointers too; libraries are loaded on request and released at the end.
SimulatorState DefaultSimulatorState;
// Set only by the instance interface for the duration of one of its calls.
SimulatorState* CurrentSimulatorState = nullptr;

void resetSimulatorState() {
  SimulatorState& s = currentState();
  // Heap pointers in the record are zeroed, not freed, so freeModelLibraries has to run before a
  // reset that follows a load.
  memset(static_cast<void*>(&s), 0, sizeof s);
  snprintf(s.messages.logFileName, sizeof s.messages.logFileName, "?????");
  snprintf(s.messages.programName, sizeof s.messages.programName, "?????");
  s.delays.lastDelayId = -1;
  s.delays.lastDelayedDerivativeId = -1;
  s.delays.olderFamilyFlag = 1;
  s.signals.lastCategory = -1;
  s.inputSignals.firstCall = 1;
  s.kernels.dopri5FirstCall = 1;
  s.kernels.dopri8FirstCall = 1;
  s.impulses.perturbed = -1;
  snprintf(s.signals.finalStateFile, sizeof s.signals.finalStateFile, "trfinal.txt");
}

int* getModelControl() { return currentState().block.modelControl; }

double* getModelDuser() { return currentState().block.duser; }

void setModelWorkArrays(double* duser, int* modelControl) {
  SimulatorState& s = currentState();
  s.block.duser = duser;
  s.block.modelControl = modelControl;
}

void loadModelLibraries(char** names, void** handles, int load) {
  SimulatorState& s = currentState();
  if (!names) names = s.libraryNames;
  if (!names) return;
  int count = 0;
  while (names[count]) ++count;
  if (!handles) {
    // Only the record's own list gets a handle array made for it; a caller passing other names
    // without handles returns below with nothing loaded.
    if (!s.libraryHandles && load == 1 && count > 0 && names == s.libraryNames)
      s.libraryHandles = static_cast<void**>(calloc(static_cast<size_t>(count), sizeof(void*)));
    if (names == s.libraryNames) handles = s.libraryHandles;
  }
  if (!handles) return;
  for (int k = 0; k < count; ++k) {
    if (load == 1) {
      // Skipping a filled slot keeps one dlopen per handle, matched by the single dlclose; a
      // failed slot stays null and is tried again on the next load.
      if (handles[k]) continue;
      handles[k] = dlopen(names[k], RTLD_NOW | RTLD_GLOBAL);
      if (!handles[k]) {
        const char* why = dlerror();
        printMessageFormat(messageWarning, "library \"%.400s\" could not be loaded: %.400s\n",
                           names[k], why ? why : "unknown reason");
      }
    } else if (load == 0 && handles[k]) {
      dlclose(handles[k]);
      handles[k] = nullptr;
    }
  }
}

void freeModelLibraries() {
  SimulatorState& s = currentState();
  free(s.errorNormCounts);
  s.errorNormCounts = nullptr;
  s.errorNormCountLength = 0;
  // Closing comes before the free because the loop reads the handles from that array. The names
  // stay, so a later load can allocate a new one.
  loadModelLibraries(s.libraryNames, s.libraryHandles, 0);
  free(s.libraryHandles);
  s.libraryHandles = nullptr;
}

int modelStartHook() { return 0; }
