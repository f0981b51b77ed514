// Event anticipation for fixed-step methods.
//
// anticipateEvents, in order:
//   1. on a start call, forget the step and the windows;
//   2-3. learn the fixed step h as the time from the last event call to the next call;
//   4. at a new step, measure the last step's length and shift the crossing history;
//   5. keep this call's crossing values (of locked relations only);
//   6. while no scaled pair of steps runs, predict the earliest reason to split the next
//      two steps: the next time event, or a crossing function reaching zero on the line
//      (refined by a parabola) through its last values;
//   7. report the factor of the running step and scale F by it.
#include "model/interface/event_anticipation.h"

#include <cmath>

#include "model/interface/model_statics.h"
#include "model/model_interface.h"

namespace {

// Margins added behind a predicted crossing: about 0.2 steps on the line, 0.04 steps on the
// parabola.
constexpr double lineMargin = 0.19999999999999996;
constexpr double parabolaMargin = 0.040000000000000036;
// The window ends stay just before t + h and t + 2h whatever the rounding of the times.
constexpr double firstWindow = 0.9999999999;
constexpr double secondWindow = 1.9999999999;

bool locked(int k) { return Model.RelationLock[k / 2 + 1] != 0; }

// True when v moved towards zero from before to after.
bool movedTowardsZero(double after, double before, double reference) {
  return reference > 0 ? after < before : after > before;
}

// Step 6.2: the predicted time (in steps) at which crossing entry k reaches zero, or 0 when
// none is predicted.
double predictCrossing(const AnticipationStatics& a, const double* Z, int k) {
  const double* last = a.CrossingHistory[historyLast];
  const double* secondLast = a.CrossingHistory[historySecondLast];
  const double* thirdLast = a.CrossingHistory[historyThirdLast];
  const double frac = a.LastStepFraction;
  const double fracPrev = a.EarlierStepFraction;
  const double z = Z[k];
  const double v = (z - last[k]) / frac;
  if (!((z + 2.0 * 1.2 * v) * z < 0 && locked(k) && Z[2 * (k / 2)] * Z[2 * (k / 2) + 1] > 0))
    return 0;
  double r = -z / v + lineMargin;
  if (a.EarlierCallTime > -1e30 && movedTowardsZero(last[k], secondLast[k], last[k])) {
    // The parabola z - A tau + C tau^2 through (-s, second-last), (-frac, last), (0, z).
    const double s = frac + fracPrev;
    const double d = frac * s * fracPrev;
    const double A = (s * s * (last[k] - z) - frac * frac * (secondLast[k] - z)) / d;
    const double C = (-s * (last[k] - z) + frac * (secondLast[k] - z)) / d;
    const double q = 4 * z * C;
    const double factor = movedTowardsZero(secondLast[k], thirdLast[k], last[k]) ? 0.4 : 0.7;
    const double D = A * A - (q > 0 ? (1 + factor) * q : (1 - factor) * q);
    if (D >= 0) {
      const double root = D > 0 ? std::sqrt(D) : 0;
      const double sgn = A > 0 ? 1 : -1;
      const double tau = 2 * z / (A + sgn * root) + parabolaMargin;
      if (-0.5 < tau && tau < 2.5) r = tau;
    }
  }
  return r;
}

}  // namespace

void anticipateEvents(double t, int initialCall, int eventFlag, const double* Z, int nPairs,
                      double* F, int nScaled, double* DUSER, int*) {
  AnticipationStatics& a = Model.anticipation;
  double& h = a.AnticipationStep;
  const int n = 2 * nPairs;
  // 1. Start call.
  if (initialCall != 0) {
    h = 0;
    a.LastEventCallTime = 1e30;
    a.WindowEnd1 = a.WindowEnd2 = -1e30;
    a.StepReferenceTime = t;
    a.PreviousCallTime = -1e30;
    a.EarlierCallTime = t;
    a.EarlierStepFraction = a.LastStepFraction = a.StepFactor = a.SecondStepFactor = 1.0;
  }
  // 2-3. The step is learned at the first call after an event call.
  if (h == 0 && a.LastEventCallTime < t) h = t - a.LastEventCallTime;
  if (eventFlag != 0) a.LastEventCallTime = t;
  // 4. A new step.
  if (a.PreviousCallTime < t) {
    a.EarlierCallTime = a.PreviousCallTime;
    a.EarlierStepFraction = a.LastStepFraction;
    if (h != 0) {
      const bool secondScaled = a.WindowEnd1 <= t && t < a.WindowEnd2;
      a.LastStepFraction = ((secondScaled ? a.WindowEnd1 : t) - a.StepReferenceTime) / h;
    }
    for (int k = 0; k < n; ++k) {
      a.CrossingHistory[historyThirdLast][k] = a.CrossingHistory[historySecondLast][k];
      a.CrossingHistory[historySecondLast][k] = a.CrossingHistory[historyLast][k];
      a.CrossingHistory[historyLast][k] = a.CrossingHistory[historyCurrent][k];
    }
  }
  // 5. This call's values.
  for (int k = 0; k < n; ++k) a.CrossingHistory[historyCurrent][k] = locked(k) ? Z[k] : 0;
  // 6. Prediction while no scaled pair of steps runs.
  if (h != 0 && a.WindowEnd2 <= t) {
    double w = 0;
    const double r = (DUSER[duserNextTimeEvent] - t) / h;
    if (0 < r && r < 2 && w < r) w = r;
    for (int k = 0; k < n; ++k) {
      const double rk = predictCrossing(a, Z, k);
      if (0 < rk && rk < 2 && w < rk) w = rk;
    }
    if (0 < w && w < 1) {
      a.StepFactor = w;
      a.SecondStepFactor = 2 - w;
      a.WindowEnd1 = t + firstWindow * h;
      a.WindowEnd2 = t + secondWindow * h;
    } else {
      a.StepFactor = 1.0;
      a.SecondStepFactor = 1.0;
      a.WindowEnd1 = a.WindowEnd2 = t;
    }
  }
  // 7. The factor of the running step.
  a.PreviousCallTime = t;
  a.StepReferenceTime = t;
  DUSER[duserStepFactor] = 1.0;
  double factor = 1.0;
  if (a.WindowEnd1 > t) {
    factor = a.StepFactor;
  } else if (a.WindowEnd2 > t) {
    factor = a.SecondStepFactor;
    a.StepReferenceTime = a.WindowEnd1;
  } else {
    return;
  }
  DUSER[duserStepFactor] = factor;
  for (int i = 0; i < nScaled; ++i) F[i] = factor * F[i];
}
