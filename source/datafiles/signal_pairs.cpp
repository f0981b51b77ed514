// Signal pairs: the direct pair of two columns of one data matrix, and the resampled
// pair on an equidistant grid plus both sides of every discontinuity, evaluated with
// the trajectory evaluation. The float forms read realMatrix data; the double forms
// doubleMatrix, realRowMatrix and doubleRowMatrix data.
#include "datafiles/signal_pairs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "datafiles/trajectory.h"
#include "datafiles/trajectory_access.h"
#include "datafiles/trajectory_elements.h"
#include "datafiles/trajectory_eval.h"

namespace {

constexpr int resultPointers = 0;   // both arrays point into the trajectory's data
constexpr int resultCopies = 1;     // both arrays allocated for the caller
constexpr int resultError = 2;

const char* const notContainedText = "Signal \"%.400s\" is not contained in trajectory.\n";
const char* const emptyText = "Trajectory has no signals and is empty.\n";
const char* const storageText = "Not possible to allocate enough storage for a trajectory:\n%.400s\n";

// Where a signal lies.
struct SignalPlace {
  const char* name;   // as asked (for the messages)
  int index;          // its row in "name"
  int matrix;         // data matrix (from 0), or -1 for the abscissa
  int column;         // column (from 0); the abscissa column 0
  int sign;           // +1 or -1
  int interpolation;  // 0 linear, 1..4 Hermite
};

// The place of signal index; false (message set) when index is outside the names.
bool placeOf(const Atrajectory* traj, const char* name, int index, SignalPlace* p) {
  if (index < 0 || index >= atrajSignalCount(traj)) {
    setLastErrorText(notContainedText, name != nullptr ? name : "");
    return false;
  }
  p->name = name != nullptr ? name : atrajSignalName(traj, index);
  if (p->name == nullptr) p->name = "";
  p->index = index;
  const int j = atrajInfo(traj, index, 0);
  const int k = atrajInfo(traj, index, 1);
  p->matrix = j - 1;
  p->column = j == 0 ? 0 : (k < 0 ? -k : k) - 1;
  p->sign = j == 0 || k >= 0 ? 1 : -1;
  p->interpolation = atrajInfo(traj, index, 2);
  return true;
}

// Row i of the first column (the abscissa) of a data matrix.
double firstAbscissa(const Amatrix& m) { return atrajElement(m, 0, 0); }
double lastAbscissa(const Amatrix& m) { return atrajElement(m, m.nrow - 1, 0); }

// Everything one pair request needs. T is the type of the values handed out.
template <typename T>
struct PairRequest {
  Atrajectory* traj;
  SignalPlace x, y;
  double window;       // > 0: the last window of the abscissa range
  bool doubleForm;     // the double forms (window, clamps below t0, y-abscissa direct pair)
  int* n;
  T** xs;
  T** ys;
};

// The data type the form reads, or an error (result 2 with the evaluation's type text).
template <typename T>
bool typeFits(const PairRequest<T>& r) {
  const int type = r.traj->data[0].type;
  bool fits = r.doubleForm ? type == doubleMatrix || type == realRowMatrix || type == doubleRowMatrix
                           : type == realMatrix;
  for (int d = 1; d < r.traj->nData; ++d) fits = fits && r.traj->data[d].type == type;
  if (!fits)
    setLastErrorText("Signal \"%.400s\" has not type \"%.400s\".\n", r.y.name,
                     r.doubleForm ? "doubleMatrix" : "realMatrix");
  return fits;
}

// Two arrays of count values, or false (message set; nothing allocated).
template <typename T>
bool allocatePair(long count, T** xs, T** ys) {
  const std::size_t bytes = static_cast<std::size_t>(count > 0 ? count : 1) * sizeof(T);
  *xs = static_cast<T*>(std::malloc(bytes));
  *ys = static_cast<T*>(std::malloc(bytes));
  if (*xs != nullptr && *ys != nullptr) return true;
  std::free(*xs);
  std::free(*ys);
  *xs = *ys = nullptr;
  setLastErrorText(storageText, std::strerror(ENOMEM));
  return false;
}

// The direct pair out of one data matrix: pointers to two columns of column storage
// with positive signs, else copies with the signs applied.
template <typename T>
int directPair(PairRequest<T>& r) {
  const int matrix = r.x.matrix >= 0 ? r.x.matrix : r.y.matrix >= 0 ? r.y.matrix : r.traj->nData - 1;
  const Amatrix& m = r.traj->data[matrix];
  *r.n = m.nrow;
  const bool columns = m.type == realMatrix || m.type == doubleMatrix;
  if (columns && r.x.sign > 0 && r.y.sign > 0) {
    T* base = static_cast<T*>(m.data);
    *r.xs = base + static_cast<std::size_t>(r.x.column) * m.nrow;
    *r.ys = base + static_cast<std::size_t>(r.y.column) * m.nrow;
    return resultPointers;
  }
  if (!allocatePair(m.nrow, r.xs, r.ys)) return resultError;
  for (int i = 0; i < m.nrow; ++i) {
    (*r.xs)[i] = static_cast<T>(r.x.sign * atrajElement(m, i, r.x.column));
    (*r.ys)[i] = static_cast<T>(r.y.sign * atrajElement(m, i, r.y.column));
  }
  return resultCopies;
}

// Number of discontinuities of a data matrix from its first row on.
int countDiscontinuities(const Amatrix& m) {
  AtrajEvalMatrix record{};
  record.abscissa = m.data;
  record.nrow = m.nrow;
  record.type = m.type;
  int count = 0;
  for (;;) {
    atrajSkipEqualAbscissa(&record);
    atrajFindDiscontinuity(&record);
    if (!record.discontinuity) return count;
    ++count;
    record.segmentStart = record.segmentEnd + 1;
    record.interval = record.segmentStart;
  }
}

// Evaluates the requested signals at t into values (one or two of them).
template <typename T>
void evaluateAt(PairRequest<T>& r, double t, double* values) {
  if (!r.doubleForm) {
    float v[2] = {0.0f, 0.0f};
    atrajEvalR(r.traj, static_cast<float>(t), v);
    values[0] = v[0];
    values[1] = v[1];
    return;
  }
  switch (r.traj->eval->dataType) {
    case realRowMatrix: atrajEvalRowR(r.traj, t, values); break;
    case doubleRowMatrix: atrajEvalRowD(r.traj, t, values); break;
    default: atrajEvalD(r.traj, t, values); break;
  }
}

// The resampled pair.
template <typename T>
int resampledPair(PairRequest<T>& r) {
  Atrajectory* traj = r.traj;
  const bool xAbscissa = r.x.matrix < 0, yAbscissa = r.y.matrix < 0;
  const int xMatrix = xAbscissa ? (yAbscissa ? traj->nData - 1 : r.y.matrix) : r.x.matrix;
  const int yMatrix = yAbscissa ? xMatrix : r.y.matrix;
  const Amatrix& mx = traj->data[xMatrix];
  const Amatrix& my = traj->data[yMatrix];
  if (mx.nrow < 1 || my.nrow < 1) {
    setLastErrorText("Trajectory has no data.\n");
    return resultError;
  }

  // Abscissa range, then the window.
  double t0 = firstAbscissa(mx) < firstAbscissa(my) ? firstAbscissa(mx) : firstAbscissa(my);
  double t1 = lastAbscissa(mx) > lastAbscissa(my) ? lastAbscissa(mx) : lastAbscissa(my);
  if (r.doubleForm && r.window > 0) {
    if (traj->nData == 2 && traj->data[1].nrow > 0) t1 = lastAbscissa(traj->data[1]);
    if (t1 - t0 > r.window) t0 = t1 - r.window;
  }

  // The evaluation of the signals that are not the abscissa.
  const char* names[2];
  int count = 0;
  const int xSlot = xAbscissa ? -1 : count;
  if (!xAbscissa) names[count++] = atrajSignalName(traj, r.x.index);
  const int ySlot = yAbscissa ? -1 : count;
  if (!yAbscissa) names[count++] = atrajSignalName(traj, r.y.index);
  if (count == 0) names[count++] = atrajSignalName(traj, r.y.index);
  const int init = atrajEvalInit(traj, names, count, t0);
  if (init == 1) {
    setLastErrorText(notContainedText, xAbscissa || yAbscissa ? r.y.name : r.x.name);
    return resultError;
  }
  if (init == 2) return resultError;

  // Capacity: the grid and both sides of every discontinuity.
  int jumps = countDiscontinuities(mx);
  if (yMatrix != xMatrix) jumps += countDiscontinuities(my);
  const long capacity = static_cast<long>(traj->nPoints) + 2L * jumps;
  T* xs = nullptr;
  T* ys = nullptr;
  if (!allocatePair(capacity, &xs, &ys)) return resultError;

  const double eps = atrajTolerance(traj->eval->dataType);
  auto notBelowStart = [&](double v) { return r.doubleForm && v < t0 ? t0 : v; };
  const double dt = (t1 - t0) / (traj->nPoints - 1);
  const double end = notBelowStart(atrajDown(t1, eps));
  long g = 0, i = 0;
  double t = t0;
  double values[2] = {0.0, 0.0};
  auto store = [&](double at) {
    evaluateAt(r, at, values);
    xs[i] = static_cast<T>(xSlot < 0 ? at : values[xSlot]);
    ys[i] = static_cast<T>(ySlot < 0 ? at : values[ySlot]);
    ++i;
  };
  while (i < capacity) {
    int flag = 0;
    const double tD = atrajNextDiscontinuity(traj, &flag);
    const double d = notBelowStart(atrajDown(tD, eps));
    while (t <= d && i < capacity) {
      store(t);
      ++g;
      t = t0 + static_cast<double>(g) * dt;
    }
    if (i >= capacity) break;
    store(tD);
    if (tD >= end || i >= capacity) break;
    // Past the jump: the value after it at the same abscissa, and no grid point on it.
    atrajUpdateDiscontinuity(traj);
    store(tD);
    t = t0 + static_cast<double>(g) * dt;
    if (t <= atrajUp(tD, eps)) {
      ++g;
      t = t0 + static_cast<double>(g) * dt;
    }
  }
  *r.n = static_cast<int>(i);
  *r.xs = xs;
  *r.ys = ys;
  return resultCopies;
}

template <typename T>
int signalPair(PairRequest<T>& r) {
  if (r.traj->nData < 1 || r.traj->data == nullptr) {
    setLastErrorText("Trajectory has no data.\n");
    return resultError;
  }
  if (!typeFits(r)) return resultError;
  const bool xAbscissa = r.x.matrix < 0, yAbscissa = r.y.matrix < 0;
  const bool direct =
      !(r.window > 0) &&
      ((xAbscissa && r.y.interpolation == 0) ||
       (r.doubleForm && yAbscissa && r.x.interpolation == 0) ||
       (!xAbscissa && !yAbscissa && r.x.matrix == r.y.matrix && r.x.interpolation == 0 &&
        r.y.interpolation == 0));
  return direct ? directPair(r) : resampledPair(r);
}

// The row of a name in the trajectory, -1 when it lacks it.
int rowOf(const Atrajectory* traj, const char* name) {
  return name != nullptr ? amatTextFind(&traj->name, name) : -1;
}

template <typename T>
int pairByIndex(Atrajectory* traj, const char* xName, int xIndex, const char* yName, int yIndex,
                int* n, T** x, T** y, double window, bool doubleForm) {
  PairRequest<T> r{traj, {}, {}, window, doubleForm, n, x, y};
  if (!placeOf(traj, xName, xIndex, &r.x) || !placeOf(traj, yName, yIndex, &r.y))
    return resultError;
  return signalPair(r);
}

}  // namespace

int atrajSignalXY(Atrajectory* traj, const char* xName, const char* yName, int* n, float** x,
                  float** y) {
  return pairByIndex(traj, xName, rowOf(traj, xName), yName, rowOf(traj, yName), n, x, y, 0.0,
                     false);
}

int atrajSignalOverAbscissa(Atrajectory* traj, const char* yName, int* n, float** x, float** y) {
  if (atrajSignalCount(traj) == 0) {
    setLastErrorText(emptyText);
    return resultError;
  }
  return atrajSignalXY(traj, atrajSignalName(traj, 0), yName, n, x, y);
}

int atrajSignalXYDWindow(Atrajectory* traj, const char* xName, int xIndex, const char* yName,
                         int yIndex, int* n, double** x, double** y, double window) {
  return pairByIndex(traj, xName, xIndex, yName, yIndex, n, x, y, window, true);
}

int atrajSignalXYDIndex(Atrajectory* traj, const char* xName, int xIndex, const char* yName,
                        int yIndex, int* n, double** x, double** y) {
  return atrajSignalXYDWindow(traj, xName, xIndex, yName, yIndex, n, x, y, 0.0);
}

int atrajSignalXYD(Atrajectory* traj, const char* xName, const char* yName, int* n, double** x,
                   double** y) {
  return atrajSignalXYDIndex(traj, xName, rowOf(traj, xName), yName, rowOf(traj, yName), n, x, y);
}

int atrajSignalOverAbscissaD(Atrajectory* traj, const char* yName, int* n, double** x,
                             double** y) {
  if (atrajSignalCount(traj) == 0) {
    setLastErrorText(emptyText);
    return resultError;
  }
  return atrajSignalXYD(traj, atrajSignalName(traj, 0), yName, n, x, y);
}
