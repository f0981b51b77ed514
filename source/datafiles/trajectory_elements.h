// Element access of the numeric data matrices of a trajectory, whatever their storage
// type: column by column (realMatrix, doubleMatrix) or one row array per abscissa
// value (realRowMatrix, doubleRowMatrix). Shared by the accessors, the evaluation and
// the signal pairs.
#pragma once

#include "datafiles/amatrix.h"
#include "datafiles/trajectory.h"

// Element (i, j) (from 0) of a numeric matrix, widened to double; 0 for other types.
inline double atrajElement(const Amatrix& m, int i, int j) {
  switch (m.type) {
    case integerMatrix: return static_cast<const int*>(m.data)[i + j * m.nrow];
    case realMatrix: return static_cast<const float*>(m.data)[i + j * m.nrow];
    case doubleMatrix: return static_cast<const double*>(m.data)[i + j * m.nrow];
    case realRowMatrix: return static_cast<float* const*>(m.data)[i][j];
    case doubleRowMatrix: return static_cast<double* const*>(m.data)[i][j];
    default: return 0.0;
  }
}

// Element (i, j) of the dataInfo matrix (from 0).
inline int atrajInfo(const Atrajectory* traj, int i, int j) {
  return static_cast<const int*>(traj->info.data)[i + j * traj->info.nrow];
}

// Number of signals: rows of "name" (0 when there are none).
inline int atrajSignalCount(const Atrajectory* traj) {
  return traj != nullptr && traj->name.data != nullptr ? traj->name.nrow : 0;
}
