// The multi-simulation of -m and -M: one run of the model per line of a csv input file,
// whose header names the initial-value entries the line's numbers replace; the values
// of the outputs named in an output header file are appended as one line per run to
// an output file. A name made of "#" and a number stands for an inherited descriptor.
#pragma once

#include <cstdio>

#include "datafiles/simulator_settings.h"

struct CommandLine;

// Longest token of a header file (characters); a longer one ends the process.
constexpr int multiTokenLength = 898;
// The buffer a header token is read into.
constexpr int multiTokenBufferSize = 900;

// Reads the next token of a header record into buffer (size bytes). A newline or
// carriage return at the token's start ends the record: the line ends are skipped and 0
// is returned (0 also at the end of the file). A token in double quotes ends at the
// closing quote (quoted := 1), any other at a tab, line end, blank, comma, semicolon or
// the end of the file (quoted := 0); the separators after it up to the line end are
// skipped. quoted may be null. A token longer than 898 characters prints "Too long
// variable name for multi-simulation" and returns -1 (the caller ends with exit code 1).
int readMultiToken(std::FILE* file, char* buffer, int size, int* quoted);

// Runs the multi-simulation after the input file was read into settings: the three
// files of the command line, one run (settings to state, input signals, checks,
// verify file, initial values, simulation) per line. Returns the exit code the program
// ends with: 0 when the input is exhausted or a file could not be opened (the caller
// then runs the closing routine with success), 2 after a failure that ends the program
// (the closing routine with failure), 1 after a header token that is too long (the
// process ends without the closing routine).
int runMultiSimulation(const CommandLine& line, SimulatorSettings* settings, int* indexFlag);
