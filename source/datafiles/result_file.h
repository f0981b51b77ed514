// The result file of a simulation: a trajectory file ("Atrajectory" 1.1) whose
// constants go into "data_1" and whose time-varying signals are appended row by
// row to "data_2", so that the file is complete on disk after every row.
// The routines print their own errors (level 2) and return 0 or 1. The rows are
// taken from the vectors the caller passes: a values vector laid out as the integration
// driver's value vector (slot 0 the time, then the signals at their positions).
#pragma once

struct Atrajectory;

// Builds the description of the result file (names, descriptions, dataInfo,
// "data_1" with its values) from the signal table and the output flags; constants
// other than parameters take their values from values[0..valueLength-1].
// columns: the column count of "data_2" (time included); rowIndex: for column c
// >= 1 the position of its signal in the values row (entry 0 is 0). indexFlag:
// the abscissa is named "Index". Null after a failure (printed).
Atrajectory* buildResultDescription(int* columns, int** rowIndex, int indexFlag,
                                    const double* values, int valueLength);

// Empties the name, description and dataInfo matrices of the result description
// (their arrays are not owned by it); returns the description (may be null).
Atrajectory* clearResultHeader();

// Opens the result file and writes everything up to the row-wise "data_2" (constants
// from the values vector, as buildResultDescription). With lres 0 no file is written
// and 0 is returned.
int openResultFile(const char* path, int indexFlag, const double* values, int valueLength);

// Notes that the start of the integration was reported.
void markIntegrationStarted();

// Appends the pending row(s) at the time: pendingRow 1 the row of values, 2 first the
// row of preEvent (the values before an event), then the row of values; 0 nothing.
int writeResultRow(int pendingRow, double time, const double* values, int valueLength,
                   const double* preEvent, int preEventLength);

// The row of values at the time as doubles (the row the real-time link receives), in
// a buffer of the result file; null when the file has no row buffer.
const double* resultRowDoubles(double time, const double* values, int valueLength);

// Frees the row buffers and closes the file; harmless when nothing is open.
void closeResultFile();

// Limits a value to the float range; NaN gives the negative limit.
double clampToFloat(double value);

// The fatal-signal path: when the result file is open, closes it as
// closeResultFile does and returns 1 when the start of the integration had been
// reported (the caller then prints the end report), else 0.
int closeResultFileOnSignal();
