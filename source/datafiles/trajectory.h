// A trajectory: named signals over an abscissa, stored in data matrices
// "data_1" ... "data_n" with a table "dataInfo" that places every signal. The
// in-memory form of a result file and of the input-signal file, and on disk a
// matrix file of class "Atrajectory" (version 1.1; 1.0 and a class-less single
// numeric matrix are read too).
//
// Writers and initialisers return 0 or 1, readers and constructors the object or
// null; the error text is left in LastErrorText and nothing is printed.
#pragma once

#include <cstdio>

#include "datafiles/amatrix.h"

struct AtrajEval;

// Storage kinds of the data matrices.
enum AtrajDataKind {
  atrajFloat = 0,      // realMatrix
  atrajDouble = 1,     // doubleMatrix
  atrajFloatRows = 2,  // realRowMatrix (re-readable)
  atrajDoubleRows = 3, // doubleRowMatrix (re-readable)
};

struct Atrajectory {
  char* header;         // description of the file's class matrix (owned), or null
  int nData;            // number of data matrices
  Amatrix name;         // charMatrix "name": one signal name per row, row 1 the abscissa
  Amatrix description;  // charMatrix "description"
  Amatrix info;         // integerMatrix "dataInfo", 4 columns
  Amatrix* data;        // nData matrices "data_1" ... (owned)
  AtrajEval* eval;      // evaluation structure (owned), built on demand
  int nPoints;          // resampling points of the evaluation; 201 after initialisation
};

// A file kept open for re-reading while another process appends to its last
// data matrix (row kinds only).
struct AtrajReadPosition {
  long beforeLast;      // file offset just before the header of the last data matrix
  long afterLast;       // file offset just after its last row read
  AmatFile file;        // the open reading handle
  Atrajectory* traj;    // the trajectory read from it, null when detached
};

// Frees an evaluation structure with all its records (trajectory_eval.cpp).
void atrajEvalDestroy(AtrajEval* eval);

int atrajInit(Atrajectory* traj, int nData, int kind);
Atrajectory* atrajNew(int nData, int kind);
int atrajResize(Atrajectory* traj, int nDataNew, int kind);
void atrajClear(Atrajectory* traj);
void atrajFree(Atrajectory* traj);

Atrajectory* atrajRead(const char* path, int kind, AtrajReadPosition* position);
Atrajectory* atrajReadFile(const char* path, int kind);
// Rows gained by the last data matrix since the previous read, 0 when none.
int atrajReread(AtrajReadPosition* position);
// Closes the kept handle and detaches the trajectory; the stream closed or null.
std::FILE* atrajRereadClose(AtrajReadPosition* position);

int atrajWrite(const char* path, Atrajectory* traj, int binary);
// index >= 0: writes up to data matrix index (from 0) and starts it row-wise;
// index < 0: writes the whole trajectory and closes the file.
int atrajPutOpen(const char* path, Atrajectory* traj, int index, int binary,
                 AmatPutFile* handle);
int atrajPutRowR(AmatPutFile* handle, const float* row);
int atrajPutRowD(AmatPutFile* handle, const double* row);
int atrajPutClose(AmatPutFile* handle, Atrajectory* traj, int index);
