// The multi-simulation of -m and -M: one run of the model per line of a csv input file,
// whose header names the initial-value entries the line's numbers replace; the values
// of the outputs named in an output header file are appended as one line per run to
// an output file. A name made of "#" and a number stands for an inherited descriptor.
#pragma once

#include "datafiles/simulator_settings.h"
#include "shell/multi_input.h"

struct CommandLine;

// Runs the multi-simulation after the input file was read into settings: the three
// files of the command line, one run (settings to state, input signals, checks,
// verify file, initial values, simulation) per line. Returns the exit code the program
// ends with: 0 when the input is exhausted (the caller then runs the closing routine
// with success), 2 after a failure that ends the program (the closing routine with
// failure: one of the three files that cannot be opened, so that no run happened, a
// failed run, an input header without columns, a field of the input that is no finite
// number, an input that ends inside a line, an output file that cannot be written or
// closed), 1 after a header token that is too long (the
// process ends without the closing routine; the files are closed and the status files
// say that the study failed).
int runMultiSimulation(const CommandLine& line, SimulatorSettings* settings, int* indexFlag);
