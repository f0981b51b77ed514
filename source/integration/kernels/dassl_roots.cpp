// Root finding of the DASSL family (RPDAB1, RPDAD1): the crossing-function check RPDAB2
// with its three jobs and the root bracketing DROOTS, after the root-finding variant of
// DASSL. After every step the crossing functions are compared at the two ends of the
// step; a sign change in an allowed direction (JCROSS) is located by the Illinois
// modification of the secant method on the interpolating polynomial.
#include <algorithm>
#include <cmath>

#include "integration/kernels/dassl.h"
#include "integration/kernels/dassl_common.h"
#include "common/messages.h"

namespace {

// g at t into out (Y holds the solution at t). Result 0, 1 fatal.
int evaluateG(DasslRun& r, double t, double* Y, double* out) {
  double tt = t;
  r.iw(r.at.NGE) += 1;
  if (r.c.g(r.cs, &tt, Y, out, r.c.RPAR, r.c.IPAR) != 0) {
    traceRoutine("RPDAB2", 6);
    return 1;
  }
  return 0;
}

void interpolateAt(DasslRun& r, double tn, double t, double* Y, double* YP) {
  int kold = r.iw(r.at.KOLD);
  DDATRP(&tn, &t, Y, YP, &r.neq, &kold, r.dv(r.at.PHI), r.dv(dumPsi));
}

bool anyZero(int ng, const double* g) {
  for (int i = 0; i < ng; ++i)
    if (g[i] == 0.0) return true;
  return false;
}

double signOf(double v) { return v < 0.0 ? -1.0 : 1.0; }

// A sign change from a to b that the direction jcross admits (1 rising, -1 falling).
bool allowedChange(double a, double b, int jcross) {
  if (signOf(a) == signOf(b)) return false;
  if (jcross == 1 && a > 0.0) return false;
  if (jcross == -1 && a < 0.0) return false;
  return true;
}

// The function with the largest relative position of its allowed sign change between
// a and b (0: none); zero: some b(i) is exactly 0.
int governingFunction(int ng, const double* a, const double* b, const int* jcross, bool* zero) {
  int imax = 0;
  double tmax = 0.0;
  *zero = false;
  for (int i = 0; i < ng; ++i) {
    if (b[i] == 0.0) {
      *zero = true;
      continue;
    }
    if (!allowedChange(a[i], b[i], jcross[i])) continue;
    const double t2 = std::fabs(b[i] / (b[i] - a[i]));
    if (t2 > tmax) {
      tmax = t2;
      imax = i + 1;
    }
  }
  return imax;
}

}  // namespace

int RPDAB2(DasslRun& r, int job, double tn, double tout, double* Y, double* YP, int& irt) {
  const int ng = r.ng;
  int* JROOT = r.c.JROOT;
  double* G0 = r.dv(r.at.G0);
  double* G1 = r.dv(r.at.G1);
  double* GX = r.dv(r.at.GX);
  double* PHI = r.dv(r.at.PHI);
  double& T0 = r.dw(r.at.T0);
  const double H = r.dw(dumPsi);
  irt = 0;
  for (int i = 0; i < ng; ++i) JROOT[i] = 0;
  const double hming = (std::fabs(tn) + std::fabs(H)) * dasslUround * 100.0;
  const double tolt = 6e-14 * std::max(std::fabs(tn), std::fabs(tout));
  const double step = H < 0.0 ? -hming : hming;

  if (job != 2 && job != 3) {
    // initial point: g must not stay zero a small step later
    interpolateAt(r, tn, T0, Y, YP);
    r.iw(r.at.NGE) = 0;
    if (evaluateG(r, T0, Y, G0) != 0) return 1;
    if (!anyZero(ng, G0)) return 0;
    T0 += step;
    for (int i = 0; i < r.neq; ++i) Y[i] += (step / H) * PHI[r.neq + i];
    if (evaluateG(r, T0, Y, G0) != 0) return 1;
    if (anyZero(ng, G0)) irt = -1;
    return 0;
  }

  if (job == 2) {
    // after a root return: a function still zero there is a root again a little later
    if (r.iw(r.at.IRFND) == 1) {
      interpolateAt(r, tn, T0, Y, YP);
      if (evaluateG(r, T0, Y, G0) != 0) return 1;
      if (anyZero(ng, G0)) {
        T0 += step;
        if ((T0 - tn) * H >= 0.0) {
          for (int i = 0; i < r.neq; ++i) Y[i] += (step / H) * PHI[r.neq + i];
        } else {
          interpolateAt(r, tn, T0, Y, YP);
        }
        if (evaluateG(r, T0, Y, G0) != 0) return 1;
        for (int i = 0; i < ng; ++i)
          if (G0[i] == 0.0) {
            JROOT[i] = 1;
            irt = 1;
          }
        if (irt == 1) return 0;
      }
    }
    if (tn == r.dw(r.at.TLAST)) return 0;
  }

  // after a step: g at the right end T1, then the bracketing
  double t1;
  if (r.c.INFO[infoEveryStep] == 1 || (tout - tn) * H >= 0.0) {
    t1 = tn;
    for (int i = 0; i < r.neq; ++i) Y[i] = PHI[i];
  } else {
    t1 = tout;
    if ((t1 - T0) * H <= 0.0) return 0;
    interpolateAt(r, tn, t1, Y, YP);
  }
  if (evaluateG(r, t1, Y, G1) != 0) return 1;
  int jflag = 0;
  double x = 0.0;
  double x0 = T0;
  double& alpha = r.dw(r.at.RALPHA);
  double& x2 = r.dw(r.at.X2);
  for (;;) {
    DROOTS(ng, hming, jflag, x0, t1, G0, G1, GX, x, r.c.JCROSS, JROOT, r.iw(r.at.IMAX),
           r.iw(r.at.STEPFLAG), alpha, x2, tolt, tout);
    if (jflag != 1) break;
    interpolateAt(r, tn, x, Y, YP);
    if (evaluateG(r, x, Y, GX) != 0) return 1;
  }
  T0 = x;
  for (int i = 0; i < ng; ++i) G0[i] = GX[i];
  if (jflag == 4) return 0;
  interpolateAt(r, tn, x, Y, YP);
  irt = 1;
  return 0;
}

void DROOTS(int ng, double hmin, int& jflag, double& x0, double& x1, double* g0, double* g1,
            double* gx, double& x, const int* jcross, int* jroot, int& imax, int& last,
            double& alpha, double& x2, double tolt, double tout) {
  int previousLast = 0;
  bool xroot = false;
  if (jflag != 1) {
    // a new search: is there an allowed sign change over [X0, X1]?
    bool zero = false;
    imax = governingFunction(ng, g0, g1, jcross, &zero);
    if (imax == 0) {
      x = x1;
      for (int i = 0; i < ng; ++i) gx[i] = g1[i];
      if (zero) {
        for (int i = 0; i < ng; ++i) jroot[i] = g1[i] == 0.0 ? 1 : 0;
        jflag = 3;
      } else {
        jflag = 4;
      }
      return;
    }
    last = 1;
  } else {
    // g at the iterate X2: which side of the bracket it replaces
    bool zero = false;
    const int found = governingFunction(ng, g0, gx, jcross, &zero);
    previousLast = last;
    if (found > 0) {
      imax = found;
      x1 = x2;
      for (int i = 0; i < ng; ++i) g1[i] = gx[i];
      last = 1;
    } else if (zero) {
      x1 = x2;
      for (int i = 0; i < ng; ++i) g1[i] = gx[i];
      xroot = true;
    } else {
      for (int i = 0; i < ng; ++i) g0[i] = gx[i];
      x0 = x2;
      last = 0;
    }
    if (std::fabs(x1 - x0) <= hmin) xroot = true;
  }
  if (xroot) {
    jflag = 2;
    x = x1;
    for (int i = 0; i < ng; ++i) {
      gx[i] = g1[i];
      jroot[i] = g1[i] == 0.0 || signOf(g0[i]) != signOf(g1[i]) ? 1 : 0;
    }
    return;
  }
  // the next iterate by the Illinois secant step
  if (last != previousLast) alpha = 1.0;
  else if (last == 1) alpha *= 0.5;
  else alpha *= 2.0;
  const int k = imax - 1;
  x2 = x1 - (x1 - x0) * g1[k] / (g1[k] - alpha * g0[k]);
  if (std::fabs(x2 - x0) < hmin) {
    if (std::fabs(x1 - x0) > 10.0 * hmin) x2 = x0 + 0.1 * (x1 - x0);
    else if (std::fabs(x2 - x0) < 0.5 * hmin) x2 = x0 + 0.5 * hmin;
  }
  if (std::fabs(x2 - tout) < tolt && tolt < 0.5 * hmin) x2 = tout;
  jflag = 1;
  x = x2;
}
