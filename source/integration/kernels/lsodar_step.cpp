// The LSODAR step: the LSODE step with the max norm, a Lipschitz-constant estimate
// from the corrector's convergence rate, the Adams stability limit on the step size,
// and the automatic switch between the Adams formulae (non-stiff) and the BDF
// (stiff) (Petzold, "Automatic selection of methods for solving stiff and nonstiff
// systems of ordinary differential equations", SIAM J. Sci. Stat. Comput. 4, 1983).
#include <cmath>

#include "integration/kernels/lsode_common.h"

int STODA(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w) {
  return multistepStep(s, &sw, w);
}

// After an accepted step, compares the step size the other family could take with
// the one of the current family; switches when the other one is RATIO (5) times
// larger (to BDF) or at least as large (to Adams), as in Petzold 1983.
int lsodarSwitchTest(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w, double dsm,
                     double pnorm, double* rh) {
  const int n = s.N;
  const int nyh = s.NYH;
  const double* ewt = w.ewt;
  const double* sm1 = adamsStabilityLimit;
  auto column = [&](int j) { return w.yh + static_cast<long>(j - 1) * nyh; };

  if (s.METH == 1) {
    // Adams to BDF: not above order 5
    if (s.NQ > 5) return 0;
    double rh2;
    int nqm2;
    if (dsm <= 100.0 * pnorm * s.UROUND || sw.PDEST == 0.0) {
      // estimates polluted by roundoff: switch only when the stability region held h
      if (sw.IRFLAG == 0) return 0;
      rh2 = 2.0;
      nqm2 = s.NQ < sw.MXORDS ? s.NQ : sw.MXORDS;
    } else {
      const double exsm = 1.0 / s.L;
      double rh1 = 1.0 / (1.2 * std::pow(dsm, exsm) + 1.2e-6);
      double rh1it = 2.0 * rh1;
      const double pdh = sw.PDLAST * std::fabs(s.H);
      if (pdh * rh1 > 0.00001) rh1it = sm1[s.NQ - 1] / pdh;
      rh1 = std::fmin(rh1, rh1it);
      if (s.NQ > sw.MXORDS) {
        nqm2 = sw.MXORDS;
        const int lm2 = sw.MXORDS + 1;
        const double dm2 = VMNORM(n, column(lm2 + 1), ewt) / sw.CM2[sw.MXORDS - 1];
        rh2 = 1.0 / (1.2 * std::pow(dm2, 1.0 / lm2) + 1.2e-6);
      } else {
        const double dm2 = dsm * (sw.CM1[s.NQ - 1] / sw.CM2[s.NQ - 1]);
        rh2 = 1.0 / (1.2 * std::pow(dm2, exsm) + 1.2e-6);
        nqm2 = s.NQ;
      }
      if (rh2 < sw.RATIO * rh1) return 0;
    }
    *rh = rh2;
    sw.ICOUNT = 20;
    s.METH = 2;
    s.MITER = sw.JTYP;
    sw.PDLAST = 0.0;
    s.NQ = nqm2;
    s.L = s.NQ + 1;
    return 1;
  }

  // BDF to Adams
  const double exsm = 1.0 / s.L;
  int nqm1;
  double exm1;
  double dm1;
  double rh1;
  if (sw.MXORDN < s.NQ) {
    nqm1 = sw.MXORDN;
    const int lm1 = sw.MXORDN + 1;
    exm1 = 1.0 / lm1;
    dm1 = VMNORM(n, column(lm1 + 1), ewt) / sw.CM1[sw.MXORDN - 1];
    rh1 = 1.0 / (1.2 * std::pow(dm1, exm1) + 1.2e-6);
  } else {
    dm1 = dsm * (sw.CM2[s.NQ - 1] / sw.CM1[s.NQ - 1]);
    rh1 = 1.0 / (1.2 * std::pow(dm1, exsm) + 1.2e-6);
    nqm1 = s.NQ;
    exm1 = exsm;
  }
  double rh1it = 2.0 * rh1;
  const double pdh = sw.PDNORM * std::fabs(s.H);
  if (pdh * rh1 > 0.00001) rh1it = sm1[nqm1 - 1] / pdh;
  rh1 = std::fmin(rh1, rh1it);
  const double rh2 = 1.0 / (1.2 * std::pow(dsm, exsm) + 1.2e-6);
  if (rh1 * sw.RATIO < 5.0 * rh2) return 0;
  // an Adams step this small would be polluted by roundoff
  const double alpha = std::fmax(0.001, rh1);
  if (std::pow(alpha, exm1) * dm1 <= 1000.0 * s.UROUND * pnorm) return 0;
  *rh = rh1;
  sw.ICOUNT = 20;
  s.METH = 1;
  s.MITER = 0;
  sw.PDLAST = 0.0;
  s.NQ = nqm1;
  s.L = s.NQ + 1;
  return 1;
}
