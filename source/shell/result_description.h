// The description of the result file, built from the signal table and the output flags,
// and the opening of the file with it.
#pragma once

struct Atrajectory;

// Builds the description of the result file (names, descriptions, dataInfo,
// "data_1" with its values) from the signal table and the output flags; parameters take
// their values from the parameter vector, other constants from values[0..valueLength-1].
// columns: the column count of "data_2" (time included); rowIndex: for column c
// >= 1 the position of its signal in the values row (entry 0 is 0). indexFlag:
// the abscissa is named "Index". Null after a failure (printed).
Atrajectory* buildResultDescription(int* columns, int** rowIndex, int indexFlag,
                                    const double* parameters, const double* values,
                                    int valueLength);

// Opens the result file and writes everything up to the row-wise "data_2" (constants
// as buildResultDescription, with the current parameter vector). With lres 0 no file is
// written and 0 is returned.
int openResultFile(const char* path, int indexFlag, const double* values, int valueLength);
