// Fast evaluation of chosen signals of a trajectory at an arbitrary abscissa value:
// linear or piecewise convex Hermite interpolation, extrapolation as dataInfo says,
// and the discontinuities (two rows of equal abscissa) of every data matrix in use,
// so that a caller moving forward in time can stop at each of them.
//
// Results: 0 complete, 1 partial (names missing, or a wrong type or interpolation:
// the outputs are 0), 2 error; the text is left in LastErrorText; nothing is printed.
#pragma once

struct Atrajectory;

// One data matrix in use by the requested signals.
struct AtrajEvalMatrix {
  const void* abscissa;     // the matrix's values (column storage) or its row array
  int nrow;                 // number of rows
  int type;                 // storage type (AmatrixType)
  int segmentStart;         // first row of the current continuous segment
  int segmentEnd;           // last row before the next discontinuity, or the last row
  int interval;             // current interval i: v in [x(i), x(i+1)]; the search start
  int discontinuity;        // 1 when a discontinuity lies ahead in this matrix
  double discontinuityTime; // its abscissa value; without one the last abscissa value
  int recordOfMatrix;       // at position j: the record serving data matrix j (-1 none)
  int matrixOfRecord;       // the data matrix (from 0) this record serves
};

// One requested signal.
struct AtrajEvalSignal {
  AtrajEvalMatrix* matrix;  // the record of its data matrix; null: not in the trajectory
  const void* values;       // column storage: start of its column; row storage: row array
  int interpolation;        // 0 linear, 1..4 convex Hermite spline of that order
  int extrapolation;        // -1 not defined (held like 0), 0 hold, 1 linear
  int sign;                 // +1 or -1 (sign of the dataInfo column)
  const char* name;         // the trajectory's name row, null when missing
  int column;               // column (from 0) in its data matrix
};

// The evaluation structure, owned by the trajectory (its eval field).
struct AtrajEval {
  AtrajEvalMatrix* matrices;  // one record per data matrix; those in use come first
  AtrajEvalSignal* signals;   // one record per requested signal, in request order
  int dataType;               // common storage type of all data matrices
  int nMatrices;              // number of matrix records (nData)
  int nInUse;                 // data matrices used by at least one requested signal
  int nSignals;               // number of signal records
  int discontinuity;          // 1 when a discontinuity lies ahead in some matrix in use
  double discontinuityTime;   // earliest pending one; else the largest last abscissa value
};

// Builds or rebuilds the structure for the named signals (all when names is null) and
// locates every data matrix in use at t0. 1: names missing, each listed as "   name\n"
// in LastErrorText; their values are 0. 2: error, the structure left empty.
int atrajEvalInit(Atrajectory* traj, const char* const* names, int nname, double t0);
// Values of the requested signals at t: doubleMatrix data.
int atrajEvalD(Atrajectory* traj, double t, double* values);
// The same for realMatrix data in single precision.
int atrajEvalR(Atrajectory* traj, float t, float* values);
// atrajEvalR at t rounded to float, the results widened to double in place.
int atrajEvalRD(Atrajectory* traj, double t, double* values);
// realRowMatrix and doubleRowMatrix data; every interpolation order is linear.
int atrajEvalRowR(Atrajectory* traj, double t, double* values);
int atrajEvalRowD(Atrajectory* traj, double t, double* values);
// The structure's discontinuity time, its flag into *flag; 0 (flag unchanged) when the
// trajectory has no structure.
double atrajNextDiscontinuity(const Atrajectory* traj, int* flag);
// After the caller reached the pending discontinuity: moves every matrix in use past it
// and finds the next one.
void atrajUpdateDiscontinuity(Atrajectory* traj);
// Releases the signal records and marks every matrix record free; the structure stays
// for the next atrajEvalInit (atrajClear frees it).
void atrajEvalFree(Atrajectory* traj);

// The relative abscissa tolerance of a storage type: 100 * 2^-23 for realMatrix,
// 100 * 2^-52 otherwise; up and down widen a value by it.
double atrajTolerance(int type);
double atrajUp(double x, double eps);
double atrajDown(double x, double eps);
// Abscissa value of row i of a matrix record, widened to double.
double atrajAbscissa(const AtrajEvalMatrix& record, int i);
// The row i, from the search start on, with x in [x(i), x(i+1)); it becomes the search start.
int atrajLocate(AtrajEvalMatrix* record, double x);
// Moves the segment start past a run of equal abscissa values starting there.
void atrajSkipEqualAbscissa(AtrajEvalMatrix* record);
// Finds the segment end and the next discontinuity after the search start; its time.
double atrajFindDiscontinuity(AtrajEvalMatrix* record);
