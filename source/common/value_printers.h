// Value printers of the model's diagnostic lines. Each prints information lines
// through printMessageLine; names are cut to 160 characters.
#pragma once

// "%.160s %.16G" (the level is not used).
void printNameValueLevel(int level, const char* name, double x);
// The same, level 0.
void printNameValue(const char* name, double x);
// The same, returning 0 (for use inside expressions).
int printNameValueResult(const char* name, double x);
// The text as one line (the level is not used).
void printLineLevel(int level, const char* text);
// "%.160s %li".
void printNameInteger(const char* name, int i);
// "  %.160s[%li, %li] = %G".
void printMatrixElement(const char* name, int i, int j, double x);
// The name, " = {", the values "%G" separated by ", ", and "}" as one line; a line
// longer than the 997 characters the message service prints whole is cut after the
// last value that fits and ended with "...}".
void printVector(const char* name, const double* v, int n);
// The name and "{", then one line per row (values "%G" separated by ", ", a line
// longer than 200 characters is printed and continued on the next), rows separated by
// ",", and "};". values are row-major, rows x columns.
void printMatrix(const char* name, const double* values, int rows, int columns);
// column[index[k] - 1] := values[k] for k = 0..n-1 (1-based indices; an index outside
// 1..rows is skipped).
void scatterIntoColumn(double* column, int rows, const double* values, const int* index, int n);
// Two empty services of the set.
void modelServiceNoop();
int modelServiceNoopZero();
