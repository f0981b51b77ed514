// The result file of a simulation: a trajectory file ("Atrajectory" 1.1) whose
// constants go into "data_1" and whose time-varying signals are appended row by
// row to "data_2", so that the file is complete on disk after every row.
// The routines print their own errors (level 2) and return 0 or 1.
#pragma once

struct Atrajectory;

// Builds the description of the result file (names, descriptions, dataInfo,
// "data_1" with its values) from the signal table and the output flags.
// columns: the column count of "data_2" (time included); rowIndex: for column c
// >= 1 the position of its signal in the values row (entry 0 is 0). indexFlag:
// the abscissa is named "Index". Null after a failure (printed).
Atrajectory* buildResultDescription(int* columns, int** rowIndex, int indexFlag);

// Empties the name, description and dataInfo matrices of the result description
// (their arrays are not owned by it); returns the description (may be null).
Atrajectory* clearResultHeader();

// Opens the result file and writes everything up to the row-wise "data_2".
// With lres 0 no file is written and 0 is returned.
int openResultFile(const char* path, int indexFlag);

// Notes that the start of the integration was reported.
void markIntegrationStarted();

// Appends the pending row(s) of the integration driver (two at an event point).
int writeResultRow();

// Hands the current row to the real-time link (Grid 5); 0 or 2.
int writeRealtimeRow(int* mode, double* clockTime, int* clockState);

// Frees the row buffers and closes the file; harmless when nothing is open.
void closeResultFile();

// Limits a value to the float range; NaN gives the negative limit.
double clampToFloat(double value);

// The fatal-signal path: when the result file is open, closes it as
// closeResultFile does and returns 1 when the start of the integration had been
// reported (the caller then prints the end report), else 0.
int closeResultFileOnSignal();
