// Signal pairs: one signal of a trajectory against another (or against the abscissa)
// as two equally long arrays, for a plotting or comparing client. Both point into the
// trajectory's data when that is possible; otherwise both signals are resampled on
// nPoints equidistant abscissa values plus both sides of every discontinuity.
//
// Results: 0 the arrays point into the trajectory's data (valid while it is unchanged;
// not to be freed); 1 the arrays were allocated for the caller, who frees them (free);
// 2 error, with the text in LastErrorText.
#pragma once

struct Atrajectory;

// realMatrix data, float results.
int atrajSignalXY(Atrajectory* traj, const char* xName, const char* yName, int* n, float** x,
                  float** y);
int atrajSignalOverAbscissa(Atrajectory* traj, const char* yName, int* n, float** x, float** y);

// doubleMatrix, realRowMatrix and doubleRowMatrix data, double results. The indices are
// the signals' rows (from 0); the names serve the messages. window > 0: only the last
// window of the abscissa range, resampled.
int atrajSignalXYDWindow(Atrajectory* traj, const char* xName, int xIndex, const char* yName,
                         int yIndex, int* n, double** x, double** y, double window);
int atrajSignalXYDIndex(Atrajectory* traj, const char* xName, int xIndex, const char* yName,
                        int yIndex, int* n, double** x, double** y);
int atrajSignalXYD(Atrajectory* traj, const char* xName, const char* yName, int* n, double** x,
                   double** y);
int atrajSignalOverAbscissaD(Atrajectory* traj, const char* yName, int* n, double** x,
                             double** y);
