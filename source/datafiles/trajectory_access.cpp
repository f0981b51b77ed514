// Accessors of a trajectory and the row readers: the values of all signals at one data
// row, each with the sign of its dataInfo column.
#include "datafiles/trajectory_access.h"

#include "common/messages.h"
#include "datafiles/trajectory_elements.h"

namespace {

const char* const nDataText = "Function atrajGetRow requires traj.nData=1 or 2 and not =%d.\n";

// Row irow (from 0) of a charMatrix, or null.
const char* textRow(const Amatrix& m, int i) {
  if (m.data == nullptr || i < 0 || i >= m.nrow) return nullptr;
  return static_cast<char* const*>(m.data)[i];
}

// The first non-empty data matrix of the first two, or null.
const Amatrix* abscissaMatrix(const Atrajectory* traj) {
  for (int d = 0; d < traj->nData && d < 2; ++d)
    if (traj->data[d].data != nullptr && traj->data[d].nrow > 0) return &traj->data[d];
  return nullptr;
}

// The rows of atrajGetRowDsub and atrajGetRowRsub: checks, then one value per signal.
// T is the type of the values handed out; every numeric storage type is read.
template <typename T>
int getRows(const Atrajectory* traj, int irow, T* values, int start, int end,
            const char* form) {
  const int signals = atrajSignalCount(traj);
  if (end < start) {
    setLastErrorText("Index to atrajGetRow%ssub %d..%d is must be increasing.\n", form, start,
                     end);
    return 1;
  }
  if (start < 0 || end > signals) {
    setLastErrorText("Index to atrajGetRow%ssub %d..%d is not in range 0..%d.\n", form, start,
                     end, signals);
    return 1;
  }
  if (traj->nData != 1 && traj->nData != 2) {
    setLastErrorText(nDataText, traj->nData);
    return 1;
  }
  const Amatrix& rows = traj->data[traj->nData - 1];
  if (irow < 0 || irow >= rows.nrow) {
    setLastErrorText("irow=%d of atrajGetRow is not in range 0..%d.\n", irow, rows.nrow - 1);
    return 1;
  }
  if (start == end) return 0;
  for (int s = start; s < end; ++s) {
    const int j = atrajInfo(traj, s, 0);
    const int k = atrajInfo(traj, s, 1);
    const int column = k < 0 ? -k : k;
    double value;
    if (j == 0) {
      value = atrajElement(rows, irow, 0);
    } else if (j == traj->nData) {
      value = column >= 1 && column <= rows.ncol ? atrajElement(rows, irow, column - 1) : 0.0;
    } else {
      const Amatrix& constants = traj->data[0];
      value = constants.nrow > 0 && column >= 1 && column <= constants.ncol
                  ? atrajElement(constants, 0, column - 1) : 0.0;
    }
    values[s - start] = static_cast<T>(k < 0 ? -value : value);
  }
  return 0;
}

}  // namespace

void atrajSetNpoints(Atrajectory* traj, int n) {
  if (n > 1) traj->nPoints = n;
}

int atrajNsignals(const Atrajectory* traj) { return atrajSignalCount(traj); }

const char* atrajSignalName(const Atrajectory* traj, int i) { return textRow(traj->name, i); }

const char* atrajSignalDescription(const Atrajectory* traj, int i) {
  return textRow(traj->description, i);
}

int atrajNrow(const Atrajectory* traj) {
  if (traj->nData != 1 && traj->nData != 2) {
    setLastErrorText(nDataText, traj->nData);
    return -1;
  }
  return traj->data[traj->nData - 1].nrow;
}

double atrajFirstAbscissa(const Atrajectory* traj) {
  const Amatrix* m = abscissaMatrix(traj);
  return m != nullptr ? atrajElement(*m, 0, 0) : 0.0;
}

double atrajLastAbscissa(const Atrajectory* traj) {
  const Amatrix* m = abscissaMatrix(traj);
  return m != nullptr ? atrajElement(*m, m->nrow - 1, 0) : 0.0;
}

int atrajGetRowDsub(const Atrajectory* traj, int irow, double* values, int start, int end) {
  return getRows(traj, irow, values, start, end, "D");
}

int atrajGetRowRsub(const Atrajectory* traj, int irow, float* values, int start, int end) {
  return getRows(traj, irow, values, start, end, "R");
}

int atrajGetRowD(const Atrajectory* traj, int irow, double* values) {
  return atrajGetRowDsub(traj, irow, values, 0, atrajSignalCount(traj));
}

int atrajGetRowR(const Atrajectory* traj, int irow, float* values) {
  return atrajGetRowRsub(traj, irow, values, 0, atrajSignalCount(traj));
}
