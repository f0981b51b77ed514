// Root finding of the LSODAR kernel (Hindmarsh and Petzold, LSODAR of ODEPACK): the
// crossing functions are checked at the ends of every step and a sign change is
// bracketed by the modified secant (Illinois) method on the interpolating polynomial
// of the history. Crossing directions JCROSS restrict which sign changes count.
#include <cmath>

#include "integration/kernels/lsodar_roots.h"
#include "integration/kernels/lsode_common.h"
#include "common/messages.h"

namespace {

// Does g_i change sign from gl to gr in an allowed direction? gl is never zero here.
bool countsAsCrossing(double gl, double gr, int jcross) {
  if (gr == 0.0 || std::signbit(gl) == std::signbit(gr)) return false;
  if (jcross == 1) return gl < 0.0;
  if (jcross == -1) return gl > 0.0;
  return true;
}

// The counting function with the largest |gr/(gr - gl)| (the first of equals), or 0.
int bracketedFunction(int ng, const double* gl, const double* gr, const int* jcross) {
  int imax = 0;
  double tmax = 0.0;
  for (int i = 1; i <= ng; ++i) {
    if (!countsAsCrossing(gl[i - 1], gr[i - 1], jcross[i - 1])) continue;
    const double t2 = std::fabs(gr[i - 1] / (gr[i - 1] - gl[i - 1]));
    if (t2 > tmax) {
      tmax = t2;
      imax = i;
    }
  }
  return imax;
}

bool anyZero(int ng, const double* g) {
  for (int i = 0; i < ng; ++i) {
    if (g[i] == 0.0) return true;
  }
  return false;
}

void copyVector(int n, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

void ROOTS(LsodarRootState& rs, int ng, double hming, int* jflag, double* x0, double* x1,
           double* g0, double* g1, double* gx, double* x, const int* jcross, int* jroot,
           double snapTolerance, double toutc) {
  bool xroot = false;
  int nxlast = 0;

  if (*jflag != 1) {
    // first entry: a sign change or a zero at the right end X1?
    rs.IMAX = bracketedFunction(ng, g0, g1, jcross);
    if (rs.IMAX == 0) {
      copyVector(ng, g1, gx);
      *x = *x1;
      if (anyZero(ng, g1)) {
        for (int i = 0; i < ng; ++i) jroot[i] = g1[i] == 0.0 ? 1 : 0;
        *jflag = 3;
      } else {
        *jflag = 4;
      }
      return;
    }
    rs.LAST = 1;
  } else {
    // re-entry with GX = g(X2): which half holds the sign change?
    const int imxold = rs.IMAX;
    rs.IMAX = bracketedFunction(ng, g0, gx, jcross);
    const bool signChange = rs.IMAX > 0;
    if (!signChange) rs.IMAX = imxold;
    nxlast = rs.LAST;
    if (signChange) {
      *x1 = rs.X2;
      copyVector(ng, gx, g1);
      rs.LAST = 1;
    } else if (anyZero(ng, gx)) {
      // a zero at X2 and no counting change before it: X2 is the root
      *x1 = rs.X2;
      copyVector(ng, gx, g1);
      xroot = true;
    } else {
      copyVector(ng, gx, g0);
      *x0 = rs.X2;
      rs.LAST = 0;
    }
    if (std::fabs(*x1 - *x0) <= hming) xroot = true;
    if (xroot) {
      *jflag = 2;
      *x = *x1;
      copyVector(ng, g1, gx);
      for (int i = 0; i < ng; ++i) {
        jroot[i] = (g1[i] == 0.0 || std::signbit(g0[i]) != std::signbit(g1[i])) ? 1 : 0;
      }
      return;
    }
  }

  // next trial point by the Illinois-modified secant rule
  if (nxlast != rs.LAST) {
    rs.ALPHA = 1.0;
  } else if (rs.LAST != 0) {
    rs.ALPHA *= 0.5;
  } else {
    rs.ALPHA *= 2.0;
  }
  const int k = rs.IMAX - 1;
  double x2 = *x1 - (*x1 - *x0) * g1[k] / (g1[k] - rs.ALPHA * g0[k]);
  if (std::fabs(x2 - *x0) < hming) {
    if (std::fabs(*x1 - *x0) > 10.0 * hming) {
      x2 = *x0 + 0.1 * (*x1 - *x0);
    } else if (std::fabs(x2 - *x0) < 0.5 * hming) {
      x2 = *x0 + 0.5 * hming;
    }
  }
  // a trial point within rounding of the output time is the output time
  if (std::fabs(x2 - toutc) < snapTolerance && snapTolerance < 0.5 * hming) x2 = toutc;
  rs.X2 = x2;
  *jflag = 1;
  *x = x2;
}

int RPDOC4(int job, LsodeSavedState& s, LsodarRootState& rs, int* callStatus, RootCallback g,
           double* y, double* yh, int nyh, double* g0, double* g1, double* gx,
           const int* jcross, int* jroot, int* irt, double* rpar, int* ipar) {
  const int n = s.N;
  const int ng = rs.NGC;
  auto yhColumn = [&](int j) { return yh + static_cast<long>(j - 1) * nyh; };
  auto evaluate = [&](double t, double* gout) {
    rs.NGE += 1;
    return g(callStatus, &t, y, gout, rpar, ipar);
  };
  auto fail = [&]() {
    traceRoutine("RPDOC4", 6);
    return 1;
  };

  *irt = 0;
  for (int i = 0; i < ng; ++i) jroot[i] = 0;
  const double hming = (std::fabs(s.TCUR) + std::fabs(s.H)) * s.UROUND * 100.0;
  if (job != 2 && job != 3) job = 1;

  if (job == 1) {
    // g at the initial point; a zero there is looked at again just after it
    rs.T0 = s.TCUR;
    rs.NGE = 0;
    if (evaluate(rs.T0, g0) != 0) return fail();
    if (!anyZero(ng, g0)) return 0;
    const double temp1 = std::copysign(hming, s.H);
    rs.T0 += temp1;
    const double* yh2 = yhColumn(2);
    for (int i = 0; i < n; ++i) y[i] += (temp1 / s.H) * yh2[i];
    if (evaluate(rs.T0, g0) != 0) return fail();
    if (anyZero(ng, g0)) *irt = -1;
    return 0;
  }

  if (job == 2) {
    if (rs.IRFND != 0) {
      // a root was returned last time: g at the root, and just after it when zero there
      if (RPDOZ3(s, rs.T0, 0, yh, nyh, y) != 0) return fail();
      if (evaluate(rs.T0, g0) != 0) return fail();
      if (anyZero(ng, g0)) {
        const double temp1 = std::copysign(hming, s.H);
        rs.T0 += temp1;
        if ((rs.T0 - s.TCUR) * s.H >= 0.0) {
          const double* yh2 = yhColumn(2);
          for (int i = 0; i < n; ++i) y[i] += (temp1 / s.H) * yh2[i];
        } else if (RPDOZ3(s, rs.T0, 0, yh, nyh, y) != 0) {
          return fail();
        }
        if (evaluate(rs.T0, g0) != 0) return fail();
        for (int i = 0; i < ng; ++i) {
          if (g0[i] == 0.0) {
            jroot[i] = 1;
            *irt = 1;
          }
        }
        if (*irt == 1) return 0;
      }
    }
    if (s.TCUR == rs.TLAST) return 0;
  }

  // the right end: the step's end, or the output time when that comes first
  double t1;
  if (rs.ITASKC == 2 || rs.ITASKC == 3 || rs.ITASKC == 5 || (rs.TOUTC - s.TCUR) * s.H >= 0.0) {
    t1 = s.TCUR;
    copyVector(n, yhColumn(1), y);
  } else {
    t1 = rs.TOUTC;
    if ((t1 - rs.T0) * s.H <= 0.0) return 0;
    if (RPDOZ3(s, t1, 0, yh, nyh, y) != 0) return fail();
  }
  if (evaluate(t1, g1) != 0) return fail();

  // bracket the first root in (T0, T1]
  const double snapTolerance = 3.0 * s.UROUND * std::fmax(std::fabs(s.TCUR), std::fabs(rs.TOUTC));
  int jflag = 0;
  double x = t1;
  double x0 = rs.T0;
  double x1 = t1;
  for (;;) {
    ROOTS(rs, ng, hming, &jflag, &x0, &x1, g0, g1, gx, &x, jcross, jroot, snapTolerance, rs.TOUTC);
    if (jflag > 1) break;
    if (RPDOZ3(s, x, 0, yh, nyh, y) != 0) return fail();
    if (evaluate(x, gx) != 0) return fail();
  }
  rs.T0 = x;
  copyVector(ng, gx, g0);
  if (jflag == 4) return 0;
  if (RPDOZ3(s, x, 0, yh, nyh, y) != 0) return fail();
  *irt = 1;
  return 0;
}
