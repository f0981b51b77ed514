// The end of a run: start, progress and end reports of a simulation with their
// statistics, the terminal section, the final-state file and the closing
// routine through which every run of the program passes.
#pragma once

#include "datafiles/simulator_settings.h"

// The closing routine: terminal section and final-state file after a
// simulation, result file closed, model reset, storage freed, status files
// written, log closed and the -c command run. action: the main program's
// action code (5 simulation). commandFlag: run command through the shell.
// Returns the run's success as the status files state it: 0 also when the
// final-state file, the last result row or the close of the result file failed.
int endOfRun(int success, SimulatorSettings settings, int action, int commandFlag,
             const char* command);

// The terminal section: outputs evaluated once; for a simulation (action 5)
// the terminal call (when flag is set) and a last result row. 1 when that row could
// not be written (printed), else 0.
int callTerminalSection(int flag, int action);

// Appends the integration driver's pending row(s) to the result file (the driver's
// caller is the only writer of result rows). 1 after a failed write (printed), else 0.
int writePendingResultRow();

// Refreshes the settings image from the current run (times, entries, values). Returns 1
// when the image's entry arrays did not match the run's and were replaced by new arrays,
// which the caller then releases; the former arrays are left to their owner.
int settingsForFinalState(SimulatorSettings* settings);

// status 0: start report; 1 or 2: end report of a success or failure; 3: progress.
void integrationReport(int* status);

// flag 0: stores the start mark and returns 0; flag 1: seconds since the mark.
double elapsedSeconds(int flag);

// The processor clock in milliseconds, made monotonic across wraps.
double cpuClockTicks();
// The same for a given raw clock reading: a reading below the previous one means the
// 32-bit counter wrapped (2^32 is added from then on); -1 (no clock) gives 0.
double cpuClockTicksAt(double raw);
