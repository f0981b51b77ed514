// The kernel drivers of the DASSL family: RPDAA1 (DASSL), RPDAB1 (DASSL with root
// finding), RPDAC1 and RPDAD1 (ODASSL without and with root finding) and RPDIA1 (inline
// DASSL). One driver serves them all; a variant is its work-array layout and a few
// rules (steps per call, the rules near TSTOP, the corrector of the step).
//
// One call: read and check the options (first call), check the tolerances, set up the
// first step or answer from the last step, then the step loop: step-event query, error
// weights, one step (dassl_step.cpp), root check, stop tests; statistics on return.
#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>

#include "integration/kernels/dassl.h"
#include "integration/kernels/dassl_common.h"
#include "common/error_texts.h"
#include "common/messages.h"

namespace {

constexpr int dasslSteps = 500;    // steps per call of DASSL and the inline DASSL
constexpr int odasslSteps = 5000;  // steps per call of RPDAC1

// How a call ends.
enum DriverExit {
  exitNormal = 0,   // IDID 1..5
  exitFailure = 1,  // negative IDID
  exitFatal = 2,    // an input error or a fatal callback (printed)
};

int clampInt(long long v) { return v > INT_MAX ? INT_MAX : static_cast<int>(v); }

// Positions of the work arrays of a variant for neq unknowns, neqo residuals, ng
// crossing functions and the order limit maxord.
DasslLayout layoutOf(int family, int roots, int neq, int neqo, int ng, int maxord) {
  DasslLayout a{};
  a.ML = 1;
  a.MU = 2;
  a.MAXORD = 3;
  a.K = 7;
  a.KOLD = 8;
  a.NS = 9;
  a.NSTCALL = 10;
  a.NST = 11;
  a.NRE = 12;
  a.NJE = 13;
  a.NETF = 14;
  a.NCFN = 15;
  a.STEPFLAG = 19;
  if (family == familyOdassl) {
    a.MTYPE = 6;
    a.PIVOTS = 23;
    if (roots) {
      a.NGE = 16;
      a.IPHASE = 17;
      a.JCALC = 18;
      a.IMAX = 20;
      a.IRFND = 21;
      a.LENPD = 22;
    } else {
      a.IPHASE = 16;
      a.JCALC = 17;
    }
  } else {
    a.MTYPE = 4;
    a.JCALC = 5;
    a.IPHASE = 6;
    a.PIVOTS = 21;
    if (roots) {
      a.NGE = 16;
      a.LENPD = 17;
      a.IRFND = 18;
      a.IMAX = 20;
    } else {
      a.LENPD = 16;
    }
  }
  int next = dumFixedWords + 1;
  if (roots) {
    a.T0 = 41;
    a.TLAST = 42;
    a.RALPHA = 43;
    a.X2 = 44;
    next = 51;
  }
  a.DELTA = next;
  next += neqo;
  if (roots) {
    a.G0 = next;
    a.G1 = next + ng;
    a.GX = next + 2 * ng;
    next += 3 * ng;
  }
  if (family == familyInline) {
    a.AREA = next;
    next += 5 * neq + 1;
  }
  a.E = next;
  a.WT = next + neq;
  a.PHI = next + 2 * neq;
  a.WM = a.PHI + neq * (maxord + 1);
  return a;
}

// The kernel's error message with its values, then the fatal path.
int inputError(int code, std::initializer_list<int> ints = {},
               std::initializer_list<double> reals = {}) {
  int iv[4] = {};
  double rv[4] = {};
  int k = 0;
  for (int v : ints) iv[k++] = v;
  k = 0;
  for (double v : reals) rv[k++] = v;
  rpderr_(&code, rv, iv);
  return exitFatal;
}

bool optionWordsValid(const int* info, int family) {
  const int last = family == familyOdassl ? 12 : 11;
  for (int w = 2; w <= last; ++w)
    if (info[w - 1] != 0 && info[w - 1] != 1) return false;
  if (info[infoStepEvents] != 0 && info[infoStepEvents] != 1) return false;
  if (family == familyInline && info[infoInline] != 0 && info[infoInline] != 1) return false;
  return true;
}

// The interpolated solution at tout from the last steps.
void interpolate(DasslRun& r, double tout) {
  double tn = r.dw(dumTn);
  int kold = r.iw(r.at.KOLD);
  DDATRP(&tn, &tout, r.c.Y, r.c.YPRIME, &r.neq, &kold, r.dv(r.at.PHI), r.dv(dumPsi));
}

// Asks the model whether it wants a step event at t with the current Y and YPRIME:
// 1 yes, 0 no, -1 a fatal callback.
int stepEventWanted(DasslRun& r, double t) {
  r.cs[callStepQuery] = 1;
  int ires = 0;
  double tq = t;
  if (r.c.res(r.cs, &tq, r.c.Y, r.c.YPRIME, r.dv(r.at.DELTA), &ires, r.c.RPAR, r.c.IPAR) != 0)
    return -1;
  const int wanted = r.cs[callStepQuery] == 1 ? 1 : 0;
  r.cs[callWantAuxiliary] = 0;
  r.cs[callStepQuery] = 0;
  return wanted;
}

// Root check at TN: 1 a root was returned (IDID 4), 0 none, -1 fatal.
int rootReturn(DasslRun& r, int job, double tout) {
  int irt = 0;
  if (RPDAB2(r, job, r.dw(dumTn), tout, r.c.Y, r.dv(r.at.E), irt) != 0) return -1;
  if (irt != 1) return 0;
  *r.c.T = r.dw(r.at.T0);
  r.iw(r.at.IRFND) = 1;
  r.idid = ididRoot;
  return 1;
}

bool nearTstop(double tn, double tstop, double h) {
  return std::fabs(tn - tstop) <= 100.0 * dasslUround * (std::fabs(tn) + std::fabs(h));
}

// RPDAC1's rule near TSTOP: IDID 2 at TSTOP with the values of TN, or H shortened so that
// the next step ends just before TSTOP. true: the call returns.
bool odasslTstop(DasslRun& r, double tstop) {
  double& H = r.dw(dumH);
  const double tn = r.dw(dumTn);
  if (nearTstop(tn, tstop, H)) {
    interpolate(r, tn);
    *r.c.T = tstop;
    r.idid = ididTstopReached;
    return true;
  }
  if ((tn + H * (1.0 + 4.0 * dasslUround) - tstop) * H > 0.0)
    H = (tstop - tn) * (1.0 - 4.0 * dasslUround);
  return false;
}

// DASSL's rule near TSTOP before a step: IDID 2 at TSTOP, or H shortened to reach it.
bool dasslTstop(DasslRun& r, double tstop) {
  double& H = r.dw(dumH);
  const double tn = r.dw(dumTn);
  if (nearTstop(tn, tstop, H)) {
    interpolate(r, tstop);
    *r.c.T = tstop;
    r.idid = ididTstopReached;
    return true;
  }
  if ((tn + H - tstop) * H > 0.0) H = tstop - tn;
  return false;
}

bool odasslTstopRules(DasslRun& r) { return r.family == familyOdassl && !r.roots; }

// A continuation call answered from the last step without stepping (IDID 1, 2, 3), or
// the checks of TSTOP. Returns exitNormal with r.idid set when answered, exitFatal on an
// error, -1 when the step loop is to run.
int answerFromLastStep(DasslRun& r) {
  const int* INFO = r.c.INFO;
  const double T = *r.c.T, TOUT = *r.c.TOUT;
  const double tn = r.dw(dumTn);
  const double H = r.dw(dumH);
  const bool everyStep = INFO[infoEveryStep] == 1;
  auto previousStep = [&]() {
    if ((tn - TOUT) * H > 0.0) {
      interpolate(r, TOUT);
      *r.c.T = TOUT;
      r.idid = ididToutReached;
    } else {
      interpolate(r, tn);
      *r.c.T = tn;
      r.idid = ididIntermediate;
    }
    return exitNormal;
  };
  if (INFO[infoUseTstop] == 1) {
    const double tstop = r.dw(dumTstop);
    if ((tn - tstop) * H > 0.0) return inputError(15, {}, {tstop, T});
    if ((tstop - TOUT) * H < 0.0) return inputError(9, {}, {tstop, TOUT});
  }
  if (!everyStep) {
    if ((tn - TOUT) * H >= 0.0) {
      interpolate(r, TOUT);
      *r.c.T = TOUT;
      r.idid = ididToutReached;
      return exitNormal;
    }
  } else if ((tn - T) * H > 0.0) {
    return previousStep();
  }
  if (INFO[infoUseTstop] == 1) {
    const double tstop = r.dw(dumTstop);
    if (odasslTstopRules(r) ? odasslTstop(r, tstop) : dasslTstop(r, tstop)) return exitNormal;
  }
  return -1;
}

// The first call: options, sizes and lengths. exitNormal or exitFatal.
int firstCallChecks(DasslRun& r, int& ml, int& mu, int& maxord, long long& lenpd) {
  KernelCall& c = r.c;
  const int* INFO = c.INFO;
  ml = c.idata->ml;
  mu = c.idata->mu;
  maxord = c.idata->maxord;
  if (!optionWordsValid(INFO, r.family)) return inputError(1);
  if (r.family == familyOdassl) {
    if (r.neqo < 1 || r.neq < 1 || r.neqo < r.neq) return inputError(37, {r.neqo, r.neq});
  } else if (r.neq <= 0) {
    return inputError(2, {r.neq});
  }
  if (r.roots && r.ng < 0) return inputError(19, {r.ng});
  if (INFO[infoMaxOrder] == 0) maxord = 5;
  else if (maxord < 1 || maxord > 5) return inputError(3, {maxord});
  const long long n = r.neq;
  long long lenrw = 0;
  if (r.family == familyOdassl) {
    if (INFO[11] == 1) {
      if (ml < 1) return inputError(16, {ml});
      if (mu > r.neqo || mu < ml) return inputError(17, {mu});
    }
    lenpd = static_cast<long long>(r.neqo) * (r.neqo + 2);
    lenrw = static_cast<long long>(r.neqo) * (r.neqo + 3) + (maxord + 3) * n + 40;
  } else if (INFO[infoBanded] == 1) {
    if (ml < 0 || ml >= r.neq) return inputError(16, {ml});
    if (mu < 0 || mu >= r.neq) return inputError(17, {mu});
    lenpd = (2LL * ml + mu + 1) * n;
    lenrw = lenpd + (maxord + 4) * n + 40;
    if (INFO[infoJacobian] == 0) lenrw += 2 * (n / (ml + mu + 1)) + 2;
  } else {
    lenpd = n * n;
    lenrw = n * (maxord + n + 4) + 40;
  }
  if (r.roots) lenrw += 3LL * r.ng + 10;
  if (r.family == familyInline) lenrw += 5 * n + 1;
  if (*c.LDUM < lenrw) return inputError(4, {clampInt(lenrw), *c.LDUM});
  const long long lenrwi = r.family == familyOdassl ? r.neqo + 22LL : n + 20;
  if (*c.LIDUM < lenrwi) return inputError(5, {clampInt(lenrwi), *c.LIDUM});
  if (*c.TOUT == *c.T) return inputError(18, {}, {*c.T});
  if (INFO[infoMaxStep] == 1 && !(c.rdata->hmax > 0.0))
    return inputError(10, {}, {c.rdata->hmax});
  return exitNormal;
}

// Tolerances (every call), and the crossing directions before them.
int toleranceChecks(DasslRun& r) {
  KernelCall& c = r.c;
  if (r.roots)
    for (int i = 0; i < r.ng; ++i)
      if (c.JCROSS[i] < -1 || c.JCROSS[i] > 1)
        return inputError(23, {i + 1}, {static_cast<double>(c.JCROSS[i])});
  const int count = c.INFO[infoVectorTolerance] == 1 ? r.neq : 1;
  bool positive = false;
  for (int i = 0; i < count; ++i) {
    if (c.RTOL[i] < 0.0) return inputError(6);
    if (c.ATOL[i] < 0.0) return inputError(7);
    if (c.RTOL[i] > 0.0 || c.ATOL[i] > 0.0) positive = true;
  }
  if (!positive || r.neq < 1) return inputError(8);
  return exitNormal;
}

// First call after the checks: weights, first step size, PHI. -1: go on to the step
// loop; exitNormal/exitFatal: the call ends.
int startIntegration(DasslRun& r, int mtype, int ml, int mu, int maxord, long long lenpd) {
  KernelCall& c = r.c;
  const int* INFO = c.INFO;
  const double T = *c.T, TOUT = *c.TOUT;
  r.iw(r.at.ML) = ml;
  r.iw(r.at.MU) = mu;
  r.iw(r.at.MAXORD) = maxord;
  r.iw(r.at.MTYPE) = mtype;
  r.iw(r.at.LENPD) = clampInt(lenpd);
  r.dw(dumHmax) = c.rdata->hmax;
  r.iw(r.at.NSTCALL) = r.iw(r.at.NST) = r.iw(r.at.NRE) = r.iw(r.at.NJE) = 0;
  r.iw(r.at.NGE) = 0;
  r.dw(dumTn) = T;
  r.idid = 1;
  double* WT = r.dv(r.at.WT);
  int iwt = INFO[infoVectorTolerance];
  DDAWTS(&r.neq, &iwt, c.RTOL, c.ATOL, c.Y, WT, c.RPAR, c.IPAR);
  for (int i = 0; i < r.neq; ++i)
    if (WT[i] <= 0.0) return inputError(13);
  r.dw(dumUround) = dasslUround;
  const double hmin = 4.0 * dasslUround * std::max(std::fabs(T), std::fabs(TOUT));
  if (std::fabs(TOUT - T) < hmin) return inputError(14, {}, {TOUT, T});
  double h0;
  if (INFO[infoInitialStep] == 1) {
    h0 = c.rdata->h0;
    if ((TOUT - T) * h0 < 0.0) return inputError(11, {}, {TOUT, T});
    if (h0 == 0.0) return inputError(12);
  } else {
    h0 = 0.001 * std::fabs(TOUT - T);
    const double ypnorm = DDANRM(&r.neq, c.YPRIME, WT, c.RPAR, c.IPAR);
    if (ypnorm > 0.5 / h0) h0 = 0.5 / ypnorm;
    h0 = TOUT - T < 0.0 ? -std::fabs(h0) : std::fabs(h0);
  }
  if (INFO[infoMaxStep] == 1) {
    const double rh = std::fabs(h0) / r.dw(dumHmax);
    if (rh > 1.0) h0 /= rh;
  }
  if (INFO[infoUseTstop] == 1) {
    const double tstop = r.dw(dumTstop);
    if ((tstop - T) * h0 < 0.0) return inputError(15, {}, {tstop, T});
    if ((T + h0 - tstop) * h0 > 0.0) h0 = tstop - T;
    if ((tstop - TOUT) * h0 < 0.0) return inputError(9, {}, {tstop, TOUT});
  }
  if (INFO[10] == 1 && r.family != familyOdassl) {
    if (RPDAZ3(r, c.Y, c.YPRIME, h0, hmin, r.idid) != 0) return exitFatal;
    if (r.idid == ididNoConsistentStart) {
      r.dw(dumH) = h0;
      return -1;
    }
  }
  r.dw(dumH) = h0;
  double* PHI = r.dv(r.at.PHI);
  for (int i = 0; i < r.neq; ++i) {
    PHI[i] = c.Y[i];
    PHI[r.neq + i] = h0 * c.YPRIME[i];
  }
  if (r.roots) {
    r.dw(r.at.T0) = T;
    r.iw(r.at.IRFND) = 0;
    double* PSI = r.dv(dumPsi);
    PSI[0] = h0;
    PSI[1] = 2.0 * h0;
    r.iw(r.at.KOLD) = 1;
    if (r.ng > 0) {
      int irt = 0;
      if (RPDAB2(r, 1, T, TOUT, c.Y, r.dv(r.at.E), irt) != 0) return exitFatal;
      if (irt != 0) return inputError(20);
      if (INFO[10] == 1 && r.family != familyOdassl) {
        const int found = rootReturn(r, 3, TOUT);
        if (found < 0) return exitFatal;
        if (found > 0) return exitNormal;
      }
    }
  }
  return -1;
}

// The step loop (steps 7 and 8). exitNormal, exitFailure or exitFatal.
int stepLoop(DasslRun& r, bool& stepped) {
  KernelCall& c = r.c;
  const int* INFO = c.INFO;
  const double TOUT = *c.TOUT;
  double& H = r.dw(dumH);
  double& TN = r.dw(dumTn);
  int& stepFlag = r.iw(r.at.STEPFLAG);
  stepFlag = 0;
  for (;;) {
    if (r.idid == ididNoConsistentStart) return exitFailure;
    if (r.iw(r.at.NST) - r.iw(r.at.NSTCALL) >= r.maxSteps) {
      r.idid = ididTooMuchWork;
      return exitFailure;
    }
    if (stepFlag == 1) {
      stepFlag = 0;
      if (INFO[infoStepEvents] == 1) {
        // asked with the T of the previous return and the values of the step just taken
        const int wanted = stepEventWanted(r, *c.T);
        if (wanted < 0) return exitFatal;
        if (wanted == 1) {
          *c.T = TN;
          r.idid = ididStepEvent;
          return exitNormal;
        }
      }
    }
    double* WT = r.dv(r.at.WT);
    double* PHI = r.dv(r.at.PHI);
    int iwt = INFO[infoVectorTolerance];
    DDAWTS(&r.neq, &iwt, c.RTOL, c.ATOL, PHI, WT, c.RPAR, c.IPAR);
    for (int i = 0; i < r.neq; ++i)
      if (WT[i] <= 0.0) {
        r.idid = ididErrorWeightZero;
        return exitFailure;
      }
    const double rr = DDANRM(&r.neq, PHI, WT, c.RPAR, c.IPAR) * 100.0 * dasslUround;
    if (rr > 1.0) {
      const int count = iwt == 1 ? r.neq : 1;
      for (int i = 0; i < count; ++i) {
        c.RTOL[i] *= rr;
        c.ATOL[i] *= rr;
      }
      c.rdata->toleranceScale = rr;
      r.idid = ididToleranceTooSmall;
      return exitFailure;
    }
    const double hmin = 4.0 * dasslUround * std::max(std::fabs(TN), std::fabs(TOUT));
    r.hused = 0.0;
    if (RPDAZ5(r, c.Y, c.YPRIME, hmin) != 0) return exitFatal;
    if (r.idid < 0) return exitFailure;

    // the step was taken
    if (r.family == familyDassl && !r.roots && INFO[infoUseTstop] == 1) {
      const double tstop = r.dw(dumTstop);
      if ((TN - tstop) * H > 0.0 && std::fabs(TN - tstop) < hmin) TN = tstop;
    }
    // the step-size extremes of the call (ODASSL reports none)
    const double used = std::fabs(r.hused);
    if (r.family == familyOdassl) {
    } else if (!stepped) {
      c.rdata->smallestStep = c.rdata->largestStep = used;
      stepped = true;
    } else {
      c.rdata->smallestStep = std::min(c.rdata->smallestStep, used);
      c.rdata->largestStep = std::max(c.rdata->largestStep, used);
    }
    if (INFO[infoMaxStep] == 1) {
      const double rh = std::fabs(H) / r.dw(dumHmax);
      if (rh > 1.0) H /= rh;
    }
    stepFlag = 1;
    if (r.roots && r.ng > 0) {
      const int found = rootReturn(r, 3, TOUT);
      if (found < 0) return exitFatal;
      if (found > 0) return exitNormal;
    }

    // stop tests
    if ((TN - TOUT) * H >= 0.0) {
      interpolate(r, TOUT);
      *c.T = TOUT;
      r.idid = ididToutReached;
      return exitNormal;
    }
    if (INFO[infoUseTstop] == 1) {
      const double tstop = r.dw(dumTstop);
      if (odasslTstopRules(r)) {
        if (nearTstop(TN, tstop, H)) {
          *c.T = tstop;
          r.idid = ididTstopReached;
          return exitNormal;
        }
      } else if (nearTstop(TN, tstop, H)) {
        interpolate(r, tstop);
        *c.T = tstop;
        r.idid = ididTstopReached;
        return exitNormal;
      }
    }
    if (INFO[infoEveryStep] == 1) {
      *c.T = TN;
      r.idid = ididIntermediate;
      return exitNormal;
    }
    if (INFO[infoUseTstop] == 1) {
      const double tstop = r.dw(dumTstop);
      if (odasslTstopRules(r)) {
        if ((TN + H * (1.0 + 4.0 * dasslUround) - tstop) * H > 0.0)
          H = (tstop - TN) * (1.0 - 4.0 * dasslUround);
      } else if ((TN + H - tstop) * H > 0.0) {
        H = tstop - TN;
      }
    }
  }
}

void copyStatistics(DasslRun& r) {
  KernelIntData& id = *r.c.idata;
  KernelRealData& rd = *r.c.rdata;
  id.lastOrder = r.iw(r.at.KOLD);
  id.nextOrder = r.iw(r.at.K);
  id.fEvaluations = r.iw(r.at.NRE);
  id.jacobianEvaluations = r.iw(r.at.NJE);
  id.steps = r.iw(r.at.NST);
  id.errorTestFailures = r.iw(r.at.NETF);
  id.convergenceFailures = r.iw(r.at.NCFN);
  if (r.roots) id.rootEvaluations = r.iw(r.at.NGE);
  rd.lastStep = r.dw(dumHold);
  rd.nextStep = r.dw(dumH);
  rd.timeReached = r.dw(dumTn);
}

// One call of a family kernel.
int dasslDriver(DasslRun& r) {
  KernelCall& c = r.c;
  int* INFO = c.INFO;
  r.idid = 0;
  *c.IDID = 0;
  bool stepped = false;
  int outcome = -1;
  const int start = INFO[infoStart];
  if (start == -1) {
    outcome = inputError(21);
  } else if (start != 0 && start != 1) {
    outcome = inputError(1);
  } else if (start == 1) {
    // the work arrays were checked by the first call of this integration
    r.dw(dumTstop) = c.rdata->tstop;
    r.iw(r.at.NSTCALL) = r.iw(r.at.NST);
    outcome = toleranceChecks(r);
    if (outcome == exitNormal) {
      outcome = -1;
      double& H = r.dw(dumH);
      if (INFO[infoMaxStep] == 1) {
        const double rh = std::fabs(H) / r.dw(dumHmax);
        if (rh > 1.0) H /= rh;
      }
      r.idid = 1;
      if (r.roots && r.ng > 0) {
        const int found = rootReturn(r, 2, *c.TOUT);
        if (found < 0) outcome = exitFatal;
        else if (found > 0) outcome = exitNormal;
      }
      if (outcome == -1) {
        if (*c.T == *c.TOUT) outcome = inputError(18, {}, {*c.T});
        else if ((*c.T - *c.TOUT) * H > 0.0) outcome = inputError(11, {}, {*c.TOUT, *c.T});
        else outcome = answerFromLastStep(r);
      }
    }
  } else {
    int ml = 0, mu = 0, maxord = 5;
    long long lenpd = 0;
    outcome = firstCallChecks(r, ml, mu, maxord, lenpd);
    if (outcome == exitNormal) outcome = toleranceChecks(r);
    if (outcome == exitNormal) {
      r.at = layoutOf(r.family, r.roots, r.neq, r.neqo, r.ng, maxord);
      int mtype = INFO[infoJacobian] == 1 ? 1 : 2;
      if (r.family != familyOdassl && INFO[infoBanded] == 1) mtype += 3;
      r.dw(dumTstop) = c.rdata->tstop;
      outcome = startIntegration(r, mtype, ml, mu, maxord, lenpd);
    }
  }
  if (outcome == -1) outcome = stepLoop(r, stepped);

  if (outcome == exitFatal) {
    traceRoutine(r.routine, 6);
    INFO[infoStart] = -1;
    *c.IDID = r.idid;
    return 1;
  }
  if (outcome == exitFailure) {
    INFO[infoStart] = -1;
    *c.T = r.dw(dumTn);
  } else {
    if (r.idid >= ididIntermediate && r.idid <= ididToutReached &&
        INFO[infoStepEvents] == 1) {
      const int wanted = stepEventWanted(r, *c.T);
      if (wanted < 0) {
        traceRoutine(r.routine, 6);
        INFO[infoStart] = -1;
        return 1;
      }
      if (wanted == 1) r.idid = ididStepEvent;
    }
    if (r.roots) r.dw(r.at.TLAST) = *c.T;
  }
  *c.IDID = r.idid;
  copyStatistics(r);
  return 0;
}

DasslRun makeRun(KernelCall& c, int family, int roots, const char* routine, int maxSteps) {
  DasslRun r{c};
  r.family = family;
  r.roots = roots;
  r.routine = routine;
  r.maxSteps = maxSteps;
  r.dum = c.DUM;
  r.idum = c.IDUM;
  r.ng = roots ? *c.NG : 0;
  if (family == familyInline) {
    r.neq = c.hdaeDims->n[0];
    r.neqk = c.hdaeDims->n[1];
  } else {
    r.neq = *c.NEQ;
    r.neqk = r.neq;
  }
  r.neqo = family == familyOdassl ? *c.NEQO : r.neq;
  // the layout of a continuation call follows from the MAXORD of the first call
  const int maxord = *c.LIDUM >= 3 ? c.IDUM[2] : 5;
  r.at = layoutOf(family, roots, r.neq, r.neqo, r.ng, maxord >= 1 && maxord <= 5 ? maxord : 5);
  return r;
}

int runKernel(KernelCall& c, int family, int roots, const char* routine, int maxSteps) {
  DasslRun r = makeRun(c, family, roots, routine, maxSteps);
  if (family == familyOdassl && !roots) {
    // RPDAC1 keeps its CallStatus and singular-matrix count from call to call
    OdasslSavedState& s = c.saved->odassl;
    if (c.INFO[infoStart] == 0) s = OdasslSavedState{};
    r.cs = s.callStatus;
    r.singularInRow = s.singularInRow;
    const int result = dasslDriver(r);
    s.singularInRow = r.singularInRow;
    return result;
  }
  int callStatus[callStatusWords] = {0, 0, 0};
  r.cs = callStatus;
  if (family == familyOdassl) r.singularInRow = c.saved->odassl.singularInRow;
  const int result = dasslDriver(r);
  if (family == familyOdassl) c.saved->odassl.singularInRow = r.singularInRow;
  return result;
}

}  // namespace

int RPDAA1(KernelCall& call) { return runKernel(call, familyDassl, 0, "RPDAA1", dasslSteps); }
int RPDAB1(KernelCall& call) { return runKernel(call, familyDassl, 1, "RPDAB1", dasslSteps); }
int RPDAC1(KernelCall& call) { return runKernel(call, familyOdassl, 0, "RPDAC1", odasslSteps); }
int RPDAD1(KernelCall& call) { return runKernel(call, familyOdassl, 1, "RPDAB1", dasslSteps); }
int RPDIA1(KernelCall& call) { return runKernel(call, familyInline, 0, "RPDAA1", dasslSteps); }

int dasslEntry(KernelCall& call) {
  return call.NG != nullptr && *call.NG > 0 ? RPDAB1(call) : RPDAA1(call);
}

int odasslEntry(KernelCall& call) {
  return call.NG != nullptr && *call.NG > 0 ? RPDAD1(call) : RPDAC1(call);
}

long long dasslDoubleWorkLength(int neq, int ng, int maxord) {
  const long long n = neq;
  return n * (n + maxord + 4) + (ng > 0 ? 50 + 3LL * ng : 40);
}

long long odasslDoubleWorkLength(int neqo, int neq, int ng, int maxord) {
  const long long no = neqo;
  return no * (no + 3) + (maxord + 3LL) * neq + (ng > 0 ? 50 + 3LL * ng : 40);
}

long long inlineDasslDoubleWorkLength(int neq, int maxord) {
  const long long n = neq;
  return n * (n + maxord + 9) + 41;
}

long long dasslIntWorkLength(int neq) { return neq + 20LL; }
long long odasslIntWorkLength(int neqo) { return neqo + 22LL; }
