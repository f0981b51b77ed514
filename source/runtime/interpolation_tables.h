// Interpolation tables: the registry of InterpolationTable records addressed by id, their
// initialisation from an inline array, a table file or the built-in usertab list, the
// cache of table files, and the one- and two-dimensional and time interpolation that
// reads them.
//
// Table data are never copied: a record points into the cached file matrices, the
// usertab list or the caller's own array. An inline table (neither name given) must
// therefore outlive every use of its id. Names of file tables point to the copies the
// cache keeps, so callers may pass texts that live only for the call.
#pragma once

// One table. Element (i, j), 0-based, lies at data[i + j*rows] when columnWise is 1 and
// at data[i*columns + j] when it is 0.
struct InterpolationTable {
  const char* tableName;   // name for messages ("NoName" for an inline table)
  const char* fileName;    // file of a file table, else as passed or "NoName"
  const double* data;      // the elements (not owned)
  double startTime;        // time tables: instant the table starts [s]; 0 after init
  double timeOffset;       // time tables: shift of the current period [s]; 0 after init
  int columnWise;          // storage order: 1 column by column, 0 row by row
  int nipo;                // 0 time table, 1 one-dimensional, 2 two-dimensional
  int extrapolation;       // time tables: 0 hold, 1 extrapolate, 2 periodic; 1 after init
  int nipoType;            // 0 linear, 1 spline
  int timeEventState;      // time tables: 0 inside, 1 before start, 2 before x_1, 3 after x_n
  int size[3];             // rows, columns, 0
  int interval[3];         // cached interval index per direction (1-based)
};

constexpr int maxInterpolationTables = 800;

// The registry (one process-wide array, as the ids that models keep in their parameters
// address it) and the highest id in use (-1: none).
extern InterpolationTable InterpolationTables[maxInterpolationTables];
extern int LastTableId;

// Integers that arrive as doubles: nearest, halves away from zero; values that do not fit
// an int become INT_MIN (rejected by every range check).
int roundTableInteger(double value);

// Element (i, j), 1-based, of a table's storage.
inline double tableElement(const double* data, int columnWise, int rows, int columns, int i,
                           int j) {
  return columnWise ? data[(i - 1) + (j - 1) * rows] : data[(i - 1) * columns + (j - 1)];
}
inline double tableElement(const InterpolationTable& t, int i, int j) {
  return tableElement(t.data, t.columnWise, t.size[0], t.size[1], i, j);
}

// Registry and initialisation ----------------------------------------------------------

// Checks a table and gives it the next id; returns the id, or -2 after the model error
// report (which does not return). nipo, nipoType and columnWise are rounded. Neither name
// given: the inline table (table, nRow, nColumn, columnWise). Only a table name: usertab.
// Both: the named matrix of the table file (read once per process).
double trvTableInit(double nipo, double nipoType, const char* tableName, const char* fileName,
                    const double* table, int nRow, int nColumn, double columnWise);

// Looks tableName up in the built-in list (TestTable_1 to TestTable_3); 0 with size,
// storage order (0, row by row) and data, or the model error report.
int usertab(const char* tableName, int nipo, int size[2], int* columnWise, const double** data);

// Empties the registry (the file cache is kept).
void trvTableReset();
// Releases every cached file and matrix and empties the registry.
void trvTableFreeFiles();

// Element (1,1) and the last element of the first column; an id out of range leaves the
// range message in LastErrorText and returns 0.0 without a model error.
double trvTableMinAbscissa(int id);
double trvTableMaxAbscissa(int id);

// Prints the registry: file name, table name and size of every table.
void trvTableList();

// The table files read so far (the cache), in the order they were read, so that no
// output of the run is written over one. k from 0; null after the last.
const char* tableFileName(int k);

// Fails the interpolation of id (range of the registry) with the model error report.
const InterpolationTable& checkedTable(int id);

// One- and two-dimensional interpolation ------------------------------------------------

// Column icol of a 1D table at u, and its first to third total derivatives.
double trvTableIpo(double id, double icol, double u);
double trvTableIpoDer(double id, double icol, double u, double der_u);
double trvTableIpoDerDer(double id, double icol, double u, double der_u, double der2_u);
double trvTableIpoDerDerDer(double id, double icol, double u, double der_u, double der2_u,
                            double der3_u);
// A 2D table at (u1, u2), and its first total derivatives.
double trvTable2DIpo(double id, double u1, double u2);
double trvTable2DIpoDer(double id, double u1, double u2, double der_u1, double der_u2);
double trvTable2DIpoDerDer(double id, double u1, double u2, double der_u1, double der_u2,
                           double der2_u1, double der2_u2);

// Akima cubic of interval i (1: the virtual interval below x_1, 2..n: [x_(i-1), x_i],
// n+1: the virtual interval above x_n) of column icol; returns the reference abscissa x_L
// and writes c[0..3] of ((c3 v + c2) v + c1) v + c0, v = u - x_L.
double trvTableSegment(const double* data, int i, int icol, int columnWise, int rows,
                       int columns, double c[4]);

// Akima's bivariate surface of a 2D table (storage as the table) in cell (IX, IY)
// (1 below the first abscissa, LX+1 / LY+1 above the last); kind 0 the value, 1 the first
// total derivative with der_u1, der_u2. Fails only for grids with a single abscissa.
double trvTableSurface(int IX, int IY, double u1, double u2, const double* data, int rows,
                       int columns, int columnWise, int kind, double der_u1, double der_u2);

// Time tables -----------------------------------------------------------------------------

// A time table shifted to startTime with extrapolation 0 hold, 1 extrapolate, 2 periodic;
// registers the first time event. Returns the id or -2.
int trvTableTimeInit(double startTime, int nipoType, int extrapolation, const char* tableName,
                     const char* fileName, const double* table, int nRow, int nColumn,
                     int columnWise);
// Column icol at time t; the interval advances and events register only at event calls.
double trvTableTimeIpo(int id, int icol, double t);
// The simple pair: no start time or extrapolation mode, the event flag passed in.
double trvTableTimeInitSimple(double t, double nipoType, const char* tableName,
                              const char* fileName, const double* table, int nRow,
                              int nColumn, double columnWise);
double trvTableTimeIpoSimple(double id, double icol, double t, int eventFlag);
