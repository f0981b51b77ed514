// The MEXX kernel (see mexx.h): the entry RPDAX1 checks the call and cuts DUM, the core
// RPDAX2 runs the step loop, then the column routine, the substep routine, the projection
// routine with its Jacobian and matrix, the weighted norm and the Newton test.
//
// The matrices. With f_z the Jacobian of the group-1 right-hand side by the group-2 and
// group-3 components (the product area D, N1 x (N2 + N3)) and c_y that of the
// constraints by the group-1 components, the Newton iterations solve with
// S = c_y D: a correction kappa of S kappa = c moves the group-1 values by -D kappa
// (the projection along the range of f_z, the mass-weighted projection of the published
// codes when f_z = -M^-1 G^T) or the group-2 values of a substep by -kappa / e. With
// N3 = 0 S is the N2 x N2 projection matrix; with N3 > 0 the G x G augmented matrix
// [I -D; c_y 0] is factorised in place of the Jacobian and gives the same kappa.
#include "integration/kernels/mexx.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/error_texts.h"
#include "solvers/dense_lu.h"

namespace {

// Step-number sequence of the columns (Lubich, Nowak, Poehle, Engstler 1995).
constexpr int stepNumbers[mexxMaxColumns] = {2, 4, 6, 8, 10, 12, 16, 20, 24, 32, 40, 48};
constexpr int fewestColumns = 4;          // KC starts at 3 and column KC + 1 may follow
constexpr int maxStepsPerCall = 500;      // steps begun in one call
constexpr int maxConsecutiveRejections = 20;
constexpr int maxNewtonIterations = 15;   // also the exponent base of the rate test
constexpr double projectionNewtonBound = 0.1;
constexpr double substepNewtonBound = 0.01;
constexpr double startEta = 1e5;          // convergence factor before the first correction
constexpr double orderFactor = 0.9;       // a lower column must save more than 10% work
constexpr double orderRaiseFactor = 1.0;
constexpr double projectionLimit = 10.0;  // projection change accepted up to 10 * ONE
constexpr double projectionFactor = 0.9;
constexpr double projectionMinFactor = 0.45;
constexpr double initialOrder = 4.0;      // order of the first step's estimate

// Result codes of the routines below.
enum MexxResult {
  resultDone = 0,
  resultNewtonFailure = 1,
  resultSingular = 2,         // projection routine only
  resultModelFailure = 3,     // projection routine; the substep routine answers 2
};

// The kernel's views of one call: sizes, the saved state and the pieces of DUM.
struct MexxWork {
  KernelCall& c;
  MexxSavedState& m;
  int n1, n2, n3, g;
  int entries;        // entries of a table row: 2 N1 + N2
  double* table;      // entry e of row j (1-based) at table[e * KM + j - 1]
  double* jac;        // G x G Jacobian (the augmented matrix with N3 > 0)
  double* product;    // D: N1 x (N2 + N3)
  double* proj;       // N2 x N2 projection matrix and its factors (N3 = 0)
  double* scale;      // scale vector s (N1)
  double* v[4];       // four work vectors of G values
  int* pivots;        // IDUM
};

// Positions in DUM (1-based) for km columns and the group sizes.
struct MexxLayout {
  long long table, jac, product, proj, scale, vectors, needed;
};

MexxLayout layoutFor(int km, long long n1, long long n2, long long n3) {
  const long long g = n1 + n2 + n3;
  MexxLayout L{};
  L.table = 1;
  L.jac = L.table + km * (2 * n1 + n2);
  L.product = L.jac + g * g;
  L.proj = L.product + n1 * (n2 + n3);
  L.scale = L.proj + n2 * n2;
  L.vectors = L.scale + n1;
  L.needed = L.vectors + 4 * g;  // one word beyond the vectors, as the length formula has
  return L;
}

double rtolOf(const MexxWork& w, int i) { return w.c.RTOL[w.m.vectorTolerance ? i : 0]; }
double atolOf(const MexxWork& w, int i) { return w.c.ATOL[w.m.vectorTolerance ? i : 0]; }

// Weighted norm over group 1: sqrt(sum (v_i / (RTOL_i s_i + ATOL_i))^2 / N1), with v_i
// given by value(i).
template <class Value>
double weightedNorm(const MexxWork& w, Value value) {
  double sum = 0.0;
  for (int i = 0; i < w.n1; ++i) {
    const double q = value(i) / (rtolOf(w, i) * w.scale[i] + atolOf(w, i));
    sum += q * q;
  }
  return std::sqrt(sum / w.n1);
}

// One model evaluation with the request (r1, r2, r3); the callback's result (0 or 1).
int evaluate(MexxWork& w, int r1, int r2, int r3, double t, double* y, double* f) {
  w.m.request[0] = r1;
  w.m.request[1] = r2;
  w.m.request[2] = r3;
  ++w.m.counters[mexxEvaluations];
  return w.c.mexxF(w.m.callStatus, w.m.request, &t, y, f);
}

// One test of a simplified Newton iteration after its m-th correction of norm del:
// 1 converged, -1 failed (diverging, or too slow to reach the bound), 0 go on.
// previous holds max(u, DEL_(m-1)), eta the convergence factor.
int newtonTest(int m, double del, double& previous, double& eta, double u, double bound) {
  if (!std::isfinite(del)) return -1;
  if (m >= 2) {
    const double theta = del / previous;
    if (theta >= 1.0) return -1;
    if (std::pow(theta, maxNewtonIterations - m) / (1.0 - theta) * del > bound) return -1;
    eta = theta / (1.0 - theta);
  }
  previous = std::max(u, del);
  if (del * eta <= bound) return 1;
  return m >= maxNewtonIterations ? -1 : 0;
}

// The Jacobian at (t, y) (y: G values) into the Jacobian area: the group-1 rows by the
// group-2 and group-3 columns and the constraint rows by the group-1 columns, from
// AATRJ1 (INFO(5) = 1) or by differences. Uses v[1] to v[3]. 0, or resultModelFailure.
int jacobian(MexxWork& w, double t, double* y) {
  MexxSavedState& m = w.m;
  const int g = w.g, n1 = w.n1;
  double* J = w.jac;
  ++m.counters[mexxJacobians];
  if (m.useJacobian && w.c.jac != nullptr) {
    int callStatus[callStatusWords] = {7, 0, 0};
    int ld = g;
    return w.c.jac(callStatus, &t, y, J, &ld, w.c.RPAR, w.c.IPAR) != 0 ? resultModelFailure
                                                                       : resultDone;
  }
  double* base = w.v[1];
  double* perturbed = w.v[2];
  double* fp = w.v[3];
  std::fill(J, J + static_cast<long long>(g) * g, 0.0);
  if (evaluate(w, 1, 1, 1, t, y, base) != 0) return resultModelFailure;
  std::copy(y, y + g, perturbed);
  if (w.c.keepStartPoint) w.c.keepStartPoint(1);
  int result = resultDone;
  for (int j = 0; j < g && result == resultDone; ++j) {
    const double delta = std::sqrt(std::max(std::fabs(y[j]), 1e-5) * m.u);
    perturbed[j] = y[j] + delta;
    const double step = perturbed[j] - y[j];
    const bool groupOne = j < n1;
    // group-1 columns change the constraints, the others the group-1 right-hand side
    if ((groupOne ? evaluate(w, 0, 1, 1, t, perturbed, fp)
                  : evaluate(w, 2, 0, 0, t, perturbed, fp)) != 0) {
      result = resultModelFailure;
    } else {
      const int first = groupOne ? n1 : 0, last = groupOne ? g : n1;
      for (int i = first; i < last; ++i)
        J[i + static_cast<long long>(j) * g] = (fp[i] - base[i]) / step;
    }
    perturbed[j] = y[j];
  }
  if (w.c.keepStartPoint) w.c.keepStartPoint(0);
  return result;
}

// Forms D from the Jacobian and factorises S = c_y D (N3 = 0) or the augmented matrix
// (N3 > 0). 0, or resultSingular.
int factorise(MexxWork& w) {
  const int n1 = w.n1, n2 = w.n2, g = w.g, nz = w.n2 + w.n3;
  double* J = w.jac;
  double* D = w.product;
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < n1; ++i) D[i + k * n1] = J[i + (n1 + k) * g];
  int info = 0;
  if (w.n3 == 0) {
    double* S = w.proj;
    for (int l = 0; l < n2; ++l)
      for (int k = 0; k < n2; ++k) {
        double sum = 0.0;
        for (int i = 0; i < n1; ++i) sum += J[(n1 + k) + i * g] * D[i + l * n1];
        S[k + l * n2] = sum;
      }
    int n = n2;
    DGEFA(S, &n, &n, w.pivots, &info);
  } else {
    for (int c = 0; c < g; ++c)
      for (int r = 0; r < g; ++r) {
        double& a = J[r + c * g];
        if (c < n1 && r < n1) a = r == c ? 1.0 : 0.0;
        else if (c >= n1 && r < n1) a = -D[r + (c - n1) * n1];
        else if (c >= n1) a = 0.0;
      }
    int n = g;
    DGEFA(J, &n, &n, w.pivots, &info);
  }
  return info != 0 ? resultSingular : resultDone;
}

// Solves S kappa = c with the factors: b holds G values, the constraint values at
// b[N1 ..]; on return kappa is at b[N1 ..] and, when withCorrection, D kappa at b[0 .. N1).
// constraintsOnly: only the group-2 constraints count (the substeps), group 3 is zeroed.
void solveConstraints(MexxWork& w, double* b, bool withCorrection, bool constraintsOnly) {
  const int n1 = w.n1, n2 = w.n2, g = w.g;
  int job = 0;
  if (w.n3 == 0) {
    int n = n2;
    DGESL(w.proj, &n, &n, w.pivots, b + n1, &job);
    if (withCorrection)
      for (int i = 0; i < n1; ++i) {
        double sum = 0.0;
        for (int k = 0; k < n2; ++k) sum += w.product[i + k * n1] * b[n1 + k];
        b[i] = sum;
      }
  } else {
    std::fill(b, b + n1, 0.0);
    if (constraintsOnly) std::fill(b + n1 + n2, b + g, 0.0);
    int n = g;
    DGESL(w.jac, &n, &n, w.pivots, b, &job);
  }
}

// The projection routine: moves the group-1 values of y (G values) onto the constraints
// at t, with a new Jacobian and factorisation (reused by the substeps of the next step).
// resultDone, resultNewtonFailure, resultSingular or resultModelFailure.
int project(MexxWork& w, double t, double* y) {
  if (jacobian(w, t, y) != 0) return resultModelFailure;
  if (factorise(w) != 0) return resultSingular;
  double* b = w.v[3];
  double eta = startEta, previous = w.m.u;
  for (int it = 1;; ++it) {
    if (evaluate(w, 0, 1, w.n3 > 0 ? 1 : 0, t, y, b) != 0) return resultModelFailure;
    solveConstraints(w, b, true, false);
    for (int i = 0; i < w.n1; ++i) y[i] -= b[i];
    const double del = weightedNorm(w, [&](int i) { return b[i]; });
    const int test = newtonTest(it, del, previous, eta, w.m.u, projectionNewtonBound);
    if (test > 0) return resultDone;
    if (test < 0) return resultNewtonFailure;
  }
}

// The substep routine: next := prev + e f(tCur, cur) (group 1), the group-2 values of cur
// chosen by a simplified Newton iteration so that the constraints hold at (tNext, next).
// F receives the right-hand side at the current point. 0 converged, 1 Newton failure,
// 2 model failure.
int substep(MexxWork& w, double e, double tCur, double tNext, const double* prev, double* cur,
            double* next, double* F) {
  MexxSavedState& m = w.m;
  const int n1 = w.n1, n2 = w.n2, g = w.g;
  for (int k = n1; k < n1 + n2; ++k) cur[k] = prev[k];
  if (evaluate(w, 1, 0, 0, tCur, cur, F) != 0) return 2;
  for (int i = 0; i < n1; ++i) next[i] = prev[i] + e * F[i];
  for (int k = n1; k < g; ++k) next[k] = cur[k];
  if (n2 == 0) return 0;
  m.eta = std::pow(std::max(m.u, m.eta), 0.8);
  for (int it = 1;; ++it) {
    if (evaluate(w, 0, 1, 0, tNext, next, F) != 0) return 2;
    solveConstraints(w, F, false, true);
    for (int k = n1; k < n1 + n2; ++k) cur[k] -= F[k] / e;
    if (evaluate(w, 2, 0, 0, tCur, cur, F) != 0) return 2;
    const double del = weightedNorm(w, [&](int i) { return prev[i] + e * F[i] - next[i]; });
    for (int i = 0; i < n1; ++i) next[i] = prev[i] + e * F[i];
    for (int k = n1; k < n1 + n2; ++k) next[k] = cur[k];
    const int test = newtonTest(it, del, m.previousCorrection, m.eta, m.u, substepNewtonBound);
    if (test > 0) return 0;
    if (test < 0) return 1;
  }
}

// The column routine for column j (1-based): substeps from the step's start values, the
// smoothed values into row j of the table, extrapolation, the column's error and step
// proposal. 0 done (m.redo = 1 when the column failed), 1 model failure.
int column(MexxWork& w, int j) {
  MexxSavedState& m = w.m;
  const int n1 = w.n1, n2 = w.n2, g = w.g, km = m.KM;
  const int n = stepNumbers[j - 1];
  const double t0 = *w.c.T;
  const double h = m.H / n;
  m.redo = 0;
  double* p = w.v[0];
  double* cur = w.v[1];
  double* x = w.v[2];
  double* F = w.v[3];
  for (int i = 0; i < n1 + n2; ++i) p[i] = cur[i] = w.c.Y[i];
  for (int i = n1 + n2; i < g; ++i) p[i] = cur[i] = 0.0;
  m.eta = startEta;
  auto rotate = [&] {
    double* old = p;
    p = cur;
    cur = x;
    x = old;
  };
  // one explicit substep of size h, then n midpoint substeps of size 2h
  for (int i = 0; i <= n; ++i) {
    const int r = i == 0 ? substep(w, h, t0, t0 + h, p, cur, x, F)
                         : substep(w, 2.0 * h, t0 + i * h, t0 + (i + 1) * h, p, cur, x, F);
    if (r == 2) return 1;
    if (r == 1) {
      ++m.counters[mexxNewtonFailures];
      m.redo = 1;
      return 0;
    }
    rotate();
    // stability check in the low columns: x = y0, p = y1, cur = y2. The first difference
    // counts from one tolerance unit up: below it the ratio of the differences tells
    // nothing of the substeps' stability, and a system at rest (a zero first difference)
    // would fail every column and halve the step until the rejections run out.
    if (i == 1 && j <= 2) {
      const double del1 = weightedNorm(w, [&](int k) { return p[k] - x[k]; });
      const double del2 = weightedNorm(w, [&](int k) { return cur[k] - 2.0 * p[k] + x[k]; });
      if (!(del2 <= 2.0 * std::max(del1, m.one))) {
        m.redo = 1;
        return 0;
      }
    }
  }
  // p = y_n (at T + H), cur = y_(n+1), x = y_(n-1); F = f at y_n. Gragg's smoothing.
  double* T = w.table;
  for (int i = 0; i < n1; ++i) T[i * km + j - 1] = (2.0 * p[i] + x[i] + cur[i]) / 4.0;
  for (int k = 0; k < n2; ++k) T[(n1 + k) * km + j - 1] = p[n1 + k];
  for (int i = 0; i < n1; ++i) T[(n1 + n2 + i) * km + j - 1] = F[i];
  // Aitken-Neville: rows j - 1 down to 1 of every entry
  for (int l = j - 1; l >= 1; --l) {
    const double ratio = static_cast<double>(n) / stepNumbers[l - 1];
    const double fac = ratio * ratio - 1.0;
    for (int e = 0; e < w.entries; ++e) {
      double* row = T + e * km;
      row[l - 1] = row[l] + (row[l] - row[l - 1]) / fac;
    }
  }
  if (j < 2) return 0;
  for (int i = 0; i < n1; ++i)
    w.scale[i] = std::max({std::fabs(T[i * km]), std::fabs(T[i * km + j - 1]),
                           atolOf(w, i) / rtolOf(w, i)});
  m.err = weightedNorm(w, [&](int i) { return T[i * km] - T[i * km + 1]; });
  if (!std::isfinite(m.err) || (j > 2 && m.err >= m.errold)) {
    m.redo = 1;
    return 0;
  }
  m.errold = std::max(m.err, m.safe1);
  const double e = 1.0 / (2 * j - 2);
  const double facmin = std::pow(m.fac1, e);
  const double fac =
      std::min(m.fac2 / facmin, std::max(facmin, std::pow(m.err / m.safe1, e) / m.safe2));
  m.HH[j - 1] = std::min(m.H / fac, m.hmax);
  m.W[j - 1] = m.A[j - 1] / m.HH[j - 1];
  return 0;
}

// Copies the counters into KernelIntData (counter 5 only after a result 0).
int finish(MexxWork& w, int result) {
  const int* k = w.m.counters;
  KernelIntData& d = *w.c.idata;
  d.fEvaluations = k[mexxEvaluations];
  d.jacobianEvaluations = k[mexxJacobians];
  d.steps = k[mexxSteps];
  d.errorTestFailures = k[mexxRejected];
  if (result == 0) d.convergenceFailures = k[mexxNewtonFailures];
  w.c.rdata->nextStep = w.m.H;
  w.c.rdata->timeReached = *w.c.T;
  return result;
}

// The first call: counters, work numbers, flags, switches, H, KC, constants and the
// scale vector. Returns false with IDID -2 or -3 (INFO(1) stays 0: the next call starts
// afresh).
bool firstCall(MexxWork& w, int km) {
  MexxSavedState& m = w.m;
  KernelCall& c = w.c;
  const double u = 1e-14;
  m.initialised = 0;
  for (int& k : m.counters) k = 0;
  m.vectorTolerance = c.INFO[infoVectorTolerance];
  const int nt = m.vectorTolerance ? w.n1 : 1;
  double tol = m.vectorTolerance ? 1.0 : c.RTOL[0] + c.ATOL[0];
  for (int i = 0; i < nt; ++i) {
    if (!(c.RTOL[i] > 100.0 * u)) {
      *c.IDID = ididToleranceTooSmall;
      return false;
    }
    if (!(c.ATOL[i] > 0.0)) {
      *c.IDID = ididErrorWeightZero;
      return false;
    }
    if (m.vectorTolerance) tol = std::min(tol, c.RTOL[i] + c.ATOL[i]);
  }
  c.INFO[infoStart] = 1;
  m.KM = km;
  m.A[0] = stepNumbers[0] + 4;
  for (int j = 1; j < km; ++j) m.A[j] = m.A[j - 1] + stepNumbers[j];
  m.reject = m.last = m.redo = 0;
  m.useJacobian = c.INFO[infoJacobian];
  const double span = *c.TOUT - *c.T;
  m.hmax = c.INFO[infoMaxStep] == 1 && c.rdata->hmax > 0.0 ? c.rdata->hmax : span;
  m.H = c.INFO[infoInitialStep] == 1 ? c.rdata->h0 : std::min(m.hmax, span);
  const double planned = std::trunc(1.5 - 0.6 * std::log10(tol));
  m.KC = std::max(3, static_cast<int>(std::min(planned, static_cast<double>(km - 2))));
  m.K = m.KC;
  m.safe1 = 0.8;
  m.u = u;
  m.fac1 = 0.1;
  m.fac2 = 4.0;
  m.safe2 = 0.93;
  m.failedColumnFactor = 0.5;
  m.one = 1.0;
  m.err = 0.0;
  m.errold = 1e300;
  m.eta = startEta;
  m.previousCorrection = u;
  for (int& s : m.callStatus) s = 0;
  for (int i = 0; i < w.n1; ++i)
    w.scale[i] = std::max(std::fabs(c.Y[i]), atolOf(w, i) / rtolOf(w, i));
  m.initialised = 1;
  return true;
}

// The first step when none is given (INFO(8) = 0), as the published explicit codes choose
// it: from the weighted norms of the start values, of the derivative and of a difference
// of derivatives, the step whose local error of order 4 would be a hundredth of the
// tolerance, at most 100 times the step the first derivative suggests. Taking the whole
// interval instead lets the first step be cut back by rejections to a size at which the
// extrapolation has not yet settled and its error estimate falls short of the error.
// Uses v[0] to v[3]. 0, or resultModelFailure.
int initialStep(MexxWork& w, double span) {
  MexxSavedState& m = w.m;
  const int n1 = w.n1, g = w.g;
  const double t = *w.c.T;
  double* y = w.v[0];
  double* y1 = w.v[1];
  double* f1 = w.v[2];
  double* f0 = w.v[3];
  for (int i = 0; i < n1 + w.n2; ++i) y[i] = y1[i] = w.c.Y[i];
  for (int i = n1 + w.n2; i < g; ++i) y[i] = y1[i] = 0.0;
  if (evaluate(w, 1, 0, 0, t, y, f0) != 0) return resultModelFailure;
  const double dny = weightedNorm(w, [&](int i) { return y[i]; });
  const double dnf = weightedNorm(w, [&](int i) { return f0[i]; });
  double h = dnf <= 1e-5 || dny <= 1e-5 ? 1e-6 : 0.01 * dny / dnf;
  h = std::min({h, m.hmax, span});
  for (int i = 0; i < n1; ++i) y1[i] = y[i] + h * f0[i];
  if (evaluate(w, 1, 0, 0, t + h, y1, f1) != 0) return resultModelFailure;
  const double der2 = weightedNorm(w, [&](int i) { return f1[i] - f0[i]; }) / h;
  const double der12 = std::max(der2, dnf);
  const double h1 = der12 <= 1e-15 ? std::max(1e-6, h * 1e-3)
                                   : std::pow(0.01 / der12, 1.0 / initialOrder);
  m.H = std::min({100.0 * h, h1, m.hmax, span});
  return resultDone;
}

// Order and step size for the next step after an acceptance in column K.
void chooseNext(MexxSavedState& m) {
  const int K = m.K, km = m.KM;
  auto W = [&](int j) { return m.W[j - 1]; };
  auto HH = [&](int j) { return m.HH[j - 1]; };
  int kopt;
  if (K == 2) {
    kopt = m.reject ? 2 : 3;
  } else if (K > m.KC) {
    kopt = K - 1;
    if (K > 3 && orderFactor * W(K - 1) > W(K - 2)) kopt = K - 2;
    if (W(kopt) > orderRaiseFactor * W(K)) kopt = std::min(K, km - 1);
  } else {
    kopt = K;
    if (orderFactor * W(K) > W(K - 1)) kopt = K - 1;
    if (W(K - 1) > orderRaiseFactor * W(K)) kopt = std::min(K + 1, km - 1);
  }
  if (m.reject) {
    m.KC = std::min(kopt, K);
    m.H = std::min(m.H, HH(m.KC));
    m.reject = 0;
  } else {
    m.H = kopt <= K ? HH(kopt) : HH(K) * m.A[K] / m.A[K - 1];
    m.KC = kopt;
  }
}

// The core: the step loop of one call. Each attempt: limit the step by TOUT and HMAX;
// before the first step make the start values consistent; test the step budget; compute
// columns until the convergence monitor accepts or rejects (a failed column halves the
// step, a rejection takes the step size of the planned column); project the accepted
// values onto the constraints and repeat a step the projection moved too far; take the
// step, choose order and step size of the next; ask for a step event; return after the
// step in one-step mode. Result 0 (IDID says how) or 1 (IDID -11).
int RPDAX2(MexxWork& w, int km) {
  KernelCall& c = w.c;
  MexxSavedState& m = w.m;
  double& t = *c.T;
  const double tout = *c.TOUT;
  const int n1 = w.n1, n2 = w.n2, g = w.g;
  const bool constrained = n2 + w.n3 > 0;
  if (c.INFO[infoStart] == 0 || !m.initialised) {
    c.INFO[infoStart] = 0;
    if (!firstCall(w, km)) return finish(w, 0);
    if (c.INFO[infoInitialStep] != 1 && tout - t > m.u &&
        initialStep(w, tout - t) != resultDone) {
      *c.IDID = ididResidualFailed;
      return finish(w, 1);
    }
  }
  const int stepsAtCall = m.counters[mexxSteps];
  auto leave = [&](int idid, int result) {
    *c.IDID = idid;
    return finish(w, result);
  };
  while (tout - t > m.u) {
    // step size for this attempt
    m.redo = 0;
    // a step that would end within rounding of TOUT is stretched to end there, so that
    // no step of the size of the rounding error follows
    m.H = std::min({m.H, tout - t, m.hmax});
    if (m.H >= tout - t - m.u * std::max(1.0, std::fabs(tout))) {
      m.H = tout - t;
      m.last = 1;
    }
    // consistent start values before the first step
    const bool firstStep = m.counters[mexxSteps] == 0;
    if (firstStep && constrained) {
      double* y = w.v[0];
      for (int i = 0; i < n1 + n2; ++i) y[i] = c.Y[i];
      for (int i = n1 + n2; i < g; ++i) y[i] = 0.0;
      const int r = project(w, t, y);
      if (r == resultNewtonFailure) return leave(ididCorrectorFailures, 0);
      if (r == resultSingular) return leave(ididSingularMatrix, 0);
      if (r == resultModelFailure) return leave(ididResidualFailed, 1);
      for (int i = 0; i < n1; ++i) c.Y[i] = y[i];
    }
    ++m.counters[mexxSteps];
    m.callStatus[callWantAuxiliary] = 0;
    m.callStatus[callStepQuery] = 0;
    const bool sequential = firstStep || m.last;
    // the budget holds for every step of the call, also in the sequence of the last
    // steps, so that a step size that has shrunk to nothing cannot hold the call forever
    if (m.counters[mexxSteps] - stepsAtCall >= maxStepsPerCall)
      return leave(ididTooMuchWork, 0);
    // columns until the convergence monitor decides
    MexxVerdict verdict = mexxNextColumn;
    for (int j = 1; verdict == mexxNextColumn; ++j) {
      m.K = j;
      if (column(w, j) != 0) return leave(ididResidualFailed, 1);
      if (m.redo) break;
      verdict = mexxColumnVerdict(j, m.KC, m.err / m.one, sequential, m.reject != 0);
    }
    // a failed column: half the step
    if (m.redo) {
      m.reject = 1;
      if (++m.counters[mexxConsecutive] > maxConsecutiveRejections)
        return leave(ididErrorTestFailures, 0);
      m.H *= m.failedColumnFactor;
      continue;
    }
    // rejection by the convergence monitor
    if (verdict == mexxReject) {
      m.KC = std::min(m.KC, m.K);
      if (m.KC > 2 && orderFactor * m.W[m.KC - 1] > m.W[m.KC - 2]) --m.KC;
      ++m.counters[mexxRejected];
      if (++m.counters[mexxConsecutive] > maxConsecutiveRejections)
        return leave(ididErrorTestFailures, 0);
      m.H = m.HH[m.KC - 1];
      m.last = 0;
      m.reject = 1;
      continue;
    }
    // acceptance: project the most extrapolated values onto the constraints at T + H
    const double* T = w.table;
    double* y = w.v[0];
    for (int i = 0; i < n1 + n2; ++i) y[i] = T[i * km];
    for (int i = n1 + n2; i < g; ++i) y[i] = 0.0;
    if (constrained) {
      const int r = project(w, t + m.H, y);
      if (r == resultNewtonFailure) return leave(ididCorrectorFailures, 0);
      if (r == resultSingular) return leave(ididSingularMatrix, 0);
      if (r == resultModelFailure) return leave(ididResidualFailed, 1);
      const double errp = weightedNorm(w, [&](int i) { return y[i] - T[i * km]; });
      const double factor = mexxProjectionFactor(errp / m.one);
      if (factor != 1.0) {
        ++m.counters[mexxRejected];
        m.H *= factor;
        m.reject = 1;
        continue;
      }
    }
    // the step is taken
    m.counters[mexxConsecutive] = 0;
    c.rdata->lastStep = m.H;
    c.idata->lastOrder = 2 * m.K;
    t = m.H == tout - t ? tout : t + m.H;  // exactly TOUT after a last step
    for (int i = 0; i < n1; ++i) c.Y[i] = y[i];
    for (int k = 0; k < n2; ++k) c.Y[n1 + k] = T[(n1 + k) * km];
    for (int i = 0; i < n1; ++i) c.YPRIME[i] = T[(n1 + n2 + i) * km];
    chooseNext(m);
    c.idata->nextOrder = 2 * m.KC;
    // step-event query
    if (c.INFO[infoStepEvents] == 1) {
      m.callStatus[callDoneLevel] = 0;
      m.callStatus[callWantAuxiliary] = 0;
      m.callStatus[callStepQuery] = 1;
      double* q = w.v[0];
      for (int i = 0; i < n1 + n2; ++i) q[i] = c.Y[i];
      for (int i = n1 + n2; i < g; ++i) q[i] = 0.0;
      m.request[0] = m.request[1] = m.request[2] = 1;
      double tq = t;
      if (c.mexxF(m.callStatus, m.request, &tq, q, w.v[3]) != 0)
        return leave(ididResidualFailed, 1);
      const bool wanted = m.callStatus[callStepQuery] == 1;
      m.callStatus[callStepQuery] = 0;
      if (wanted) return leave(ididStepEvent, 0);
    }
    if (c.INFO[infoEveryStep] == 1) break;
  }
  *c.IDID = t >= tout - m.u ? ididTstopReached : ididIntermediate;
  return finish(w, 0);
}

}  // namespace

int mexxColumns(int infoMaxOrder, int maxord) {
  if (infoMaxOrder != 1) return mexxMaxColumns;
  return std::clamp(maxord / 2, fewestColumns, mexxMaxColumns);
}

long long mexxRealWork(int km, int n1, int n2, int n3) {
  return layoutFor(km, n1, n2, n3).needed;
}

MexxVerdict mexxColumnVerdict(int j, int kc, double err, bool sequential, bool rejectFlag) {
  const double next = stepNumbers[kc];  // n_(KC+1)
  if (sequential) {
    if (j >= 2 && err <= 1.0) return mexxAccept;
    if (j < kc) return mexxNextColumn;
  } else if (j < kc - 1) {
    return mexxNextColumn;
  } else if (j == kc - 1) {
    if (kc > 2 && !rejectFlag) {
      const double both = stepNumbers[kc - 1] * next;
      if (err <= 1.0) return mexxAccept;
      if (err > both * both) return mexxReject;
    }
    return mexxNextColumn;
  }
  if (j == kc) {
    if (err <= 1.0) return mexxAccept;
    return err > next * next ? mexxReject : mexxNextColumn;
  }
  return err <= 1.0 ? mexxAccept : mexxReject;
}

double mexxProjectionFactor(double errp) {
  if (errp <= projectionLimit) return 1.0;
  const double factor = projectionFactor / errp;  // NaN gives the smallest factor
  return factor > projectionMinFactor ? factor : projectionMinFactor;
}

// Checks the call (each error reported through rpderr_, result 1 with INFO(1) = -1),
// then the core.
int RPDAX1(KernelCall& call) {
  int* const info = call.INFO;
  const HdaeDims& dims = *call.hdaeDims;
  const int n1 = dims.n[0], n2 = dims.n[1], n3 = dims.n[2];
  auto fail = [&](int code, const double* reals, const int* ints) {
    rpderr_(&code, reals, ints);
    info[infoStart] = -1;
    return 1;
  };
  for (int k = 0; k < 20; ++k)
    if (info[k] != 0 && info[k] != 1) return fail(1, nullptr, nullptr);
  if (n1 <= 0) return fail(2, nullptr, &n1);
  if (n2 < 0) return fail(2, nullptr, &n2);
  if (n3 < 0) return fail(2, nullptr, &n3);
  const int km = mexxColumns(info[infoMaxOrder], call.idata->maxord);
  const MexxLayout L = layoutFor(km, n1, n2, n3);
  if (L.needed > *call.LDUM) {
    const int ints[2] = {static_cast<int>(std::min<long long>(L.needed, INT_MAX)), *call.LDUM};
    return fail(4, nullptr, ints);
  }
  const int g = n1 + n2 + n3;
  if (*call.LIDUM < g) {
    const int ints[2] = {g, *call.LIDUM};
    return fail(5, nullptr, ints);
  }
  const int nt = info[infoVectorTolerance] == 1 ? n1 : 1;
  bool anyNonZero = false;
  for (int i = 0; i < nt; ++i)
    if (!(call.RTOL[i] >= 0.0)) return fail(6, nullptr, nullptr);
  for (int i = 0; i < nt; ++i)
    if (!(call.ATOL[i] >= 0.0)) return fail(7, nullptr, nullptr);
  for (int i = 0; i < nt; ++i) anyNonZero = anyNonZero || call.RTOL[i] != 0.0 || call.ATOL[i] != 0.0;
  if (!anyNonZero) return fail(8, nullptr, nullptr);
  if (info[infoMaxStep] == 1 && !(call.rdata->hmax >= 0.0)) return fail(10, &call.rdata->hmax, nullptr);
  if (!(*call.T < *call.TOUT)) {
    const double reals[2] = {*call.TOUT, *call.T};
    return fail(11, reals, nullptr);
  }
  if (info[infoInitialStep] == 1 && !(call.rdata->h0 > 0.0))
    return fail(12, &call.rdata->h0, nullptr);

  double* dum = call.DUM;
  MexxWork w{call, call.saved->mexx, n1, n2, n3, g, 2 * n1 + n2,
             dum + (L.table - 1), dum + (L.jac - 1), dum + (L.product - 1),
             dum + (L.proj - 1), dum + (L.scale - 1),
             {dum + (L.vectors - 1), dum + (L.vectors - 1 + g), dum + (L.vectors - 1 + 2 * g),
              dum + (L.vectors - 1 + 3 * g)},
             call.IDUM};
  return RPDAX2(w, km);
}
