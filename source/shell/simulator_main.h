// The simulator driver: options, actions, exit code.
#pragma once

#include "datafiles/simulator_settings.h"

struct HostRecord;

// Exit codes of a run.
enum ExitCode {
  exitSuccess = 0,         // the action succeeded; also after -e, -h
  exitDriverError = 1,     // the integration driver ended with its internal error status
  exitFailure = 2,         // option errors, set-up failures, every failure of the action
};

// Actions of the command line.
enum RunAction {
  actionExamples = 0,      // -e
  actionUsage = 1,         // -h
  actionWriteInput = 2,    // -i
  actionLinearize = 3,     // -l
  actionInitialValues = 4, // -t
  actionSimulate = 5,      // -s (default), -m, -M
};

// Runs the program for one command line; returns the exit code (0, 1 or 2).
// hostRecord: the record of an embedding host, or null.
int simulatorMain(int argc, char** argv, HostRecord* hostRecord);
// simulatorMain without a host record.
int simulatorRun(int argc, char** argv);

// Brings the input signals up to date at the current time and copies them into the
// values of the image's input entries. mode 1 prints the loader's warnings.
// 0 ok, 1 an input discontinuity lies before the current time, other non-zero values
// from the input-signal loader.
int updateInputSignals(const char* file, SimulatorSettings* s, int mode, int* indexFlag);

// The end of a simulation by the driver's last status: the exit code, and in *success
// the value the closing routine and the status files get. 1: exit 0, success; 2: exit 2,
// failure; any other status (the driver's internal error): exit 1, reported as failed.
int simulationOutcome(int runStatus, int* success);

// The usage text (formatted with the program base name, no newline after its last line)
// and the examples text.
void formatUsageText(char* buffer, int size, const char* programName);
extern const char* const ExamplesText;
