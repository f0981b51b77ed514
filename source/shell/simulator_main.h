// The simulator driver: options, actions, exit code.
#pragma once

// Runs the program for one command line; returns the exit code (0, 1 or 2).
// hostRecord: the record of an embedding host, or null.
int simulatorMain(int argc, char** argv, void* hostRecord);
