// The end of a run: the start, progress and end reports of a simulation with their
// statistics, the terminal section, the final-state file, and the closing routine
// through which every run of the program passes.
#include "shell/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/bounded_copy.h"
#include "datafiles/input_file.h"
#include "datafiles/input_signals.h"
#include "datafiles/result_file.h"
#include "datafiles/settings_image.h"
#include "integration/driver_vectors.h"
#include "integration/error_norm_statistics.h"
#include "integration/integration_driver.h"
#include "integration/method_table.h"
#include "model/model_interface.h"
#include "runtime/runtime_services.h"
#include "shell/block_adapter.h"
#include "shell/block_setup.h"
#include "shell/control_files.h"
#include "shell/directory_lock.h"
#include "shell/interrupts.h"
#include "common/messages.h"
#include "shell/parameter_definitions.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "shell/status_files.h"

namespace {

// Action code of a simulation (-s).
constexpr int actionSimulate = 5;
// The node name that stands for "no node".
constexpr const char* noNodeName = "++++";

// The processor-clock timer is process-wide (it outlives a reset of the state record,
// as the platform clock does): the last raw reading, the offset added after a wrap,
// and the start mark of the integration.
struct ProcessorClock {
  double lastRaw;
  double offset;
  double startMark;
};
ProcessorClock Clock = {0.0, 0.0, 0.0};

// A 32-bit clock counter wraps after this many ticks.
constexpr double clockWrap = 4294967296.0;

// The platform's processor clock in milliseconds: the CPU time of the process (all its
// threads), which a wait or a busy machine does not advance. Intervals that pace work
// (the status file, the interrupt window) read the monotonic clock instead.
double rawClockMilliseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return -1.0;
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) * 1e-6;
}

// Copies text into buffer without its trailing blanks.
void trimTrailingBlanks(const char* text, char* buffer, std::size_t size) {
  copyBounded(buffer, size, text);
  std::size_t length = std::strlen(buffer);
  while (length > 0 && buffer[length - 1] == ' ') buffer[--length] = '\0';
}

SimulatorState& st() { return currentState(); }
IntegrationState& integration() { return currentState().integration; }

// Resets the model block and frees the run-time initial-variable arrays.
void resetModelBlock() {
  int block = 1;
  int status = 0;
  blockTerminate(&block, nullptr, &status);
  freeInitialVariables();
}

void printStatistics(int status) {
  SimulatorState& s = st();
  const IntegrationState& in = s.integration;
  const IntegrationStatistics& stats = in.stats;

  // 1. Event-rate warnings.
  if (stats.steps > 20) {
    const char* hint = status == 3
                           ? "Enable logging of events by pressing ctrl-c twice and then: "
                             "log event true\ncontinue"
                           : "Enable logging of event in Simulation/Setup/Debug/Events during "
                             "simulation";
    if (stats.stateEvents > 0.1 * stats.steps) {
      printMessageFormat(messageInformation,
                         "  WARNING: You have many state events. It might be due to "
                         "chattering.\n  %s\n",
                         hint);
    } else if (in.properties.fixedStep == 0) {
      if (stats.timeEvents > 0.091 * stats.steps) {
        printMessageFormat(messageInformation,
                           "  WARNING: You have many time events. This is probably due to "
                           "fast sampling.\n  %s\n",
                           hint);
      } else if (stats.inputEvents > 0.091 * stats.steps) {
        printMessage(messageInformation,
                     "  WARNING: You have many input events. This is probably due to fast "
                     "sampling of input.\n  If you have smooth input please contact "
                     "Pembrix.\n");
      }
    }
  }

  // 2. Error-norm statistics (printed only when they were collected).
  printErrorNormStatistics();

  // 3. Processor time of the integration.
  const double seconds = (cpuClockTicks() - Clock.startMark) * 0.001;
  s.clock.processorTime = seconds;
  char node[sizeof in.nodeName + 1];
  trimTrailingBlanks(in.nodeName, node, sizeof node);
  if (node[0] != '\0' && node[0] != ' ' && std::strcmp(node, noNodeName) != 0) {
    printMessageFormat(messageInformation,
                       "   CPU-time for integration      : %.3g seconds on node %s\n", seconds,
                       node);
  } else {
    printMessageFormat(messageInformation, "   CPU-time for integration      : %.3g seconds\n",
                       seconds);
  }

  // 4. Time per communication interval.
  if (in.gridIndex > 0) {
    printMessageFormat(messageInformation,
                       "   CPU-time for one GRID interval: %.3g milli-seconds\n",
                       1000.0 * seconds / in.gridIndex);
  }

  // 5. Counters.
  printMessageFormat(messageInformation, "   Number of result points       : %ld\n",
                     static_cast<long>(stats.outputPoints));
  printMessageFormat(messageInformation, "   Number of GRID   points       : %ld\n",
                     static_cast<long>(in.gridIndex) + 1);
  printMessageFormat(messageInformation, "   Number of (successful) steps  : %ld\n",
                     static_cast<long>(stats.steps));
  if (in.nx > 0)
    printMessageFormat(messageInformation, "   Number of F-evaluations       : %ld\n",
                       static_cast<long>(stats.fEvaluations));
  if (in.nz > 0)
    printMessageFormat(messageInformation, "   Number of H-evaluations       : %ld\n",
                       static_cast<long>(stats.crossingEvaluations));
  if (in.nx > 0)
    printMessageFormat(messageInformation, "   Number of Jacobian-evaluations: %ld\n",
                       static_cast<long>(stats.jacobianEvaluations));
  printMessageFormat(messageInformation, "   Number of (model) time events : %ld\n",
                     static_cast<long>(stats.timeEvents));
  printMessageFormat(messageInformation, "   Number of (U) time events     : %ld\n",
                     static_cast<long>(stats.inputEvents));
  printMessageFormat(messageInformation, "   Number of state    events     : %ld\n",
                     static_cast<long>(stats.stateEvents));
  printMessageFormat(messageInformation, "   Number of step     events     : %ld\n",
                     static_cast<long>(stats.stepEvents));
  const double smallest = stats.smallestStep < stats.span ? stats.smallestStep : 0.0;
  printMessageFormat(messageInformation, "   Minimum integration stepsize  : %.3g\n", smallest);
  printMessageFormat(messageInformation, "   Maximum integration stepsize  : %.3g\n",
                     stats.largestStep);
  printMessageFormat(messageInformation, "   Maximum integration order     : %ld\n",
                     static_cast<long>(stats.highestOrder));

  // 6. Block profiling (model data).
  if (BlockProfiles == nullptr || BlockProfileCount <= 0) return;
  double overhead = 0.0;
  long calls = 0;
  bool any = false;
  for (int k = 0; k < BlockProfileCount; ++k) {
    const BlockProfileRecord& p = BlockProfiles[k];
    if (p.calls <= 0) continue;
    if (!any || p.minTime < overhead) overhead = p.minTime;
    any = true;
    calls += p.calls;
  }
  if (!any) return;
  printMessageFormat(messageInformation,
                     "\nProfiling information for the blocks.\nEstimated overhead per call "
                     "%11.2f[us] total %12.3f[s]\nthe estimated overhead has been subtracted "
                     "below.\nName of block   , Block, Total CPU[s], Mean[us]    ( Min[us]    "
                     "to Max[us]    ),   Called\n",
                     overhead * 1e6, overhead * static_cast<double>(calls));
  for (int k = 0; k < BlockProfileCount; ++k) {
    const BlockProfileRecord& p = BlockProfiles[k];
    if (p.calls <= 0) continue;
    const double total = p.totalTime - overhead * p.calls;
    printMessageFormat(messageInformation,
                       "%16.16s: %5d, %12.3f, %11.2f (%11.2f to %11.2f), %8d\n",
                       p.name != nullptr ? p.name : "", k, total, total / p.calls * 1e6,
                       (p.minTime - overhead) * 1e6, (p.maxTime - overhead) * 1e6, p.calls);
  }
}

}  // namespace

double cpuClockTicksAt(double raw) {
  if (raw < Clock.lastRaw) {
    if (raw == -1.0) return 0.0;
    Clock.offset += clockWrap;
  }
  Clock.lastRaw = raw;
  return raw + Clock.offset;
}

double cpuClockTicks() { return cpuClockTicksAt(rawClockMilliseconds()); }

double elapsedSeconds(int flag) {
  if (flag == 0) {
    Clock.startMark = cpuClockTicks();
    return 0.0;
  }
  return (cpuClockTicks() - Clock.startMark) * 0.001;
}

void integrationReport(int* status) {
  SimulatorState& s = st();
  IntegrationState& in = s.integration;
  if (*status == 0) {
    char name[sizeof in.methodName + 1];
    char description[sizeof in.methodDescription + 1];
    trimTrailingBlanks(in.methodName, name, sizeof name);
    trimTrailingBlanks(in.methodDescription, description, sizeof description);
    printMessageFormat(messageInformation,
                       "\nIntegration started at T = %.10g using integration method %s\n(%s)\n",
                       s.experiment.startTime, name, description);
    if (s.experiment.grid == gridModelStep) {
      printMessage(messageInformation,
                   "   Integration runs forever under control of model (grid = 4)\n");
    } else if (s.experiment.grid == gridRealtime) {
      printMessage(messageInformation,
                   "   Integration runs forever under control of\n   realtime interface "
                   "(grid = 5)\n");
      if (s.experiment.shared == 0) {
        printMessage(messageInformation,
                     "   There is no process communication/shared memory (shared = 0)\n");
      } else if (s.experiment.shared == 1) {
        printMessage(messageInformation,
                     "   Using hardware clock, but no process communication (shared = 1)\n");
      } else {
        printMessageFormat(messageInformation,
                           "   Process communication takes place via shared memory "
                           "(memkey = %ld)\n",
                           static_cast<long>(s.experiment.memkey));
      }
    }
    Clock.startMark = cpuClockTicks();
    markIntegrationStarted();
    return;
  }
  if (*status == 3) {
    printMessageFormat(messageInformation, "Integration status probed at T = %.10g\n",
                       s.clock.time);
    printStatistics(3);
    return;
  }
  if (*status == 1 || s.experiment.grid == gridModelStep ||
      s.experiment.grid == gridRealtime) {
    in.runStatus = 1;
    printMessageFormat(messageInformation, "Integration terminated successfully at T = %.10g\n",
                       s.clock.time);
  } else {
    in.runStatus = 2;
    printMessageFormat(messageInformation,
                       "Integration terminated before reaching \"StopTime\" at T = %.3g\n",
                       s.clock.time);
  }
  in.stats.steps += in.intData.steps;
  in.stats.crossingEvaluations += in.intData.rootEvaluations;
  in.stats.jacobianEvaluations += in.intData.jacobianEvaluations;
  in.intData.steps = 0;
  in.intData.rootEvaluations = 0;
  in.intData.jacobianEvaluations = 0;
  printStatistics(*status);
}

int writePendingResultRow() {
  const IntegrationState& in = integration();
  return writeResultRow(in.pendingRow, driver::T(), driver::values(), in.valueLength,
                        driver::preEvent(), in.preEventLength);
}

int callTerminalSection(int flag, int action) {
  IntegrationState& in = integration();
  // Nothing to evaluate when the value vectors were never laid out.
  if (driver::values() == nullptr) return 0;
  int block = 1;
  int status = 0;
  if (in.ny > 0 && (action != actionSimulate || flag == 0)) {
    blockOutputs(&block, in.callStatus, &driver::T(), driver::X(), driver::XD(), driver::U(),
                 driver::Y(), &status);
  }
  if (action != actionSimulate) return 0;
  printMessage(messageInformation, "Calling terminal section\n");
  if (flag != 0) terminateIntegration();
  const int mode = 1;
  int result = 0;
  storeOutputPoint(&mode, &status, &result);
  in.pendingRow = 1;
  return writePendingResultRow();
}

int settingsForFinalState(SimulatorSettings* settings) {
  SimulatorState& s = st();
  const double now = s.clock.time;
  settings->StopTime = settings->StopTime - settings->StartTime + now;
  settings->StartTime = now;

  int np = 0, nx = 0, ny = 0, nu = 0, nw = 0, nStrings = 0;
  InitialVariable* entries = nullptr;
  const char** names = getInitialVariables(&np, &nx, &ny, &nu, &nw, &nStrings, &entries);
  const char** descriptions = getInitialVariableDescriptions();
  const int n = initialVariableCount();
  if (names == nullptr || entries == nullptr || n <= 0) return 0;

  // A matching image is refreshed in place. Any other gets new arrays of its own; its
  // former arrays belong to the caller's image and are left alone, and the caller
  // releases the new ones after writing (releaseFinalStateArrays).
  int replaced = 0;
  if (settings->ni != n || settings->variables == nullptr || settings->names == nullptr) {
    InitialVariable* variables =
        static_cast<InitialVariable*>(std::calloc(static_cast<std::size_t>(n), sizeof *variables));
    char** nameCopies = static_cast<char**>(std::calloc(static_cast<std::size_t>(n), sizeof(char*)));
    char** descriptionCopies =
        descriptions != nullptr
            ? static_cast<char**>(std::calloc(static_cast<std::size_t>(n), sizeof(char*)))
            : nullptr;
    if (variables == nullptr || nameCopies == nullptr ||
        (descriptions != nullptr && descriptionCopies == nullptr)) {
      std::free(variables);
      std::free(nameCopies);
      std::free(descriptionCopies);
      return 0;
    }
    for (int i = 0; i < n; ++i) {
      nameCopies[i] = copySettingsText(names[i] != nullptr ? names[i] : "");
      if (descriptionCopies != nullptr)
        descriptionCopies[i] = copySettingsText(descriptions[i] != nullptr ? descriptions[i] : "");
    }
    replaced = 1;
    settings->names = nameCopies;
    settings->descriptions = descriptionCopies;
    settings->variables = variables;
    settings->ni = n;
  }
  for (int i = 0; i < n; ++i) {
    if (initialVariableCategory(entries[i].flags) == categoryStringParameter) continue;
    settings->variables[i] = entries[i];
  }
  settings->np = np;
  settings->ndp = np;
  settings->nx = nx;
  settings->ny = ny;
  settings->nu = nu;
  settings->nw = nw;

  const double* values = driver::values();
  const double* parameters = parameterValues();
  const int parameterCount = s.signals.parameterElements;
  int next[9] = {0};
  for (int i = 0; i < n; ++i) {
    InitialVariable& v = settings->variables[i];
    const int category = initialVariableCategory(v.flags);
    if (category < categoryParameter || category > categoryAuxiliary) continue;
    const int k = next[category]++;
    int kind = kindContinue;
    const double* source = nullptr;
    int count = 0;
    switch (category) {
      case categoryParameter:
        source = parameters;
        count = parameterCount;
        kind = kindFixed;
        break;
      case categoryState:
        source = values != nullptr ? driver::X() : nullptr;
        count = s.integration.nx;
        break;
      case categoryStateDerivative:
        source = values != nullptr ? driver::XD() : nullptr;
        count = s.integration.nx;
        break;
      case categoryOutput:
        source = values != nullptr ? driver::Y() : nullptr;
        count = s.integration.ny;
        break;
      case categoryInput:
        source = values != nullptr ? driver::U() : nullptr;
        count = s.integration.nu;
        kind = kindFixed;
        break;
      case categoryAuxiliary:
        source = values != nullptr ? driver::W() : nullptr;
        count = s.integration.nw;
        break;
      default: break;
    }
    if (source == nullptr || k >= count) continue;
    v.value = source[k];
    v.flags = (v.flags & ~0xff) | kind;
  }
  return replaced;
}

int endOfRun(int success, SimulatorSettings settings, int action, int commandFlag,
             const char* command) {
  // The run ends here in any case: a signal recorded from now on does not start a
  // second ending from a model call of the closing routine.
  stopPolling();
  SimulatorState& s = st();
  IntegrationState& in = s.integration;
  int lastRowFailed = 0;
  // A final file (the final state, the last result row) that could not be written whole:
  // a termination that came meanwhile is then not said to have found them complete.
  bool finalFileFailed = false;
  // The final-state file once written: the point a run stopped by a supervisor
  // continues from.
  const char* continueFrom = nullptr;
  if (in.runStatus != 0) {
    // A simulation ran (also a failed one), or a linearisation succeeded.
    if (s.signals.runActive != 0) {
      const char* file = s.signals.finalStateFile;
      if (file[0] != '\0') {
        lastRowFailed = callTerminalSection(success, action);
        if (success == 0 && in.runStatus != 0) methodFreeWork();
        const int replaced = settingsForFinalState(&settings);
        printMessageFormat(messageInformation, "... \"%s\" creating (final states)\n", file);
        // A final state that cannot be written fails the run with the write's text.
        const int failed =
            s.signals.oldFormat != 0
                ? writeInputFileOld(file, s.signals.finalStateBinary, settings,
                                    finalStateDescription, driver::xScale())
                : writeInputFile(file, s.signals.finalStateBinary, settings,
                                 finalStateDescription);
        if (failed != 0) {
          printMessage(messageError, LastErrorText);
          success = 0;
          finalFileFailed = true;
        } else {
          continueFrom = file;
        }
        if (replaced != 0) {
          freeSettingsTexts(settings.names, settings.ni);
          freeSettingsTexts(settings.descriptions, settings.ni);
          std::free(settings.variables);
        }
      } else {
        methodFreeWork();
      }
    }
    if (action == actionSimulate) {
      // A result file that could not be closed whole fails the run as a final state
      // that could not be written does.
      if (closeResultFile() != 0) {
        success = 0;
        finalFileFailed = true;
      }
      freeIntegrationVectors();
    }
    resetModelBlock();
    trvTableFreeFiles();
    if (s.host.hostRecord.resetCallback != nullptr) s.host.hostRecord.resetCallback();
  } else {
    // -i, -t, and every run that failed before the integration or linearisation ran.
    in.runStatus = 0;
    if (success == 1) success = terminateIntegration();
    if (action == actionSimulate) {
      // The result file may have been opened before a later step of the set-up failed.
      if (closeResultFile() != 0) {
        success = 0;
        finalFileFailed = true;
      }
      freeIntegrationVectors();
    }
    resetModelBlock();
  }
  reportStopCause(continueFrom, s.clock.time);
  if (action == actionSimulate && s.experiment.grid == gridRealtime && success != 0)
    realtimeClose();
  freeInputSignalTrajectory();
  releaseModelBlock();
  // A last row that could not be written fails the run: the file lacks it.
  if (lastRowFailed != 0) {
    success = 0;
    finalFileFailed = true;
  }
  // The log holds every line so far (it is flushed at every line end) when the status
  // files are written, and is closed after them: a termination that came while the run
  // closed found no poll point, and the line that says so, said once the status files
  // too are written or not, names what became of all the files in the log as well.
  std::FILE* logStream = getOutputStream();
  if (logStream != nullptr) std::fflush(logStream);
  if (!writeFinalStatusFiles(&success)) finalFileFailed = true;
  reportTerminationWhileClosing(!finalFileFailed);
  closeLogFile(0);
  // The run's files are complete: the command may start the next run in this directory.
  unlockWorkingDirectory();
  if (commandFlag != 0 && command != nullptr) {
    // The command gets SIGXFSZ and SIGPIPE as the run was started with them, not as the
    // run ignores them for itself.
    restoreStartingSignals();
    // The command's own exit status does not change the run's.
    const int ignored = std::system(command);
    (void)ignored;
  }
  return success;
}
