// Evaluation of trajectory signals at an abscissa value: the evaluation structure with
// its set-up, the interval and discontinuity bookkeeping of every data matrix in use,
// the evaluators of the four storage types and the convex Hermite spline.
//
// The evaluators allocate nothing and search from the interval of the previous call,
// so evaluations at increasing abscissa values cost a constant amount per matrix and
// signal; all allocation happens in atrajEvalInit.
#include "datafiles/trajectory_eval.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/messages.h"
#include "datafiles/trajectory.h"
#include "datafiles/trajectory_access.h"
#include "datafiles/trajectory_elements.h"

namespace {

const char* const storageText =
    "Not possible to allocate enough storage (= %ld bytes) to build\n"
    "internal datastructure for fast evaluation of a trajectory.\n";
const char* const unknownInterpolationText =
    "Interpolation type = %d of signal \"%.400s\" is unknown.\n";
const char* const wrongTypeText = "Signal \"%.400s\" has not type \"%.400s\".\n";

// Absolute tolerance of the interpolation formulas: float and double data.
constexpr float floatTolerance = 1.1920929e-5f;
constexpr double doubleTolerance = 2.220446049250313e-14;

// Type names of the type message of atrajEvalInit.
const char* typeName(int type) {
  static const char* const names[] = {"voidMatrix",   "integerMatrix", "realMatrix",
                                      "doubleMatrix", "charMatrix",    "realRowMatrix",
                                      "doubleRowMatrix"};
  return type >= 0 && type <= 6 ? names[type] : "?????";
}

bool isNumericType(int type) {
  return type == realMatrix || type == doubleMatrix || type == realRowMatrix ||
         type == doubleRowMatrix;
}

bool isRowType(int type) { return type == realRowMatrix || type == doubleRowMatrix; }

// ---------------------------------------------------------------------------
// Element access by storage: S the stored scalar, Rows the row storage.
template <typename S, bool Rows>
S xAt(const AtrajEvalMatrix& m, int i) {
  if constexpr (Rows) return static_cast<S* const*>(m.abscissa)[i][0];
  else return static_cast<const S*>(m.abscissa)[i];
}

template <typename S, bool Rows>
S yAt(const AtrajEvalSignal& s, int i) {
  if constexpr (Rows) return static_cast<S* const*>(s.values)[i][s.column];
  else return static_cast<const S*>(s.values)[i];
}

// ---------------------------------------------------------------------------
// The convex Hermite spline of orders 1 to 4. The curve between the points L and R
// around the polygon vertex V is x(s) = xM + s h + X(s^2) r, y(s) = yM + s dy +
// X(s^2) (yV - yM), s in [-1, 1], M the midpoint of L and R; X(1) = 0, so the curve
// passes through L and R. Y gives the derivative of X(s^2): d/ds X(s^2) = s Y(s^2).
struct HermiteOrder {
  double c[5];        // X(w) = c0 + c1 w + ... + ck w^k
  double d[4];        // Y(w) = d0 + d1 w + ... + d(k-1) w^(k-1)
  double threshold;   // the Newton start test: r T > sgn(r) (v - xM)
};

const HermiteOrder hermiteOrders[4] = {
    {{0.5, -0.5}, {-1.0}, 0.625},
    {{0.625, -0.75, 0.125}, {-1.5, 0.5}, 0.6875},
    {{0.6875, -0.9375, 0.3125, -0.0625}, {-1.875, 1.25, -0.375}, 0.7265625},
    {{0.7265625, -1.09375, 0.546875, -0.21875, 0.0390625}, {-2.1875, 2.1875, -1.3125, 0.3125},
     -1.0},
};

constexpr int newtonSteps = 49;

template <typename T>
T polynomial(const double* coefficients, int degree, T w) {
  T value = static_cast<T>(coefficients[degree]);
  for (int j = degree - 1; j >= 0; --j) value = value * w + static_cast<T>(coefficients[j]);
  return value;
}

// y on the straight line through (x0, y0) and (x1, y1) at v, anchored at x0;
// whenZero when the abscissa difference is within eps.
template <typename T>
T linear(T v, T x0, T y0, T x1, T y1, T eps, T whenZero) {
  const T d = x1 - x0;
  if (-eps <= d && d <= eps) return whenZero;
  return y0 + (v - x0) * ((y1 - y0) / d);
}

struct Point {
  int row;   // a data row, or -1 for a midpoint
  int row2;  // the second row of a midpoint
};

// The spline value at v inside the segment [a, b], v in interval [i, i+1].
template <typename S, bool Rows, typename T>
T hermite(const AtrajEvalMatrix& m, const AtrajEvalSignal& s, int order, int a, int b, int i,
          T v, T eps) {
  auto x = [&](int r) { return static_cast<T>(xAt<S, Rows>(m, r)); };
  auto y = [&](int r) { return static_cast<T>(yAt<S, Rows>(s, r)); };
  if (b - a + 1 <= 2) return linear(v, x(a), y(a), x(a + 1), y(a + 1), eps, y(a + 1));

  // The vertex V and the points L and R (rows or midpoints of two rows).
  auto px = [&](Point p) { return p.row2 < 0 ? x(p.row) : (x(p.row) + x(p.row2)) / T(2); };
  auto py = [&](Point p) { return p.row2 < 0 ? y(p.row) : (y(p.row) + y(p.row2)) / T(2); };
  const int j = i - a;
  const Point mid{i, i + 1};
  int vertex;
  Point left;
  if (j > 0 && v >= px(mid) && i + 2 <= b) {
    vertex = i + 1;
    left = mid;
  } else if (j > 0) {
    vertex = i;
    left = i - 1 > a ? Point{i - 1, i} : Point{a, -1};
  } else {
    vertex = a + 1;
    left = Point{a, -1};
  }
  const Point right = vertex + 1 < b ? Point{vertex, vertex + 1} : Point{b, -1};

  const T xL = px(left), yL = py(left), xR = px(right), yR = py(right);
  const T xM = (xL + xR) / T(2), yM = (yL + yR) / T(2);
  const T h = (xR - xL) / T(2), dy = (yR - yL) / T(2);
  const T r = x(vertex) - xM;
  const T yV = y(vertex) - yM;
  const HermiteOrder& k = hermiteOrders[order - 1];

  // Newton's method on x(s) = v.
  const T sgn = r > T(0) ? T(1) : r < T(0) ? T(-1) : T(0);
  T sv = r * static_cast<T>(k.threshold) > sgn * (v - xM) ? (r >= T(0) ? T(-1) : T(1)) : T(0);
  for (int step = 0; step < newtonSteps; ++step) {
    const T w = sv * sv;
    const T delta = (v - xM - sv * h - polynomial(k.c, order, w) * r) /
                    (h + sv * polynomial(k.d, order - 1, w) * r);
    sv = sv + delta;
    if (delta <= eps && -delta <= eps) return yM + sv * dy + polynomial(k.c, order, sv * sv) * yV;
  }
  return linear(v, x(i), y(i), x(i + 1), y(i + 1), eps, y(i + 1));
}

// ---------------------------------------------------------------------------
// The evaluators: S the stored scalar, Rows the row storage, T the arithmetic (float
// for the float evaluator, so that every intermediate result is rounded to float).
// store(k, value) hands out value k.
template <typename S, bool Rows, typename T, typename Store>
int evaluate(Atrajectory* traj, T v, int expectedType, T eps, Store store) {
  AtrajEval* e = traj != nullptr ? traj->eval : nullptr;
  if (e == nullptr) {
    setLastErrorText("Trajectory has no data.\n");
    return 1;
  }
  auto failAll = [&]() {
    for (int k = 0; k < e->nSignals; ++k) store(k, T(0));
    return 1;
  };
  if (e->dataType != expectedType) {
    const char* first = e->nSignals > 0 && e->signals[0].name ? e->signals[0].name : "";
    setLastErrorText(wrongTypeText, first,
                     expectedType == realMatrix || expectedType == realRowMatrix ? "realMatrix"
                                                                                 : "doubleMatrix");
    return failAll();
  }

  // Interval update of every matrix in use (an empty segment has no interval).
  for (int r = 0; r < e->nInUse; ++r) {
    AtrajEvalMatrix& m = e->matrices[r];
    const int a = m.segmentStart, b = m.segmentEnd;
    if (b < a || m.nrow == 0) continue;
    int i = m.interval < a ? a : m.interval > b ? b : m.interval;
    if (v >= static_cast<T>(xAt<S, Rows>(m, i))) {
      int j = i + 1;
      while (j <= b && v > static_cast<T>(xAt<S, Rows>(m, j))) ++j;
      i = j <= b ? j - 1 : b;
    } else {
      int j = i - 1;
      while (j > a && static_cast<T>(xAt<S, Rows>(m, j)) > v) --j;
      i = j >= a ? j : a;
    }
    m.interval = i;
  }

  for (int k = 0; k < e->nSignals; ++k) {
    const AtrajEvalSignal& s = e->signals[k];
    const AtrajEvalMatrix* m = s.matrix;
    if (m == nullptr || m->nrow == 0) {
      store(k, T(0));
      continue;
    }
    auto x = [&](int r) { return static_cast<T>(xAt<S, Rows>(*m, r)); };
    auto y = [&](int r) { return static_cast<T>(yAt<S, Rows>(s, r)); };
    const int a = m->segmentStart, b = m->segmentEnd, i = m->interval;
    const bool line = s.extrapolation == 1 && a != b;
    T value;
    if (b < a) {
      value = y(b);
    } else if (v < x(a)) {
      value = line ? linear(v, x(a), y(a), x(a + 1), y(a + 1), eps, y(a + 1)) : y(a);
    } else if (v >= x(b)) {
      value = line ? linear(v, x(b), y(b), x(b - 1), y(b - 1), eps, y(b)) : y(b);
    } else if (s.interpolation < 0 || s.interpolation > 4) {
      setLastErrorText(unknownInterpolationText, s.interpolation, s.name ? s.name : "");
      return failAll();
    } else if (Rows || s.interpolation == 0) {
      value = linear(v, x(i), y(i), x(i + 1), y(i + 1), eps, y(i + 1));
    } else {
      value = hermite<S, Rows, T>(*m, s, s.interpolation, a, b, i, v, eps);
    }
    store(k, s.sign < 0 ? -value : value);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Set-up.

// Marks every matrix record free and clears the counts, the flag and the time.
void emptyStructure(AtrajEval* e) {
  std::free(e->signals);
  e->signals = nullptr;
  for (int r = 0; r < e->nMatrices; ++r) {
    e->matrices[r] = AtrajEvalMatrix{};
    e->matrices[r].recordOfMatrix = -1;
    e->matrices[r].matrixOfRecord = -1;
  }
  e->nInUse = 0;
  e->nSignals = 0;
  e->discontinuity = 0;
  e->discontinuityTime = 0.0;
}

// Allocates size bytes of zeroed storage; null with the storage message.
void* allocate(std::size_t count, std::size_t size) {
  void* p = std::calloc(count > 0 ? count : 1, size);
  if (p == nullptr) setLastErrorText(storageText, static_cast<long>(count * size));
  return p;
}

// The structure of the trajectory, allocated or made fit for its data matrices; null
// on failure (message set).
AtrajEval* structureOf(Atrajectory* traj) {
  AtrajEval* e = traj->eval;
  if (e != nullptr && e->nMatrices != traj->nData) {
    atrajEvalDestroy(e);
    traj->eval = e = nullptr;
  }
  if (e == nullptr) {
    e = static_cast<AtrajEval*>(allocate(1, sizeof(AtrajEval)));
    if (e == nullptr) return nullptr;
    e->matrices = static_cast<AtrajEvalMatrix*>(
        allocate(static_cast<std::size_t>(traj->nData), sizeof(AtrajEvalMatrix)));
    if (e->matrices == nullptr) {
      std::free(e);
      return nullptr;
    }
    e->nMatrices = traj->nData;
    traj->eval = e;
  }
  emptyStructure(e);
  return e;
}

// Flag and time of the structure from its matrices in use; without a discontinuity
// the time is the largest of start and the last abscissa values.
void summarise(AtrajEval* e, double start) {
  e->discontinuity = 0;
  double time = start;
  for (int r = 0; r < e->nInUse; ++r) {
    const AtrajEvalMatrix& m = e->matrices[r];
    if (!m.discontinuity) continue;
    if (!e->discontinuity || m.discontinuityTime < time) time = m.discontinuityTime;
    e->discontinuity = 1;
  }
  if (!e->discontinuity) {
    for (int r = 0; r < e->nInUse; ++r) {
      const AtrajEvalMatrix& m = e->matrices[r];
      if (m.nrow > 0 && atrajAbscissa(m, m.nrow - 1) > time) time = atrajAbscissa(m, m.nrow - 1);
    }
  }
  e->discontinuityTime = time;
}

// Step 4 of the set-up for one requested name: its signal record. 0, 1 (missing), 2.
int setUpSignal(Atrajectory* traj, AtrajEval* e, AtrajEvalSignal& s, const char* name) {
  s = AtrajEvalSignal{};
  s.sign = 1;
  const int found = name != nullptr ? amatTextFind(&traj->name, name) : -1;
  if (found < 0) {
    const char* shown = name != nullptr ? name : "";
    if (std::strlen(shown) + std::strlen(LastErrorText) + 5 < lastErrorTextSize)
      appendLastErrorText("   %s\n", shown);
    return 1;
  }
  int j = atrajInfo(traj, found, 0);
  if (j == 0) j = traj->nData;
  const int k = atrajInfo(traj, found, 1);
  const long column = k < 0 ? -static_cast<long>(k) : k;
  if (j < 1 || j > traj->nData) {
    setLastErrorText("Wrong argument traj->info of function atrajEvalInit\n"
                     "(data matrix index (= %ld) is out of range 1..%ld).\n",
                     static_cast<long>(j), static_cast<long>(traj->nData));
    return 2;
  }
  const Amatrix& data = traj->data[j - 1];
  if (column < 1 || column > data.ncol) {
    setLastErrorText("Wrong argument traj->info of function atrajEvalInit\n"
                     "(column (= %ld) is out of range 1..%ld).\n",
                     column, static_cast<long>(data.ncol));
    return 2;
  }
  AtrajEvalMatrix& owner = e->matrices[j - 1];
  if (owner.recordOfMatrix < 0) {
    owner.recordOfMatrix = e->nInUse;
    e->matrices[e->nInUse].matrixOfRecord = j - 1;
    ++e->nInUse;
  }
  s.matrix = &e->matrices[owner.recordOfMatrix];
  s.sign = k < 0 ? -1 : 1;
  s.interpolation = atrajInfo(traj, found, 2);
  s.extrapolation = atrajInfo(traj, found, 3);
  s.name = atrajSignalName(traj, found);
  s.column = static_cast<int>(column) - 1;
  if (isRowType(data.type)) {
    s.values = data.data;
  } else if (data.type == realMatrix) {
    s.values = static_cast<const float*>(data.data) + static_cast<std::size_t>(s.column) * data.nrow;
  } else {
    s.values =
        static_cast<const double*>(data.data) + static_cast<std::size_t>(s.column) * data.nrow;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bookkeeping of one matrix record.

double atrajTolerance(int type) {
  return type == realMatrix ? 100.0 / 8388608.0 : 100.0 / 4503599627370496.0;
}

double atrajUp(double x, double eps) {
  if (x > eps) return x * (1.0 + eps);
  if (x >= -eps) return 2.0 * eps;
  return x * (1.0 - eps);
}

double atrajDown(double x, double eps) {
  if (x > eps) return x * (1.0 - eps);
  if (x >= -eps) return -2.0 * eps;
  return x * (1.0 + eps);
}

double atrajAbscissa(const AtrajEvalMatrix& m, int i) {
  switch (m.type) {
    case realMatrix: return xAt<float, false>(m, i);
    case doubleMatrix: return xAt<double, false>(m, i);
    case realRowMatrix: return xAt<float, true>(m, i);
    case doubleRowMatrix: return xAt<double, true>(m, i);
    default: return 0.0;
  }
}

int atrajLocate(AtrajEvalMatrix* m, double x) {
  const double limit = atrajUp(x, atrajTolerance(m->type));
  const int c = m->interval < 0 ? 0 : m->interval;
  int f = c;
  while (f < m->nrow && atrajAbscissa(*m, f) <= limit) ++f;
  int result;
  if (f >= m->nrow) result = m->nrow - 1;
  else if (f == c) result = c;
  else result = f - 1;
  m->interval = result < 0 ? 0 : result;
  return result;
}

void atrajSkipEqualAbscissa(AtrajEvalMatrix* m) {
  const double eps = atrajTolerance(m->type);
  int a = m->segmentStart;
  while (a + 1 < m->nrow && atrajAbscissa(*m, a + 1) <= atrajUp(atrajAbscissa(*m, a), eps)) ++a;
  // A run reaching the last row (or a start at the last row) leaves an empty segment.
  if (a + 1 >= m->nrow) a = m->nrow;
  m->segmentStart = a;
  m->interval = a;
}

double atrajFindDiscontinuity(AtrajEvalMatrix* m) {
  const double eps = atrajTolerance(m->type);
  for (int i = m->interval + 1; i < m->nrow; ++i) {
    if (atrajAbscissa(*m, i) <= atrajUp(atrajAbscissa(*m, i - 1), eps)) {
      m->segmentEnd = i - 1;
      m->discontinuity = 1;
      m->discontinuityTime = atrajAbscissa(*m, isRowType(m->type) ? i : i - 1);
      return m->discontinuityTime;
    }
  }
  m->segmentEnd = m->nrow - 1;
  m->discontinuity = 0;
  m->discontinuityTime = m->nrow > 0 ? atrajAbscissa(*m, m->nrow - 1) : 0.0;
  return m->discontinuityTime;
}

// ---------------------------------------------------------------------------
// Set-up, discontinuities and release.

int atrajEvalInit(Atrajectory* traj, const char* const* names, int nname, double t0) {
  if (traj == nullptr) {
    setLastErrorText("Argument traj=Null of function atrajEvalInit.\n");
    return 2;
  }
  if (names != nullptr && nname < 1) {
    setLastErrorText("Argument nname=%ld is wrong.\n", static_cast<long>(nname));
    return 2;
  }
  auto fail = [&]() {
    if (traj->eval != nullptr) emptyStructure(traj->eval);
    return 2;
  };
  if (traj->nData < 1 || traj->data == nullptr) {
    setLastErrorText("Trajectory has no data.\n");
    return fail();
  }
  const int type = traj->data[0].type;
  if (!isNumericType(type)) {
    setLastErrorText("Trajectory data has not real or double precision type\n"
                     "(data_%d.type = \"%.400s\").\n", 1, typeName(type));
    return fail();
  }
  for (int d = 1; d < traj->nData; ++d) {
    if (traj->data[d].type != type) {
      setLastErrorText("Trajectory has different precisions for its data matrices.\n");
      return fail();
    }
  }
  AtrajEval* e = structureOf(traj);
  if (e == nullptr) return fail();
  e->dataType = type;

  const int count = names != nullptr ? nname : atrajSignalCount(traj);
  e->signals = static_cast<AtrajEvalSignal*>(
      allocate(static_cast<std::size_t>(count), sizeof(AtrajEvalSignal)));
  if (e->signals == nullptr) return fail();
  e->nSignals = count;

  // One record per requested signal; the missing names are listed in LastErrorText.
  int result = 0;
  for (int k = 0; k < count; ++k) {
    const char* name = names != nullptr ? names[k] : atrajSignalName(traj, k);
    const bool firstMissing = result == 0;
    if (firstMissing) LastErrorText[0] = '\0';
    const int code = setUpSignal(traj, e, e->signals[k], name);
    if (code == 2) return fail();
    if (code == 1) result = 1;
  }

  // Every matrix in use located at t0, then its segment and next discontinuity. The
  // start skips a run of equal abscissa values only when it lies at t0, so that an
  // evaluation at a discontinuity time t0 uses the values after the jump while a jump
  // still ahead of t0 stays a discontinuity.
  for (int r = 0; r < e->nInUse; ++r) {
    AtrajEvalMatrix& m = e->matrices[r];
    const Amatrix& data = traj->data[m.matrixOfRecord];
    m.abscissa = data.data;
    m.nrow = data.nrow;
    m.type = data.type;
    m.interval = 0;
    m.segmentEnd = m.nrow - 1;
    m.discontinuity = 0;
    m.discontinuityTime = 0.0;
    if (m.nrow == 0) continue;
    atrajLocate(&m, t0);
    m.segmentStart = m.interval;
    if (atrajAbscissa(m, m.segmentStart) <= atrajUp(t0, atrajTolerance(m.type)))
      atrajSkipEqualAbscissa(&m);
    atrajFindDiscontinuity(&m);
  }
  summarise(e, 0.0);
  return result;
}

double atrajNextDiscontinuity(const Atrajectory* traj, int* flag) {
  if (traj == nullptr || traj->eval == nullptr) return 0.0;
  *flag = traj->eval->discontinuity;
  return traj->eval->discontinuityTime;
}

void atrajUpdateDiscontinuity(Atrajectory* traj) {
  AtrajEval* e = traj != nullptr ? traj->eval : nullptr;
  if (e == nullptr || !e->discontinuity) return;
  const double tD = e->discontinuityTime;
  for (int r = 0; r < e->nInUse; ++r) {
    AtrajEvalMatrix& m = e->matrices[r];
    if (m.nrow == 0) continue;
    const int h = atrajLocate(&m, tD);
    if (h < m.segmentEnd) continue;
    m.segmentStart = h;
    atrajFindDiscontinuity(&m);
  }
  summarise(e, tD);
}

void atrajEvalFree(Atrajectory* traj) {
  if (traj != nullptr && traj->eval != nullptr) emptyStructure(traj->eval);
}

void atrajEvalDestroy(AtrajEval* e) {
  if (e == nullptr) return;
  std::free(e->signals);
  std::free(e->matrices);
  std::free(e);
}

// ---------------------------------------------------------------------------
// Evaluators.

int atrajEvalD(Atrajectory* traj, double t, double* values) {
  return evaluate<double, false, double>(traj, t, doubleMatrix, doubleTolerance,
                                         [&](int k, double v) { values[k] = v; });
}

int atrajEvalR(Atrajectory* traj, float t, float* values) {
  return evaluate<float, false, float>(traj, t, realMatrix, floatTolerance,
                                       [&](int k, float v) { values[k] = v; });
}

int atrajEvalRD(Atrajectory* traj, double t, double* values) {
  // The float results go to the front of the array, then are widened in place from
  // the last one backwards: double k covers floats 2k and 2k+1, both already read.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(values);
  const int result = evaluate<float, false, float>(
      traj, static_cast<float>(t), realMatrix, floatTolerance,
      [&](int k, float v) { std::memcpy(bytes + sizeof(float) * k, &v, sizeof v); });
  const int n = traj != nullptr && traj->eval != nullptr ? traj->eval->nSignals : 0;
  for (int k = n - 1; k >= 0; --k) {
    float f;
    std::memcpy(&f, bytes + sizeof(float) * k, sizeof f);
    const double d = f;
    std::memcpy(bytes + sizeof(double) * k, &d, sizeof d);
  }
  return result;
}

int atrajEvalRowR(Atrajectory* traj, double t, double* values) {
  return evaluate<float, true, double>(traj, t, realRowMatrix, double(floatTolerance),
                                       [&](int k, double v) { values[k] = v; });
}

int atrajEvalRowD(Atrajectory* traj, double t, double* values) {
  return evaluate<double, true, double>(traj, t, doubleRowMatrix, doubleTolerance,
                                        [&](int k, double v) { values[k] = v; });
}
