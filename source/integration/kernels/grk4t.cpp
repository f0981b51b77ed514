// The GRK4T kernel (see grk4t.h): the entry RPDOR1 checks the call and cuts the work
// arrays, the core RPDOR2 integrates; then the Jacobian, the stages and the error norm;
// the coefficient table last.
#include "integration/kernels/grk4t.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/error_texts.h"
#include "common/messages.h"
#include "solvers/dense_lu.h"

namespace {

// Unit roundoff of the kernels (a constant, not the machine's).
constexpr double roundoff = 1e-14;
// Smallest error weight: sqrt(1e-7) * 1e-7. Smaller weights raise the tolerances (IDID -2).
const double smallestWeight = std::sqrt(1e-7) * 1e-7;
constexpr int maxAttemptsPerCall = 500;
// Relative increment of a difference Jacobian column, and its smallest size.
constexpr double jacobianIncrement = 1e-7;
constexpr double smallestJacobianIncrement = 1e-9;
// Relative time increment of the time-derivative quotient, and its smallest size.
constexpr double timeIncrement = 1e-7;
constexpr double smallestTimeIncrement = 1e-9;
// Step-size factor: FAC = ERR^(1/4) / safety, clamped to [smallest, largest]; H := h/FAC.
constexpr double safety = 0.9;
constexpr double smallestFactor = 0.4;
constexpr double largestFactor = 2.5;
// A singular iteration matrix retries with this share of the step.
constexpr double singularCut = 0.75;
// An accepted step no longer than this share of the planned step is an excursion.
constexpr double excursionShare = 0.2;
// A step to TOUT shorter than this share of the planned step counts as cut.
constexpr double cutShare = 0.8;
// More cut steps than this, and more than this share of all attempts: IDID -5.
constexpr int cutStepLimit = 10;
constexpr double cutStepShare = 0.9;

// Positions in IDUM (1-based).
enum Grk4tIdumWord {
  idumAttempts = 1,      // step attempts counted (accepted and rejected)
  idumEvaluations = 2,   // right-hand-side calls
  idumJacobians = 3,     // Jacobian evaluations
  idumFactorisations = 4,  // LU factorisations
  idumRejections = 5,    // rejected steps counted
  idumCutSteps = 6,      // steps cut below 80 % of the planned size by an output point
  idumLastRejected = 7,  // 1 when the last attempt was rejected
  idumExcursion = 8,     // 1: T and Y are an excursion result, the saved point is restored next
  idumPointData = 9,     // what is known at the current point (PointData)
  idumInitialised = 10,  // 1 once a first call initialised the kernel
  idumCallStatus = 11,   // the three call-status words of every callback
  idumPivots = 14,       // n pivot indices of the LU factorisation
};
constexpr int idumFixedWords = idumPivots - 1;

// Values of IDUM(9): the data at the current point.
enum PointData {
  pointNothing = 0,
  pointF0 = 1,              // F0 = f(T, Y)
  pointJacobian = 2,        // F0 and J
  pointTimeDerivative = 3,  // F0, J and S per unit step
};

// Positions in DUM (1-based): three words, then the arrays.
enum Grk4tDumWord {
  dumSavedTime = 1,  // time of the point saved before an excursion step
  dumNextStep = 2,   // step size of the next call (0 before the first accepted step)
  dumDirection = 3,  // direction of integration, +1 or -1
  dumJacobian = 4,   // J (n x n by columns), then B, F0, S, K1..K4
};

// The kernel's view of its call: arguments and the arrays cut from DUM and IDUM.
struct Grk4tWork {
  KernelCall& c;
  int n;
  double* dum;
  int* idum;
  double* J;   // Jacobian, n x n by columns
  double* B;   // iteration matrix and its LU factors; the first n: states saved before an excursion
  double* F0;  // f(T, Y)
  double* S;   // time-derivative term (h df/dt in a step, df/dt between steps)
  double* K1;
  double* K2;
  double* K3;
  double* K4;  // also the stage arguments
  int* callStatus;
  int* pivots;

  int& iw(Grk4tIdumWord w) { return idum[w - 1]; }
  double& dw(Grk4tDumWord w) { return dum[w - 1]; }
};

Grk4tWork cutWork(KernelCall& c) {
  const int n = *c.NEQ;
  const long long nn = static_cast<long long>(n) * n;
  double* const d = c.DUM;
  double* const arrays = d + (dumJacobian - 1);
  double* const vectors = arrays + 2 * nn;
  return {c,
          n,
          d,
          c.IDUM,
          arrays,
          arrays + nn,
          vectors,
          vectors + n,
          vectors + 2LL * n,
          vectors + 3LL * n,
          vectors + 4LL * n,
          vectors + 5LL * n,
          c.IDUM + (idumCallStatus - 1),
          c.IDUM + (idumPivots - 1)};
}

double withSign(double magnitude, double sign) { return sign < 0.0 ? -magnitude : magnitude; }

// f(t, y) into ydot through the right-hand-side callback. Result 0, or 1 on failure.
int evaluate(Grk4tWork& w, double t, double* y, double* ydot) {
  return w.c.f(w.callStatus, &t, y, ydot, w.c.RPAR, w.c.IPAR);
}

// The Jacobian at (T, Y) into J: from the Jacobian callback (INFO(5) = 1) or by forward
// differences against F0, one right-hand-side call per column. Result 0, or 1 when a
// callback failed.
int formJacobian(Grk4tWork& w) {
  KernelCall& c = w.c;
  const int n = w.n;
  double* const y = c.Y;
  const long long nn = static_cast<long long>(n) * n;
  if (c.INFO[infoJacobian] == 1) {
    std::fill(w.J, w.J + nn, 0.0);
    std::copy(y, y + n, w.S);
    int ld = n;
    double t = *c.T;
    if (c.jac(w.callStatus, &t, w.S, w.J, &ld, c.RPAR, c.IPAR) != 0) return 1;
  } else {
    // The model keeps its nonlinear start points while the states are perturbed.
    if (c.keepStartPoint != nullptr) c.keepStartPoint(1);
    int result = 0;
    for (int j = 0; j < n && result == 0; ++j) {
      const double kept = y[j];
      const double delta =
          withSign(std::max(jacobianIncrement * std::fabs(kept), smallestJacobianIncrement), kept);
      y[j] = kept + delta;
      result = evaluate(w, *c.T, y, w.S);
      y[j] = kept;
      double* column = w.J + static_cast<long long>(j) * n;
      for (int i = 0; i < n; ++i) column[i] = (w.S[i] - w.F0[i]) / delta;
    }
    if (c.keepStartPoint != nullptr) c.keepStartPoint(0);
    if (result != 0) return 1;
    w.iw(idumEvaluations) += n;
  }
  w.iw(idumJacobians) += 1;
  return 0;
}

// First step size: 1/nu with nu the geometric mean of the 1- and infinity-norms of J, at
// least 100 / max(|T|, |TOUT|); the step at least 10 eps.
double firstStep(Grk4tWork& w, double eps) {
  const int n = w.n;
  double colMax = 0.0, rowMax = 0.0;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::fabs(w.J[i + static_cast<long long>(j) * n]);
    colMax = std::max(colMax, sum);
  }
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(w.J[i + static_cast<long long>(j) * n]);
    rowMax = std::max(rowMax, sum);
  }
  const double span = std::max(std::fabs(*w.c.T), std::fabs(*w.c.TOUT));
  const double nu = std::max(std::sqrt(colMax * rowMax), 100.0 / span);
  return std::max(10.0 * eps, 1.0 / nu);
}

// B := I/(gamma h) - J and its LU factors. Returns DGEFA's INFO (nonzero: singular).
int factorIterationMatrix(Grk4tWork& w, double h) {
  const Grk4tCoefficients& m = grk4tCoefficients;
  int n = w.n;
  const long long nn = static_cast<long long>(n) * n;
  for (long long k = 0; k < nn; ++k) w.B[k] = -w.J[k];
  const double diagonal = 1.0 / (m.gamma * h);
  for (int i = 0; i < n; ++i) w.B[i + static_cast<long long>(i) * n] += diagonal;
  int info = 0;
  DGEFA(w.B, &n, &n, w.pivots, &info);
  w.iw(idumFactorisations) += 1;
  return info;
}

void solve(Grk4tWork& w, double* b) {
  int n = w.n;
  int job = 0;
  DGESL(w.B, &n, &n, w.pivots, b, &job);
}

// The four stages K1..K4 of a step of size h from (T, Y) with F0 and S = h df/dt.
// Result 0, or 1 when a right-hand-side call failed.
int stages(Grk4tWork& w, double h) {
  const Grk4tCoefficients& m = grk4tCoefficients;
  const int n = w.n;
  const double t = *w.c.T;
  const double* y = w.c.Y;
  double* const K1 = w.K1;
  double* const K2 = w.K2;
  double* const K3 = w.K3;
  double* const K4 = w.K4;
  const double* S = w.S;
  for (int i = 0; i < n; ++i) K1[i] = w.F0[i] / m.gamma + m.d[0] * S[i];
  solve(w, K1);
  // stage 2
  for (int i = 0; i < n; ++i) K4[i] = y[i] + m.a21 * K1[i];
  if (evaluate(w, t + m.a21 * h, K4, K2) != 0) return 1;
  for (int i = 0; i < n; ++i) K2[i] = K2[i] / m.gamma + m.c21 * K1[i] / h + m.d[1] * S[i];
  solve(w, K2);
  // stages 3 and 4 share V = f(T + c3 h, Y + a31 K1 + a32 K2) / gamma, kept in K4
  for (int i = 0; i < n; ++i) K4[i] = y[i] + m.a31 * K1[i] + m.a32 * K2[i];
  if (evaluate(w, t + m.c3 * h, K4, K3) != 0) return 1;
  for (int i = 0; i < n; ++i) {
    K4[i] = K3[i] / m.gamma;
    K3[i] = K4[i] + (m.c31 * K1[i] + m.c32 * K2[i]) / h + m.d[2] * S[i];
  }
  solve(w, K3);
  for (int i = 0; i < n; ++i)
    K4[i] += (m.c41 * K1[i] + m.c42 * K2[i] + m.c43 * K3[i]) / h + m.d[3] * S[i];
  solve(w, K4);
  w.iw(idumEvaluations) += 2;
  return 0;
}

// The error test of an attempt: weights wt_i = RTOL |Y_i| + ATOL at the old point, and
// the root-mean-square norm of E_i / wt_i with E = e1 K1 + e2 K2 + e3 K3 + e4 K4, summed
// with scaling by the running maximum (no overflow for large ratios).
struct ErrorTest {
  double err;      // the norm; not a number when some E_i / wt_i is not
  double wmax;     // largest weight
  int wmaxIndex;   // 0-based index of the largest weight
  int zeroWeight;  // 1-based index of the first weight that is 0 (or not a number); 0: none
  int largest;     // 1-based index of the largest |E_i / wt_i|
};

ErrorTest errorTest(Grk4tWork& w) {
  const Grk4tCoefficients& m = grk4tCoefficients;
  const KernelCall& c = w.c;
  const bool vectorTol = c.INFO[infoVectorTolerance] == 1;
  ErrorTest r{0.0, 0.0, 0, 0, 1};
  double scale = 0.0, sum = 1.0;
  bool notANumber = false;
  for (int i = 0; i < w.n; ++i) {
    const int k = vectorTol ? i : 0;
    const double wt = c.RTOL[k] * std::fabs(c.Y[i]) + c.ATOL[k];
    if (!(wt > 0.0)) {
      r.zeroWeight = i + 1;
      return r;
    }
    if (wt > r.wmax) {
      r.wmax = wt;
      r.wmaxIndex = i;
    }
    const double e = m.e[0] * w.K1[i] + m.e[1] * w.K2[i] + m.e[2] * w.K3[i] + m.e[3] * w.K4[i];
    const double q = std::fabs(e / wt);
    if (q > scale) {
      sum = 1.0 + sum * (scale / q) * (scale / q);
      scale = q;
      r.largest = i + 1;
    } else if (q > 0.0) {
      sum += (q / scale) * (q / scale);
    } else if (!(q >= 0.0)) {
      notANumber = true;
    }
  }
  r.err = notANumber ? NAN : scale * std::sqrt(sum / w.n);
  return r;
}

// States saved before an excursion step or an extrapolation (the first n words of B).
void savePoint(Grk4tWork& w) {
  w.dw(dumSavedTime) = *w.c.T;
  std::copy(w.c.Y, w.c.Y + w.n, w.B);
}

// The model's step-event query at the accepted point: true when it wants a step event.
// Result in *failed: 1 when the call failed.
bool stepEventWanted(Grk4tWork& w, int* failed) {
  *failed = 0;
  if (w.c.INFO[infoStepEvents] != 1) return false;
  w.callStatus[callStepQuery] = 1;
  if (evaluate(w, *w.c.T, w.c.Y, w.K1) != 0) {
    *failed = 1;
    return false;
  }
  return w.callStatus[callStepQuery] == 1;
}

// The core. entry 1: initialisation (nothing to do); entry 0: integrate towards TOUT.
// Per step: F0 and the Jacobian at the point (once), the first step size (once per call),
// then attempts: limits, step to TOUT, iteration matrix, time derivative, stages, error
// test, reject and retry or accept (excursion or regular step), step-event query, end of
// step. Result 0 (IDID says how the call ended), or 1 after a failed callback.
int RPDOR2(int entry, Grk4tWork& w) {
  if (entry == 1) return 0;
  KernelCall& c = w.c;
  const Grk4tCoefficients& m = grk4tCoefficients;
  const int n = w.n;
  double& t = *c.T;
  double* const y = c.Y;
  const double tout = *c.TOUT;
  int* const info = c.INFO;
  int& idid = *c.IDID;
  double& direction = w.dw(dumDirection);
  double& nextStep = w.dw(dumNextStep);
  int& pointData = w.iw(idumPointData);
  auto fail = [&]() {
    traceRoutine("RPDOR2", 6);
    return 1;
  };

  if (info[infoStart] == 0) {
    idid = 0;
    direction = tout - t < 0.0 ? -1.0 : 1.0;
    nextStep = 0.0;
    for (int k = idumAttempts; k <= idumPointData; ++k) w.iw(static_cast<Grk4tIdumWord>(k)) = 0;
  }

  // Every call: the time resolution near TOUT; the point before an excursion restored.
  const double eps = std::max(std::fabs(t), std::fabs(tout)) * roundoff * 100.0;
  int attempts = 0;
  double H = 0.0;
  if (w.iw(idumExcursion) == 1) {
    t = w.dw(dumSavedTime);
    std::copy(w.B, w.B + n, y);
    w.iw(idumExcursion) = 0;
    w.callStatus[callWantAuxiliary] = 0;
    w.callStatus[callStepQuery] = 0;
  }

  for (;;) {
    // F0 at the point
    if (pointData < pointF0) {
      w.callStatus[callWantAuxiliary] = 0;
      w.callStatus[callStepQuery] = 0;
      if (evaluate(w, t, y, w.F0) != 0) return fail();
      w.iw(idumEvaluations) += 1;
      pointData = pointF0;
    }

    // TOUT closer than the time resolution: extrapolate with F0, no step
    if (std::fabs(tout - t) <= eps) {
      savePoint(w);
      for (int i = 0; i < n; ++i) y[i] += (tout - t) * w.F0[i];
      t = tout;
      w.iw(idumExcursion) = 1;
      c.rdata->lastStep = 0.0;
      c.rdata->nextStep = nextStep;
      c.rdata->timeReached = tout;
      int failed = 0;
      const bool event = stepEventWanted(w, &failed);
      if (failed != 0) return fail();
      idid = event ? ididStepEvent : ididToutReached;
      return 0;
    }

    // Jacobian at the point
    if (pointData < pointJacobian) {
      if (formJacobian(w) != 0) return fail();
      pointData = pointJacobian;
    }

    // step size of the first step of this call
    if (H == 0.0) {
      if (nextStep != 0.0)
        H = nextStep;
      else if (info[infoInitialStep] == 1)
        H = std::fabs(c.rdata->h0) * direction;
      else
        H = firstStep(w, eps) * direction;
    }

    // step attempts until one is accepted
    double h = 0.0, fac = 1.0;
    bool toOut = false;
    for (;;) {
      if (attempts > maxAttemptsPerCall) {
        idid = ididTooMuchWork;
        return 0;
      }
      if (t + 0.1 * H == t || std::isnan(H)) {
        // (also a step that is not a number); the step that failed goes with the message
        c.rdata->nextStep = H;
        idid = ididErrorTestFailures;
        return 0;
      }
      if (info[infoMaxStep] == 1 && std::fabs(H) > std::fabs(c.rdata->hmax))
        H = std::fabs(c.rdata->hmax) * direction;
      if (info[infoUseTstop] == 1) {
        const double tstop = c.rdata->tstop;
        if ((t + H - tstop) * direction > 0.0)
          H = tstop - t;
        else if ((t + 2.0 * H - tstop) * direction > 0.0)
          H = (tstop - t) / 2.0;
      }
      h = H;
      toOut = false;
      if (std::fabs(tout - t) < std::fabs(H)) {
        h = tout - t;
        toOut = true;
      }

      // iteration matrix; a singular one retries with a shorter step
      if (factorIterationMatrix(w, h) != 0) {
        H = singularCut * h;
        continue;
      }

      // time derivative S = h df/dt: rescaled after a rejection, else one difference quotient
      if (pointData >= pointTimeDerivative) {
        for (int i = 0; i < n; ++i) w.S[i] *= h;
        pointData = pointJacobian;
      } else {
        const double dt = std::max(timeIncrement, std::fabs(smallestTimeIncrement / h)) * direction;
        if (evaluate(w, t + dt * h, y, w.S) != 0) return fail();
        for (int i = 0; i < n; ++i) w.S[i] = (w.S[i] - w.F0[i]) / dt;
        w.iw(idumEvaluations) += 1;
      }

      if (stages(w, h) != 0) return fail();

      // error test against the weights at the old point
      const ErrorTest test = errorTest(w);
      if (test.zeroWeight != 0) {
        c.idata->largestErrorComponent = test.zeroWeight;
        pointData = pointNothing;
        idid = ididErrorWeightZero;
        return 0;
      }
      c.idata->largestErrorComponent = test.largest;
      const double err = test.err;

      // tolerances too small for the arithmetic: raise them, discard the step
      if (test.wmax < smallestWeight) {
        // Rounding can leave the raised largest weight a few units below the smallest,
        // which would give -2 again at once: the factor is nudged up until it does not.
        const int top = test.wmaxIndex;
        const int k = info[infoVectorTolerance] == 1 ? top : 0;
        double factor = smallestWeight / test.wmax;
        for (int tries = 0; tries < 16; ++tries) {
          if ((c.RTOL[k] * factor) * std::fabs(y[top]) + c.ATOL[k] * factor >= smallestWeight)
            break;
          factor = std::nextafter(factor, INFINITY);
        }
        const int count = info[infoVectorTolerance] == 1 ? n : 1;
        for (int i = 0; i < count; ++i) {
          c.RTOL[i] *= factor;
          c.ATOL[i] *= factor;
        }
        c.rdata->toleranceScale = factor;
        idid = ididToleranceTooSmall;
        return 0;
      }

      // step-size factor; an error that is not a number rejects with the largest cut
      const bool accepted = err <= 1.0;
      fac = std::pow(err, 0.25) / safety;
      if (!(toOut && accepted)) {
        if (!(fac <= largestFactor))
          fac = largestFactor;
        else if (fac < smallestFactor)
          fac = smallestFactor;
        if (w.iw(idumLastRejected) == 1) fac = std::max(fac, 1.0);
      }
      if (accepted || nextStep != 0.0) {
        attempts += 1;
        w.iw(idumAttempts) += 1;
      }
      if (accepted) break;

      // rejection: J, F0 and S are kept, S per unit step
      if (nextStep != 0.0) w.iw(idumRejections) += 1;
      w.iw(idumLastRejected) = 1;
      for (int i = 0; i < n; ++i) w.S[i] /= h;
      pointData = pointTimeDerivative;
      H = h / fac;
    }

    // acceptance: a regular step, or an excursion much shorter than planned
    c.rdata->lastStep = h;
    c.rdata->timeReached = t + h;
    if (std::fabs(h) > excursionShare * std::fabs(H)) {
      w.iw(idumLastRejected) = 0;
      idid = ididTstopReached;
    } else {
      savePoint(w);
      for (int i = 0; i < n; ++i) w.S[i] /= h;
      w.iw(idumExcursion) = 1;
      pointData = pointTimeDerivative;
      idid = ididToutReached;
    }
    if (toOut) {
      t = tout;
      nextStep = H;
      if (std::fabs(h) / fac < std::fabs(H))
        nextStep = std::max(std::fabs(h) / fac, smallestFactor * std::fabs(H)) * direction;
      if (std::fabs(h) < cutShare * std::fabs(H)) w.iw(idumCutSteps) += 1;
    } else {
      t += h;
      H = h / fac;
      nextStep = H;
    }
    c.rdata->nextStep = nextStep;
    for (int i = 0; i < n; ++i)
      y[i] += m.b[0] * w.K1[i] + m.b[1] * w.K2[i] + m.b[2] * w.K3[i] + m.b[3] * w.K4[i];
    if (w.iw(idumExcursion) == 0) pointData = pointNothing;

    // step-event query
    int failed = 0;
    const bool event = stepEventWanted(w, &failed);
    if (failed != 0) return fail();
    if (event) {
      idid = ididStepEvent;
      return 0;
    }

    // end of the step
    const int cut = w.iw(idumCutSteps);
    if (cut > cutStepLimit && cut > cutStepShare * w.iw(idumAttempts)) {
      idid = ididOutputIntervalTooSmall;
      return 0;
    }
    if ((t - tout) * direction + roundoff > 0.0) return 0;
    if (info[infoEveryStep] == 1) {
      idid = ididIntermediate;
      return 0;
    }
  }
}

}  // namespace

long long grk4tRealWork(long long n) { return 2 * n * (n + 3) + 3; }
long long grk4tIntWork(long long n) { return n + idumFixedWords; }

int RPDOR1(KernelCall& c) {
  int* const info = c.INFO;
  auto fail = [&](int code, const double* reals, const int* ints) {
    if (code != 0) rpderr_(&code, reals, ints);
    traceRoutine("RPDOR1", 6);
    return 1;
  };

  // checks of the call, in this order
  if (info[infoStart] == -1) return fail(21, nullptr, nullptr);
  const KernelInfoWord flags[] = {infoStart,  infoVectorTolerance, infoEveryStep,
                                  infoUseTstop, infoJacobian,      infoMaxStep,
                                  infoInitialStep, infoStepEvents};
  for (KernelInfoWord k : flags)
    if (info[k] != 0 && info[k] != 1) return fail(1, nullptr, nullptr);
  const int n = *c.NEQ;
  if (n <= 0) return fail(2, nullptr, &n);
  const long long needReal = grk4tRealWork(n);
  if (*c.LDUM < needReal) {
    const int ints[2] = {needReal > INT_MAX ? INT_MAX : static_cast<int>(needReal), *c.LDUM};
    return fail(4, nullptr, ints);
  }
  const long long needInt = grk4tIntWork(n);
  if (*c.LIDUM < needInt) {
    const int ints[2] = {needInt > INT_MAX ? INT_MAX : static_cast<int>(needInt), *c.LIDUM};
    return fail(5, nullptr, ints);
  }
  const int tolerances = info[infoVectorTolerance] == 1 ? n : 1;
  for (int i = 0; i < tolerances; ++i) {
    if (!(c.RTOL[i] >= 0.0)) return fail(6, nullptr, nullptr);
    if (!(c.ATOL[i] >= 0.0)) return fail(7, nullptr, nullptr);
    if (c.RTOL[i] == 0.0 && c.ATOL[i] == 0.0) return fail(13, nullptr, nullptr);
  }
  Grk4tWork w = cutWork(c);
  const double t = *c.T, tout = *c.TOUT;
  const double tstop = c.rdata->tstop;
  const bool first = info[infoStart] == 0;
  if (!first && w.iw(idumInitialised) != 1) return fail(28, nullptr, nullptr);
  if (info[infoUseTstop] == 1 && (tout - t) * (tstop - tout) < 0.0) {
    const double reals[2] = {tstop, tout};
    return fail(9, reals, nullptr);
  }
  if (info[infoMaxStep] == 1 && c.rdata->hmax == 0.0) return fail(10, &c.rdata->hmax, nullptr);
  if (first && info[infoInitialStep] == 1 && c.rdata->h0 == 0.0) return fail(12, nullptr, nullptr);
  if (info[infoUseTstop] == 1) {
    const bool behind = first ? (tstop - t) * (tout - t) < 0.0
                              : (tstop - t) * w.dw(dumDirection) < 0.0;
    if (behind) {
      const double reals[2] = {tstop, t};
      return fail(15, reals, nullptr);
    }
  }
  if (!first && (tout - t) * w.dw(dumDirection) < 0.0) return fail(27, &tout, nullptr);

  if (first) {
    RPDOR2(1, w);
    w.iw(idumInitialised) = 1;
  }
  if (RPDOR2(0, w) != 0) return fail(0, nullptr, nullptr);

  info[infoStart] = *c.IDID > 0 ? 1 : -1;
  c.idata->fEvaluations = w.iw(idumEvaluations);
  c.idata->jacobianEvaluations = w.iw(idumJacobians);
  c.idata->luFactorisations = w.iw(idumFactorisations);
  c.idata->steps = w.iw(idumAttempts) - w.iw(idumRejections);
  c.idata->errorTestFailures = w.iw(idumRejections);
  return 0;
}

// GRK4T of Kaps and Rentrop (1979), in the form with the stage couplings divided by h.
const Grk4tCoefficients grk4tCoefficients = {
    0.231,
    0.462,
    1.0452075959031895,
    0.9617751501660563,
    0.8802083333333334,
    -5.071675338776316,
    6.020152728650809,
    0.15975068467270248,
    -1.8563436186860984,
    -8.505380858179802,
    -2.084075136023188,
    {1.0, -0.17155700325732898, 2.3843244137615325, -0.23961465182046704},
    {0.9141833654740184, 1.0683501417119239, 0.14263724795512756, 0.2962835903571477},
    {-0.5317978980775235, -0.7100095661256977, 0.20172786521684036, 0.2962835903571477},
};
