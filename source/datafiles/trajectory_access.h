// Reading values out of a trajectory: the signal count and names, the abscissa range,
// and the rows of all signals at one abscissa row (a trajectory of one or two data
// matrices, as a result file is). Results 0 or 1 with the text in LastErrorText;
// nothing is printed.
#pragma once

struct Atrajectory;

// Sets nPoints to n when n > 1, else does nothing.
void atrajSetNpoints(Atrajectory* traj, int n);
// Number of signals (rows of "name").
int atrajNsignals(const Atrajectory* traj);
// Name or description of signal i (from 0); null when i is out of range.
const char* atrajSignalName(const Atrajectory* traj, int i);
const char* atrajSignalDescription(const Atrajectory* traj, int i);
// Rows of "data_1" (nData 1) or of the second data matrix (nData 2); else -1.
int atrajNrow(const Atrajectory* traj);
// First and last abscissa value of the first non-empty data matrix of the first two;
// 0 when both are empty.
double atrajFirstAbscissa(const Atrajectory* traj);
double atrajLastAbscissa(const Atrajectory* traj);

// Values of signals start..end-1 at data row irow, each with its dataInfo sign. With
// two data matrices irow indexes the second; signals of "data_1" give its first row.
// D: doubleMatrix, realRowMatrix and doubleRowMatrix data; R: realMatrix and
// realRowMatrix data.
int atrajGetRowDsub(const Atrajectory* traj, int irow, double* values, int start, int end);
int atrajGetRowRsub(const Atrajectory* traj, int irow, float* values, int start, int end);
int atrajGetRowD(const Atrajectory* traj, int irow, double* values);
int atrajGetRowR(const Atrajectory* traj, int irow, float* values);
