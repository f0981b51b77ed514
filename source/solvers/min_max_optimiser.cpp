// The min-max optimiser RPMMOS on top of the SQP iteration, with its difference gradients.
#include "solvers/min_max_optimiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/error_texts.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "solvers/sqp_iteration.h"

namespace {

void reportOptimiserError(int code, const char* text) {
  RPERRT(&code, text, static_cast<int>(strlen(text)));
}

// Starts a difference gradient: the scales, the factor, the first variable.
void startDifferences(double* xscale, int n, double hfac, double defaultFactor) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  // The first scale alone decides: if it is not positive, all n become 1. Otherwise they are used
  // as given, and shiftVariable divides by each of them.
  if (xscale[0] <= 0.0) {
    for (int j = 0; j < n; ++j) xscale[j] = 1.0;
  }
  S.diffFactor = hfac > 0.0 ? hfac : defaultFactor;
  S.diffVariable = 0;
}

// Shifts the current variable by +h: the caller evaluates there.
void shiftVariable(double* x, const double* xscale) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  const int j = S.diffVariable;
  // The step is relative for large values and has a floor near zero: with scale 1 and factor 1e-6,
  // x = 200 gives 2e-4 and x = 0 gives 1e-6.
  S.diffStep = std::fmax(std::fabs(x[j]), 1.0 / xscale[j]) * S.diffFactor;
  // The old value is kept because subtracting the step again could leave a rounding error in x.
  S.diffSaved = x[j];
  x[j] = x[j] + S.diffStep;
}

// Column j of g and A from the quotient of differences over the divisor.
void storeDifferenceColumn(double fHigh, double fLow, const double* cHigh, const double* cLow,
                           int nc, int la, double divisor, double* g, double* a) {
  const int j = currentState().optimiser.minMax.diffVariable;
  g[j] = (fHigh - fLow) / divisor;
  for (int k = 0; k < nc; ++k) a[k + static_cast<long>(j) * la] = (cHigh[k] - cLow[k]) / divisor;
}

// Goes on to the next variable, or ends the gradient.
void nextVariable(double* x, int n, const double* xscale, int* state) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  // After the last variable x is already restored, so state 0 means both a complete gradient and
  // an unshifted x.
  if (S.diffVariable == n - 1) {
    *state = 0;
    return;
  }
  ++S.diffVariable;
  shiftVariable(x, xscale);
  *state = 1;
}

}  // namespace

// For n = 2 and m = 3 this is 2 * 51 + 33 + 24 = 159 doubles. RPMMOS takes its own arrays from the
// front and gives the rest to the SQP iteration.
int minMaxWorkLength(int n, int m) { return n * (5 * n + 4 * m + 29) + 11 * m + 24; }

// The first m integers hold the function lists of RPMMOS; the remaining m + 2n + 2 go to RPSLS1.
int minMaxIntegerWorkLength(int n, int m) { return 2 * m + 2 * n + 2; }

// A gradient takes n + 1 calls: the first only shifts variable 0, and each later one stores a
// column and shifts the next. F0 and c0 must stay the base values throughout.
int RPMMGF(double* x, int n, double F0, double F, const double* c0, const double* c, int nc,
           int la, double* xscale, double hfac, double* g, double* a, int* state) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  if (*state == 0) {
    startDifferences(xscale, n, hfac, 1e-6);
    shiftVariable(x, xscale);
    *state = 1;
    return 0;
  }
  x[S.diffVariable] = S.diffSaved;
  storeDifferenceColumn(F, F0, c, c0, nc, la, S.diffStep, g, a);
  nextVariable(x, n, xscale, state);
  return 0;
}

// Each variable needs two evaluations, in state 1 at +h and in state 2 at -h, so a gradient takes
// 2n + 1 calls. The base value is not used.
int RPMMGC(double* x, int n, double F0, double F, const double* c0, const double* c, int nc,
           int la, double* xscale, double hfac, double* g, double* a, int* state) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  if (*state == 0) {
    // The default step is larger than the forward one because the error of a central quotient
    // falls with the square of the step.
    startDifferences(xscale, n, hfac, 2.154434690031885e-05);
    shiftVariable(x, xscale);
    *state = 1;
  } else if (*state == 1) {
    x[S.diffVariable] = S.diffSaved - S.diffStep;
    *state = 2;
  } else {
    x[S.diffVariable] = S.diffSaved;
    // F0 and c0 hold the values at +h, F and c those at -h, so the points lie two steps apart.
    storeDifferenceColumn(F0, F, c0, c, nc, la, 2.0 * S.diffStep, g, a);
    nextVariable(x, n, xscale, state);
  }
  return 0;
}

int RPMMOS(double* x, int n, const double* f, int m, const int* kind, double acc, int* iter,
           double hfac, double* xscale, const double* xl, const double* xu, int gradient,
           int /*print*/, int* mode, double* w, int* iw) {
  MinMaxSavedState& S = currentState().optimiser.minMax;
  auto finishWithError = [&]() {
    traceRoutine("RPMMOS", 6);
    *mode = 4;
    return 1;
  };
  if (*mode < 0 || *mode > 3) {
    reportOptimiserError(1, "Invalide value for MODE");
    return finishWithError();
  }
  if (*mode == 0) {
    S.nMin = S.nEq = S.nIneq = 0;
    for (int k = 0; k < m; ++k) {
      if (kind[k] == minMaxMinimise) ++S.nMin;
      else if (kind[k] == minMaxEquality) ++S.nEq;
      else if (kind[k] == minMaxInequality) ++S.nIneq;
    }
    S.nCond = S.nEq + S.nIneq;
    // Without conditions the leading dimension still has to be at least 1.
    S.la = std::max(S.nCond, 1);
    S.offXl = 0;
    S.offXu = n;
    S.offG = 2 * n;
    S.offC = 3 * n;
    S.offC0 = 3 * n + m;
    S.offC1 = 3 * n + 2 * m;
    S.offA = 3 * n + 3 * m;
    // The matrix of condition gradients gets n + 1 columns, of which the difference routines fill
    // the first n.
    S.offSqp = S.offA + S.la * (n + 1);
    S.lengthSqp = minMaxWorkLength(n, m) - S.offSqp;
    for (int j = 0; j < n; ++j) {
      w[S.offXl + j] = xl[j];
      w[S.offXu + j] = xu[j];
    }
    if (S.nMin == 0) {
      reportOptimiserError(2, "At least one function has to be minimized");
      return finishWithError();
    }
    S.listMin = 0;
    S.listEq = S.nMin;
    S.listIneq = S.nMin + S.nEq;
    int pMin = S.listMin, pEq = S.listEq, pIneq = S.listIneq;
    for (int k = 0; k < m; ++k) {
      // The lists hold function numbers from 1, hence the - 1 wherever f is indexed. Kinds {2, 0,
      // 1, 0} give iw = {2, 4, 1, 3}: minimised, equality, inequality.
      if (kind[k] == minMaxMinimise) iw[pMin++] = k + 1;
      else if (kind[k] == minMaxEquality) iw[pEq++] = k + 1;
      else if (kind[k] == minMaxInequality) iw[pIneq++] = k + 1;
    }
    S.sqpStatus = 0;
    S.iterationLimit = *iter;
    *iter = 0;
    S.diffState = 0;
  }

  // The smoothed max of the minimised functions: M + ln(sum exp(20 (f_i - M)))/20.
  double largest = f[iw[S.listMin] - 1];
  for (int i = 1; i < S.nMin; ++i) largest = std::fmax(largest, f[iw[S.listMin + i] - 1]);
  double smoothed = largest;
  if (S.nMin > 1) {
    double sum = 0.0;
    // Subtracting the largest value keeps every exponent at or below 0, so exp cannot overflow.
    // Two functions equal to 1 give 1 + ln(2)/20, about 1.035.
    for (int i = 0; i < S.nMin; ++i) sum += std::exp(20.0 * (f[iw[S.listMin + i] - 1] - largest));
    smoothed = largest + std::log(sum) / 20.0;
  }
  double* c = w + S.offC;
  double* c0 = w + S.offC0;
  double* c1 = w + S.offC1;
  double* g = w + S.offG;
  double* a = w + S.offA;
  const int* conditionList = iw + S.listEq;   // equality conditions first, then inequalities
  if (S.sqpStatus != -1) {
    S.smoothedF = smoothed;
    S.plainMax = largest;
    for (int k = 0; k < S.nCond; ++k) c[k] = 1.0 - f[conditionList[k] - 1];
  }
  if (S.sqpStatus != 1) {
    // Difference values: the conditions enter as -f_k, their gradients are those of 1 - f_k.
    double* target = (gradient == 2) ? (S.diffState == 1 ? c0 : c1) : (S.diffState == 0 ? c0 : c1);
    for (int k = 0; k < S.nCond; ++k) target[k] = -f[conditionList[k] - 1];
    if (gradient == 2) {
      // In state 1 the caller has just evaluated at +h; the value is kept until the one at -h
      // arrives in the next call.
      if (S.diffState == 1) S.diffF0 = smoothed;
      RPMMGC(x, n, S.diffF0, smoothed, c0, c1, S.nCond, S.la, xscale, hfac, g, a, &S.diffState);
    } else {
      // In state 0 x is still the base point, and its value serves all n columns.
      if (S.diffState == 0) S.diffF0 = smoothed;
      RPMMGF(x, n, S.diffF0, smoothed, c0, c1, S.nCond, S.la, xscale, hfac, g, a, &S.diffState);
    }
    // x is shifted now, so the SQP step has to wait until the gradient is complete.
    if (S.diffState != 0) {
      *mode = 3;
      return 0;
    }
  }
  S.iterationBefore = *iter;
  // The first SQP call receives the iteration limit through iter; until then the caller has seen 0
  // there.
  if (S.sqpStatus == 0) *iter = S.iterationLimit;
  if (RPSLS1(S.nCond, S.nEq, S.la, n, x, w + S.offXl, w + S.offXu, S.smoothedF, c, g, a, acc,
             iter, &S.sqpStatus, w + S.offSqp, S.lengthSqp, iw + m) != 0) {
    return finishWithError();
  }
  // A changed iteration count marks a new iterate, an unchanged one a further point of the same
  // line search.
  if (S.sqpStatus == 1) {
    *mode = (*iter != S.iterationBefore) ? 1 : 2;
  } else if (S.sqpStatus == -1) {
    // Central differences need no value at x itself, so the first shift is made at once; the zeros
    // are not read in state 0. Forward differences leave x alone, and the next call takes its
    // value as the base.
    if (gradient == 2) {
      S.diffState = 0;
      RPMMGC(x, n, 0.0, 0.0, c0, c1, S.nCond, S.la, xscale, hfac, g, a, &S.diffState);
    }
    *mode = 3;
  } else {
    *mode = 4;
  }
  return 0;
}
