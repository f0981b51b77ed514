// The result file of a simulation: a trajectory file ("Atrajectory" 1.1) whose
// constants go into "data_1" and whose time-varying signals are appended row by
// row to "data_2", so that the file is complete on disk after every row.
// The routines print their own errors (level 2) and return 0 or 1. The rows are
// taken from the vectors the caller passes: a values vector laid out as the integration
// driver's value vector (slot 0 the time, then the signals at their positions). The
// description comes from the signal table (shell/result_description.h).
#pragma once

struct Atrajectory;

// Data matrices of the result trajectory (numbers as in "data_%d"): the constants, one
// row at the start time and one at the stop time, and the rows written one by one.
constexpr int resultConstantsMatrix = 1;
constexpr int resultRowsMatrix = 2;

// The description of the result file (names, descriptions, dataInfo, "data_1"), kept
// between runs and made on first use (double or float data); null when out of storage.
Atrajectory* resultDescription(bool doubles);

// Empties the name, description and dataInfo matrices of the result description
// (their arrays are not owned by it); returns the description (may be null).
Atrajectory* clearResultHeader();

// No result file for this run (lres 0): nothing open, the description emptied.
void skipResultFile();

// Opens the result file with the description and writes everything up to the row-wise
// "data_2". columns: the column count of "data_2" (time included); rowIndex: for column
// c >= 1 the position of its signal in the values rows that writeResultRow gets (entry 0
// is 0), borrowed until the file is closed.
int openResultRows(const char* path, Atrajectory* description, int columns, int* rowIndex);

// Notes that the start of the integration was reported.
void markIntegrationStarted();

// Appends the pending row(s) at the time: pendingRow 1 the row of values, 2 first the
// row of preEvent (the values before an event), then the row of values; 0 nothing.
// Returns 1 when a row could not be written (its error printed) or an earlier row of
// this file could not be (nothing printed then), else 0.
int writeResultRow(int pendingRow, double time, const double* values, int valueLength,
                   const double* preEvent, int preEventLength);

// The row of values at the time as doubles (the row the real-time link receives), in
// a buffer of the result file; null when the file has no row buffer.
const double* resultRowDoubles(double time, const double* values, int valueLength);

// Frees the row buffers and closes the file; harmless when nothing is open. 1 when the
// file is not whole: its close failed (printed: the last header rewrite, the text form's
// last line) or a row of it could not be written (printed at that row), else 0.
int closeResultFile();

// Limits a value to the float range; NaN gives the negative limit.
double clampToFloat(double value);

// The fatal-signal path: when the result file is open, closes it as
// closeResultFile does and returns 1 when the start of the integration had been
// reported (the caller then prints the end report), else 0.
int closeResultFileOnSignal();
