// The control files of a supervising program: the status file that may ask the run
// to stop, and the request file whose lines a supervisor sends to the run.
#pragma once

// Checks the status file at the given time; 1 when the run is to stop, else 0.
int checkStatusAndStop(double* time);
// Consumes the request file, handing each line with the vectors (x of n states, y) to
// the request-line handler; returns the stop flag (1 after a "Stop" line).
int readRequestFile(double* time, double* x, int n, double* y);
