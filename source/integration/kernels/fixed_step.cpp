// The fixed-step kernel RPDOF1: EULER (explicit Euler), RKFIX2 (explicit midpoint rule),
// RKFIX3 (Kutta's third-order rule) and RKFIX4 (the classical fourth-order Runge-Kutta
// rule; Kutta 1901). See fixed_step.h.
#include "integration/kernels/fixed_step.h"

#include <algorithm>
#include <cmath>

#include "common/error_texts.h"
#include "common/messages.h"

namespace {

// Unit roundoff of the kernels, and the factor that makes the end tolerance 1e-9 relative.
constexpr double kernelRoundoff = 1e-14;
constexpr double endToleranceFactor = 1e5;

int reportError(int code, int* info, const int* ints = nullptr) {
  rpderr_(&code, nullptr, ints);
  traceRoutine("RPDOF1", 6);
  info[infoStart] = -1;
  return 1;
}

// A failed evaluation returns the time that belongs to y: the start of the step while
// its stages are evaluated (y is not advanced yet), its end once y holds the step's result.
int failedCallback(double* t, double tOfY, int* info) {
  traceRoutine("RPDOF1", 6);
  *t = tOfY;
  info[infoStart] = -1;
  return 1;
}

// The start point of the last step, kept behind the stage vectors when the work array is
// long enough: its n values, then its time and the time the step reached (NaN while no
// step is kept).
struct KeptStart {
  double* y = nullptr;
  double* times = nullptr;
};

KeptStart keptStart(double* dum, int ldum, int p, int n) {
  KeptStart k;
  if (ldum < fixedStepDoubleWorkLength(p, n)) return k;
  k.y = dum + static_cast<long long>(2 * p - 1) * n;
  k.times = k.y + n;
  return k;
}

// A failed evaluation at a point a kept step produced (the model rejects it): y and t
// go back to that step's start.
int failedAtKeptEnd(const KeptStart& k, int n, double* t, double* y, int* info) {
  for (int i = 0; i < n; ++i) y[i] = k.y[i];
  return failedCallback(t, k.times[0], info);
}

}  // namespace

long long fixedStepDoubleWorkLength(int p, int neq) {
  return static_cast<long long>(2 * p - 1) * neq + neq + 2;
}

int fixedStepAcceptedPoint(const double* DUM, int LDUM, int p, int neq, double T, double* t,
                           double* y) {
  if (p < 1 || p > 4 || neq < 1 || LDUM < fixedStepDoubleWorkLength(p, neq)) return 0;
  const double* kept = DUM + static_cast<long long>(2 * p - 1) * neq;
  if (!(kept[neq + 1] == T)) return 0;
  for (int i = 0; i < neq; ++i) y[i] = kept[i];
  *t = kept[neq];
  return 1;
}

int fixedStepReturnToAcceptedPoint(KernelCall& call) {
  return fixedStepAcceptedPoint(call.DUM, *call.LDUM, call.idata->lastOrder, *call.NEQ, *call.T,
                                call.T, call.Y);
}

int fixedStepEntry(KernelCall& call) {
  // The crossing values at the start of a request: evaluated afresh on a first call
  // (a failure is fatal), then kept as the previous values of the sign test.
  if (call.INFO[infoStart] == 0) {
    int cs[callStatusWords] = {0, 0, 0};
    double t = *call.T;
    if (call.g(cs, &t, call.Y, call.Z, call.RPAR, call.IPAR) != 0) return 1;
    *call.crossingCount += 1;
  }
  for (int i = 0; i < *call.NG; ++i) call.ZOLD[i] = call.Z[i];
  return RPDOF1(call);
}

int RPDOF1(KernelCall& call) {
  const OdeRhsCallback f = call.f;
  const RootCallback g = call.g;
  int* const neq = call.NEQ;
  double* const t = call.T;
  double* const y = call.Y;
  double* const tout = call.TOUT;
  int* const info = call.INFO;
  KernelRealData* const rdata = call.rdata;
  KernelIntData* const idata = call.idata;
  int* const idid = call.IDID;
  double* const dum = call.DUM;
  int* const ldum = call.LDUM;
  double* const rpar = call.RPAR;
  int* const ipar = call.IPAR;
  double* const z = call.Z;
  double* const zold = call.ZOLD;
  int* const ng = call.NG;
  int* const crossingCount = call.crossingCount;
  // What the model asks of the steps (no service: plain steps, crossings only with NG > 0).
  FixedStepHints hints{1.0, 0, 0.0, 0};
  auto readHints = [&]() {
    if (call.fixedStepHints != nullptr) call.fixedStepHints(&hints);
  };
  const int n = *neq;
  int p = 4;
  if (info[infoStart] == 0) {
    if (info[infoMaxStep] < 0 || info[infoMaxStep] > 1 || info[infoMaxOrder] < 0 ||
        info[infoMaxOrder] > 1 || info[infoStepEvents] < 0 || info[infoStepEvents] > 1)
      return reportError(1, info);
    if (n < 1) return reportError(2, info, &n);
    if (info[infoMaxOrder] == 1) {
      if (idata->maxord < 1) return reportError(3, info, &idata->maxord);
      p = std::min(idata->maxord, 4);
    }
    const long long needed = static_cast<long long>(2 * p - 1) * n;
    if (*ldum < needed) {
      const int ints[2] = {static_cast<int>(std::min<long long>(needed, 2000000000LL)), *ldum};
      return reportError(4, info, ints);
    }
    rdata->lastStep = 0.0;
    idata->lastOrder = p;
    idata->fEvaluations = 0;
    idata->steps = 0;
    // a new integration: no step of an earlier one is kept
    const KeptStart k = keptStart(dum, *ldum, p, n);
    if (k.times != nullptr) k.times[1] = NAN;
    if (*tout == *t) {
      info[infoStart] = 1;
      return 0;
    }
  } else if (info[infoStart] == 1) {
    p = std::clamp(idata->lastOrder, 1, 4);
  } else if (info[infoStart] == -1) {
    return reportError(21, info);
  } else {
    return reportError(1, info);
  }

  const KeptStart kept = keptStart(dum, *ldum, p, n);
  // Before y takes a step's result: the step's start is kept (its end time is set once
  // the step is done).
  auto keepStart = [&](double t0) {
    if (kept.y == nullptr) return;
    for (int i = 0; i < n; ++i) kept.y[i] = y[i];
    kept.times[0] = t0;
    kept.times[1] = NAN;
  };
  // A failed evaluation at the end of the step just taken (y holds its result).
  auto failedAtEnd = [&](double tc) {
    if (kept.y != nullptr) return failedAtKeptEnd(kept, n, t, y, info);
    return failedCallback(t, tc, info);
  };

  double h = *tout - *t;
  if (info[infoMaxStep] == 1 && rdata->hmax > 0.0 && rdata->hmax < *tout - *t) h = rdata->hmax;
  const double eps = std::max(std::fabs(*tout - *t), std::fabs(*tout)) * kernelRoundoff *
                     endToleranceFactor;

  double* K1 = dum;
  double* Y2 = dum + n;
  double* K2 = dum + 2 * n;
  double* Y3 = dum + 3 * n;
  double* K3 = dum + 4 * n;
  double* Y4 = dum + 5 * n;
  double* K4 = dum + 6 * n;

  double tc = *t;
  double hh = 0.0;
  bool last = false;
  int callStatus[callStatusWords];
  while (!last) {
    const double t0 = tc;
    tc = tc + h;
    if (tc + eps >= *tout) {
      tc = *tout;
      last = true;
    }
    hh = tc - t0;
    callStatus[0] = callStatus[1] = callStatus[2] = 0;
    double ts = t0;
    if (f(callStatus, &ts, y, K1, rpar, ipar) != 0) {
      // y at t0 is the result of the kept step (of this call or the one before)
      if (kept.y != nullptr && kept.times[1] == t0) return failedAtKeptEnd(kept, n, t, y, info);
      return failedCallback(t, t0, info);
    }
    if (p == 1) {
      readHints();
      double step = hh;
      if (hints.eulerStepFactor != 1.0) step = hh * hints.eulerStepFactor;
      keepStart(t0);
      for (int i = 0; i < n; ++i) y[i] = y[i] + step * K1[i];
    } else {
      const double half = hh * 0.5;
      const double sixth = hh * 0.16666666666666666;
      double tm = t0 + half;
      for (int i = 0; i < n; ++i) Y2[i] = y[i] + half * K1[i];
      if (f(callStatus, &tm, Y2, K2, rpar, ipar) != 0) return failedCallback(t, t0, info);
      if (p == 2) {
        keepStart(t0);
        for (int i = 0; i < n; ++i) y[i] = y[i] + hh * K2[i];
      } else if (p == 3) {
        for (int i = 0; i < n; ++i) Y3[i] = y[i] + hh * (2.0 * K2[i] - K1[i]);
        double te = tc;
        if (f(callStatus, &te, Y3, K3, rpar, ipar) != 0) return failedCallback(t, t0, info);
        keepStart(t0);
        for (int i = 0; i < n; ++i) y[i] = y[i] + sixth * (4.0 * K2[i] + K1[i] + K3[i]);
      } else {
        for (int i = 0; i < n; ++i) Y3[i] = y[i] + half * K2[i];
        tm = t0 + half;
        if (f(callStatus, &tm, Y3, K3, rpar, ipar) != 0) return failedCallback(t, t0, info);
        for (int i = 0; i < n; ++i) Y4[i] = y[i] + hh * K3[i];
        double te = tc;
        if (f(callStatus, &te, Y4, K4, rpar, ipar) != 0) return failedCallback(t, t0, info);
        keepStart(t0);
        for (int i = 0; i < n; ++i)
          y[i] = y[i] + sixth * (2.0 * (K2[i] + K3[i]) + K1[i] + K4[i]);
      }
    }
    if (kept.y != nullptr) kept.times[1] = tc;
    idata->fEvaluations += p;
    idata->steps += 1;
    *idid = ididTstopReached;

    if (info[infoStepEvents] == 1) {
      callStatus[callStepQuery] = 1;
      double te = tc;
      if (f(callStatus, &te, y, K1, rpar, ipar) != 0) return failedAtEnd(tc);
      if (callStatus[callStepQuery] == 1) {
        *idid = ididStepEvent;
        last = true;
      }
    }
    readHints();
    if (hints.hasTimeEvent && tc >= hints.nextTimeEvent) break;
    if (*ng > 0 || hints.crossingsEveryStep != 0) {
      callStatus[callDoneLevel] = 0;
      double te = tc;
      if (g(callStatus, &te, y, z, rpar, ipar) != 0) return failedAtEnd(tc);
      *crossingCount += 1;
      bool crossed = false;
      for (int i = 0; i < *ng; ++i) {
        if (z[i] * zold[i] <= 0.0) {
          crossed = true;
          break;
        }
      }
      if (crossed) {
        *idid = ididRoot;
        break;
      }
    }
  }
  *t = tc;
  info[infoStart] = 1;
  rdata->lastStep = hh;
  return 0;
}
