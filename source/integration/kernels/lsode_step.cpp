// One step of the Nordsieck multistep integration (Hindmarsh 1983, the step of
// LSODE; with the stiffness switch of Petzold 1983 for LSODAR).
//
// A step works in this order, one routine per phase (the published routine's labels
// in brackets):
//   1. setUp: a first step, a family switch or a step size changed from outside;
//      loadCoefficients [150], checkHold [160], rescale [170]/[175];
//   2. predict [200]: multiply the history by the Pascal triangle matrix;
//   3. the corrector: correctStart [220] and iterate [270], functional iteration
//      (Adams) or chord iteration on I - h*l0*J; correctorFailed [410] retries with a
//      new matrix, stepFailed [430] restores the history and retries with h/4;
//   4. errorTest [450]: a failed test (errorTestFailed [500]) restores the history and
//      retries with a smaller step (repeatedFailures [640]: order 1 after the third
//      failure); accept: update the history with the corrections, LSODAR may switch
//      families;
//   5. order selection: selectAfterSuccess [520] and selectOrder [540] choose the order
//      and step size of the next step; the ends [690], [700], [720].
#include <cmath>

#include "integration/kernels/lsode_common.h"
#include "common/messages.h"

namespace {

// Where the step goes next (the published routine's labels in brackets).
enum class Phase {
  loadCoefficients,  // [150] coefficients of the current order
  checkHold,         // [160] a step size changed from outside
  rescale,           // [170] change h by rh, bounded below by HMIN
  rescaleLimited,    // [175] the same without the HMIN bound
  predict,           // [200]
  correctStart,      // [220] new right-hand side, new matrix when due
  iterate,           // [270]
  correctorFailed,   // [410] with an old matrix: retry with a new one
  stepFailed,        // [430] reduce h and retry
  errorTest,         // [450]
  errorTestFailed,   // [500]
  selectAfterSuccess,  // [520]
  select,            // [540]
  repeatedFailures,  // [640]
  endChanged,        // [690] RMAX := 10
  endAccepted,       // [700] scale the corrections to the local error
  end,               // [720]
  callbackFailed,    // a callback failed: the step ends with result 1
};

const double minimumPdh = 1e-6;

// Everything one step works with.
struct StepRun {
  LsodeSavedState& s;
  LsodarSwitchState* sw;     // null for LSODE (RMS norm, no switching)
  MultistepWork& w;
  int n;
  int nyh;
  double* y;
  double* yh1;               // the history, column 1 first
  double* savf;
  double* acor;
  double* ewt;
  const double* sm1 = adamsStabilityLimit;
  double told;               // time at the start of the step
  int ncf = 0;               // corrector failures of this step
  double delp = 0.0;         // correction norm of the previous iteration
  double del = 0.0;          // correction norm of this iteration
  double dsm = 0.0;          // local error norm relative to the test coefficient
  double rh = 1.0;           // step ratio of the next change
  double rhup = 0.0;         // step ratio with the order raised
  double pnorm = 0.0;        // LSODAR: max norm of the predicted values
  double rate = 0.0;         // LSODAR: convergence rate of the corrector
  double pdh = 0.0;          // LSODAR: h times the Lipschitz estimate
  int m = 0;                 // corrector iterations so far
  bool predicted = false;    // the history holds a prediction not yet accepted or undone
  int iredo = 0;             // 0 step accepted, 1 corrector, 2 error test, 3 outside change
  Phase afterCoefficients = Phase::predict;  // where loadCoefficients goes on

  StepRun(LsodeSavedState& state, LsodarSwitchState* switching, MultistepWork& work)
      : s(state),
        sw(switching),
        w(work),
        n(state.N),
        nyh(state.NYH),
        y(work.y),
        yh1(work.yh),
        savf(work.savf),
        acor(work.acor),
        ewt(work.ewt),
        told(state.TCUR) {}

  double& yh(int i, int j) { return yh1[(i - 1) + static_cast<long>(j - 1) * nyh]; }
  double norm(const double* v) { return sw != nullptr ? VMNORM(n, v, ewt) : VNORM(n, v, ewt); }

  // undoes the prediction (the same sums subtracted)
  void undoPrediction() {
    predicted = false;
    for (int jb = 1; jb <= s.NQ; ++jb) {
      const long i1 = static_cast<long>(s.NQNYH) - static_cast<long>(jb) * nyh;
      for (long i = i1; i < s.NQNYH; ++i) yh1[i] -= yh1[i + nyh];
    }
  }
};

// 1. Set-up: a continued step predicts at once; a family switch (JSTART -1) reloads the
// coefficients; a step size changed from outside (-2) rescales; a first step (0)
// starts at order 1 with the coefficients of its family (and, for LSODAR, the error
// constants of both families for the switching tests).
Phase setUp(StepRun& r) {
  LsodeSavedState& s = r.s;
  if (s.JSTART > 0) return Phase::predict;
  if (s.JSTART == -1) {
    // parameters or formula family changed by the driver
    s.IPUP = s.MITER;
    s.LMAX = s.MAXORD + 1;
    if (s.IALTH == 1) s.IALTH = 2;
    const int usedFamily = r.sw != nullptr ? r.sw->MUSED : s.MEO;
    if (s.METH != usedFamily || s.METH != s.MEO) {
      CFODE(s.METH, s.ELCO, s.TESCO);
      s.MEO = s.METH;
      s.IALTH = s.L;
      r.afterCoefficients = Phase::checkHold;
      return Phase::loadCoefficients;
    }
    return Phase::checkHold;
  }
  if (s.JSTART == -2) return Phase::checkHold;
  // first step
  s.LMAX = s.MAXORD + 1;
  s.NQ = 1;
  s.L = 2;
  s.IALTH = 2;
  s.RMAX = 10000.0;
  s.RC = 0.0;
  s.EL0 = 1.0;
  s.CRATE = 0.7;
  s.HOLD = s.H;
  s.MEO = s.METH;
  s.NSLP = 0;
  s.IPUP = s.MITER;
  if (r.sw != nullptr) {
    LsodarSwitchState& sw = *r.sw;
    // error constants of both families for the switching tests
    sw.ICOUNT = 20;
    sw.IRFLAG = 0;
    sw.PDEST = 0.0;
    sw.PDLAST = 0.0;
    sw.RATIO = 5.0;
    CFODE(2, s.ELCO, s.TESCO);
    for (int i = 1; i <= lsodeBdfMaxOrder; ++i) sw.CM2[i - 1] = s.TESCO[i - 1][1] * s.ELCO[i - 1][i];
    CFODE(1, s.ELCO, s.TESCO);
    for (int i = 1; i <= lsodeAdamsMaxOrder; ++i) sw.CM1[i - 1] = s.TESCO[i - 1][1] * s.ELCO[i - 1][i];
    s.MEO = 1;
  } else {
    CFODE(s.METH, s.ELCO, s.TESCO);
  }
  r.afterCoefficients = Phase::predict;
  return Phase::loadCoefficients;
}

// [150] The coefficients of the current order.
Phase loadCoefficients(StepRun& r) {
  LsodeSavedState& s = r.s;
  for (int i = 1; i <= s.L; ++i) s.EL[i - 1] = s.ELCO[s.NQ - 1][i - 1];
  s.NQNYH = s.NQ * r.nyh;
  s.RC = s.RC * s.EL[0] / s.EL0;
  s.EL0 = s.EL[0];
  s.CONIT = 0.5 / (s.NQ + 2);
  return r.afterCoefficients;
}

// [160] A step size changed from outside: rescale the history to it.
Phase checkHold(StepRun& r) {
  LsodeSavedState& s = r.s;
  if (s.H == s.HOLD) return Phase::predict;
  r.rh = s.H / s.HOLD;
  s.H = s.HOLD;
  r.iredo = 3;
  return Phase::rescaleLimited;
}

// [170] The step ratio bounded below by HMIN.
Phase rescale(StepRun& r) {
  r.rh = std::fmax(r.rh, r.s.HMIN / std::fabs(r.s.H));
  return Phase::rescaleLimited;
}

// [175] The step ratio bounded by RMAX, HMAX and (LSODAR, Adams) the stability region;
// the history is rescaled to the new step.
Phase rescaleLimited(StepRun& r) {
  LsodeSavedState& s = r.s;
  r.rh = std::fmin(r.rh, s.RMAX);
  r.rh = r.rh / std::fmax(1.0, std::fabs(s.H) * s.HMXI * r.rh);
  if (r.sw != nullptr && s.METH == 1) {
    // keep the Adams step inside the stability region
    r.sw->IRFLAG = 0;
    r.pdh = std::fmax(std::fabs(s.H) * r.sw->PDLAST, minimumPdh);
    if (r.rh * r.pdh * 1.00001 >= r.sm1[s.NQ - 1]) {
      r.rh = r.sm1[s.NQ - 1] / r.pdh;
      r.sw->IRFLAG = 1;
    }
  }
  double factor = 1.0;
  for (int j = 2; j <= s.L; ++j) {
    factor *= r.rh;
    for (int i = 1; i <= r.n; ++i) r.yh(i, j) *= factor;
  }
  s.H *= r.rh;
  s.RC *= r.rh;
  s.IALTH = s.L;
  return r.iredo == 0 ? Phase::endChanged : Phase::predict;
}

// 2. [200] Prediction: the history times the Pascal triangle matrix.
Phase predict(StepRun& r) {
  LsodeSavedState& s = r.s;
  if (std::fabs(s.RC - 1.0) > s.CCMAX) s.IPUP = s.MITER;
  if (s.NST >= s.NSLP + s.MSBP) s.IPUP = s.MITER;
  s.TCUR += s.H;
  for (int jb = 1; jb <= s.NQ; ++jb) {
    const long i1 = static_cast<long>(s.NQNYH) - static_cast<long>(jb) * r.nyh;
    for (long i = i1; i < s.NQNYH; ++i) r.yh1[i] += r.yh1[i + r.nyh];
  }
  r.predicted = true;
  if (r.sw != nullptr) r.pnorm = VMNORM(r.n, r.yh1, r.ewt);
  return Phase::correctStart;
}

// 3. [220] The corrector starts: f at the predicted values, a new iteration matrix when
// due, the corrections cleared.
Phase correctStart(StepRun& r) {
  LsodeSavedState& s = r.s;
  MultistepWork& w = r.w;
  r.m = 0;
  r.rate = 0.0;
  r.del = 0.0;
  for (int i = 1; i <= r.n; ++i) r.y[i - 1] = r.yh(i, 1);
  if (w.f(w.callStatus, &s.TCUR, r.y, r.savf, w.rpar, w.ipar) != 0) return Phase::callbackFailed;
  s.NFE += 1;
  if (s.IPUP > 0) {
    const int status = r.sw != nullptr ? PRJA(s, *r.sw, w) : PREPJ(s, w);
    if (status != 0) return Phase::callbackFailed;
    s.IPUP = 0;
    s.RC = 1.0;
    s.NSLP = s.NST;
    s.CRATE = 0.7;
    if (s.IERPJ != 0) return Phase::stepFailed;
  }
  for (int i = 0; i < r.n; ++i) r.acor[i] = 0.0;
  return Phase::iterate;
}

// 3. The convergence test of the corrector: LSODE's rate test, or LSODAR's with the
// roundoff test and the Lipschitz estimate from the rate.
bool converged(StepRun& r) {
  LsodeSavedState& s = r.s;
  if (r.sw == nullptr) {
    if (r.m != 0) s.CRATE = std::fmax(0.2 * s.CRATE, r.del / r.delp);
    const double dcon = r.del * std::fmin(1.0, 1.5 * s.CRATE) / (s.TESCO[s.NQ - 1][1] * s.CONIT);
    return dcon <= 1.0;
  }
  if (r.del <= 100.0 * r.pnorm * s.UROUND) return true;
  if (r.m == 0 && s.METH == 1) return false;
  if (r.m != 0) {
    double rm = 1024.0;
    if (r.del <= 1024.0 * r.delp) rm = r.del / r.delp;
    r.rate = std::fmax(r.rate, rm);
    s.CRATE = std::fmax(0.2 * s.CRATE, rm);
  }
  const double dcon = r.del * std::fmin(1.0, 1.5 * s.CRATE) / (s.TESCO[s.NQ - 1][1] * s.CONIT);
  if (!(dcon <= 1.0)) return false;  // a NaN never converges
  r.sw->PDEST = std::fmax(r.sw->PDEST, r.rate / std::fabs(s.H * s.EL[0]));
  if (r.sw->PDEST != 0.0) r.sw->PDLAST = r.sw->PDEST;
  return true;
}

// 3. [270] One corrector iteration: functional (Adams, MITER 0) or chord; then the
// convergence test, and f at the corrected values for the next iteration. A failed
// evaluation inside the iteration counts as a corrector failure.
Phase iterate(StepRun& r) {
  LsodeSavedState& s = r.s;
  MultistepWork& w = r.w;
  const int n = r.n;
  if (s.MITER == 0) {
    // functional iteration
    for (int i = 1; i <= n; ++i) {
      r.savf[i - 1] = s.H * r.savf[i - 1] - r.yh(i, 2);
      r.y[i - 1] = r.savf[i - 1] - r.acor[i - 1];
    }
    r.del = r.norm(r.y);
    for (int i = 1; i <= n; ++i) {
      r.y[i - 1] = r.yh(i, 1) + s.EL[0] * r.savf[i - 1];
      r.acor[i - 1] = r.savf[i - 1];
    }
  } else {
    // chord iteration
    for (int i = 1; i <= n; ++i) r.y[i - 1] = s.H * r.savf[i - 1] - (r.yh(i, 2) + r.acor[i - 1]);
    SOLSY(s, w, r.y);
    if (s.IERSL != 0) return Phase::correctorFailed;
    r.del = r.norm(r.y);
    for (int i = 1; i <= n; ++i) {
      r.acor[i - 1] += r.y[i - 1];
      r.y[i - 1] = r.yh(i, 1) + s.EL[0] * r.acor[i - 1];
    }
  }

  if (converged(r)) return Phase::errorTest;
  r.m += 1;
  if (r.m == s.MAXCOR || (r.m >= 2 && r.del > 2.0 * r.delp)) return Phase::correctorFailed;
  r.delp = r.del;
  if (w.f(w.callStatus, &s.TCUR, r.y, r.savf, w.rpar, w.ipar) != 0) {
    printMessageLine("Solver will attempt to handle this problem.\n");
    return Phase::correctorFailed;
  }
  s.NFE += 1;
  return Phase::iterate;
}

// 3. [410] The corrector failed: with an old matrix, retry with a new one.
Phase correctorFailed(StepRun& r) {
  LsodeSavedState& s = r.s;
  if (s.MITER == 0 || s.JCUR == 1) return Phase::stepFailed;
  s.ICF = 1;
  s.IPUP = s.MITER;
  return Phase::correctStart;
}

// 3. [430] The step failed in the corrector: restore the history and retry with h/4,
// or give up (KFLAG -2) at HMIN or after MXNCF failures.
Phase stepFailed(StepRun& r) {
  LsodeSavedState& s = r.s;
  s.ICF = 2;
  r.ncf += 1;
  s.NCFN += 1;
  s.RMAX = 2.0;
  s.TCUR = r.told;
  r.undoPrediction();
  if (std::fabs(s.H) <= s.HMIN * 1.00001 || r.ncf == s.MXNCF) {
    s.KFLAG = -2;
    return Phase::end;
  }
  r.rh = 0.25;
  s.IPUP = s.MITER;
  r.iredo = 1;
  return Phase::rescale;
}

// 4. [450] The local error test; on success the step is accepted: the history takes the
// corrections, LSODAR may switch families, and the order is considered when due.
Phase errorTest(StepRun& r) {
  LsodeSavedState& s = r.s;
  const int n = r.n;
  s.JCUR = 0;
  const double tesco2 = s.TESCO[s.NQ - 1][1];
  r.dsm = r.m == 0 ? r.del / tesco2 : r.norm(r.acor) / tesco2;
  if (r.sw != nullptr && r.w.errorNorm != nullptr) r.w.errorNorm(n, r.ewt, r.acor, r.dsm, 1.0 / tesco2);
  if (r.dsm > 1.0 && std::fabs(s.H) > s.HMIN * 1.00001) return Phase::errorTestFailed;
  // the step is accepted
  r.predicted = false;
  s.KFLAG = 0;
  r.iredo = 0;
  s.NST += 1;
  s.HU = s.H;
  s.NQU = s.NQ;
  if (r.sw != nullptr) r.sw->MUSED = s.METH;
  for (int j = 1; j <= s.L; ++j) {
    for (int i = 1; i <= n; ++i) r.yh(i, j) += s.EL[j - 1] * r.acor[i - 1];
  }
  if (r.sw != nullptr) {
    r.sw->ICOUNT -= 1;
    if (r.sw->ICOUNT < 0 && lsodarSwitchTest(s, *r.sw, r.w, r.dsm, r.pnorm, &r.rh)) return Phase::rescale;
  }
  s.IALTH -= 1;
  if (s.IALTH == 0) return Phase::selectAfterSuccess;
  if (s.IALTH == 1 && s.L != s.LMAX) {
    for (int i = 1; i <= n; ++i) r.yh(i, s.LMAX) = r.acor[i - 1];
  }
  return Phase::endAccepted;
}

// 4. [500] The error test failed: restore the history; after the third failure restart
// at order 1, else choose a smaller step.
Phase errorTestFailed(StepRun& r) {
  LsodeSavedState& s = r.s;
  s.KFLAG -= 1;
  s.NETF += 1;
  s.TCUR = r.told;
  r.undoPrediction();
  s.RMAX = 2.0;
  if (s.KFLAG <= -3) return Phase::repeatedFailures;
  r.iredo = 2;
  r.rhup = 0.0;
  return Phase::select;
}

// 5. [520] After an accepted step: the step ratio with the order raised.
Phase selectAfterSuccess(StepRun& r) {
  LsodeSavedState& s = r.s;
  r.rhup = 0.0;
  if (s.L != s.LMAX) {
    for (int i = 1; i <= r.n; ++i) r.savf[i - 1] = r.acor[i - 1] - r.yh(i, s.LMAX);
    const double dup = r.norm(r.savf) / s.TESCO[s.NQ - 1][2];
    r.rhup = 1.0 / (1.4 * std::pow(dup, 1.0 / (s.L + 1)) + 1.4e-6);
  }
  return Phase::select;
}

// 5. [540] Order selection: the step ratios at the same order, one lower and one higher
// (LSODAR's Adams ratios held by the stability region); the largest wins.
Phase selectOrder(StepRun& r) {
  LsodeSavedState& s = r.s;
  const double* sm1 = r.sm1;
  double rhsm = 1.0 / (1.2 * std::pow(r.dsm, 1.0 / s.L) + 1.2e-6);
  double rhdn = 0.0;
  if (s.NQ != 1) {
    const double ddn = r.norm(&r.yh(1, s.L)) / s.TESCO[s.NQ - 1][0];
    rhdn = 1.0 / (1.3 * std::pow(ddn, 1.0 / s.NQ) + 1.3e-6);
  }
  const bool adamsLimit = r.sw != nullptr && s.METH == 1;
  if (adamsLimit) {
    r.pdh = std::fmax(std::fabs(s.H) * r.sw->PDLAST, minimumPdh);
    if (s.L < s.LMAX) r.rhup = std::fmin(r.rhup, sm1[s.L - 1] / r.pdh);
    rhsm = std::fmin(rhsm, sm1[s.NQ - 1] / r.pdh);
    if (s.NQ > 1) rhdn = std::fmin(rhdn, sm1[s.NQ - 2] / r.pdh);
    r.sw->PDEST = 0.0;
  }
  int newq;
  if (rhsm >= r.rhup) {
    if (rhsm >= rhdn) {
      newq = s.NQ;
      r.rh = rhsm;
    } else {
      newq = s.NQ - 1;
      r.rh = rhdn;
      if (s.KFLAG < 0 && r.rh > 1.0) r.rh = 1.0;
    }
  } else if (r.rhup > rhdn) {
    // raise the order
    newq = s.L;
    r.rh = r.rhup;
    if (r.rh < 1.1) {
      s.IALTH = 3;
      return Phase::endAccepted;
    }
    const double factor = s.EL[s.L - 1] / s.L;
    for (int i = 1; i <= r.n; ++i) r.yh(i, newq + 1) = r.acor[i - 1] * factor;
    s.NQ = newq;
    s.L = s.NQ + 1;
    r.afterCoefficients = Phase::rescale;
    return Phase::loadCoefficients;
  } else {
    newq = s.NQ - 1;
    r.rh = rhdn;
    if (s.KFLAG < 0 && r.rh > 1.0) r.rh = 1.0;
  }
  // a ratio below 1.1 changes nothing, unless the stability region holds it
  const bool heldByStability = adamsLimit && r.rh * r.pdh * 1.00001 >= sm1[newq - 1];
  if (!heldByStability && s.KFLAG == 0 && r.rh < 1.1) {
    s.IALTH = 3;
    return Phase::endAccepted;
  }
  if (s.KFLAG <= -2) r.rh = std::fmin(r.rh, 0.2);
  if (newq == s.NQ) return Phase::rescale;
  s.NQ = newq;
  s.L = s.NQ + 1;
  r.afterCoefficients = Phase::rescale;
  return Phase::loadCoefficients;
}

// 4. [640] Third and later error-test failures: restart at order 1 from f (the tenth
// gives up with KFLAG -1).
Phase repeatedFailures(StepRun& r) {
  LsodeSavedState& s = r.s;
  MultistepWork& w = r.w;
  if (s.KFLAG == -10) {
    s.KFLAG = -1;
    return Phase::end;
  }
  r.rh = std::fmax(0.1, s.HMIN / std::fabs(s.H));
  s.H *= r.rh;
  for (int i = 1; i <= r.n; ++i) r.y[i - 1] = r.yh(i, 1);
  if (w.f(w.callStatus, &s.TCUR, r.y, r.savf, w.rpar, w.ipar) != 0) return Phase::callbackFailed;
  s.NFE += 1;
  for (int i = 1; i <= r.n; ++i) r.yh(i, 2) = s.H * r.savf[i - 1];
  s.IPUP = s.MITER;
  s.IALTH = 5;
  if (s.NQ == 1) return Phase::predict;
  s.NQ = 1;
  s.L = 2;
  r.afterCoefficients = Phase::predict;
  return Phase::loadCoefficients;
}

// [700] The corrections scaled to the local error of the order used.
Phase endAccepted(StepRun& r) {
  const double factor = 1.0 / r.s.TESCO[r.s.NQU - 1][1];
  for (int i = 0; i < r.n; ++i) r.acor[i] *= factor;
  return Phase::end;
}

}  // namespace

int multistepStep(LsodeSavedState& s, LsodarSwitchState* sw, MultistepWork& w) {
  s.KFLAG = 0;
  s.IERPJ = 0;
  s.IERSL = 0;
  s.JCUR = 0;
  s.ICF = 0;
  StepRun r(s, sw, w);
  Phase phase = setUp(r);
  for (;;) {
    switch (phase) {
      case Phase::loadCoefficients: phase = loadCoefficients(r); break;
      case Phase::checkHold: phase = checkHold(r); break;
      case Phase::rescale: phase = rescale(r); break;
      case Phase::rescaleLimited: phase = rescaleLimited(r); break;
      case Phase::predict: phase = predict(r); break;
      case Phase::correctStart: phase = correctStart(r); break;
      case Phase::iterate: phase = iterate(r); break;
      case Phase::correctorFailed: phase = correctorFailed(r); break;
      case Phase::stepFailed: phase = stepFailed(r); break;
      case Phase::errorTest: phase = errorTest(r); break;
      case Phase::errorTestFailed: phase = errorTestFailed(r); break;
      case Phase::selectAfterSuccess: phase = selectAfterSuccess(r); break;
      case Phase::select: phase = selectOrder(r); break;
      case Phase::repeatedFailures: phase = repeatedFailures(r); break;
      case Phase::endChanged:
        s.RMAX = 10.0;
        phase = Phase::endAccepted;
        break;
      case Phase::endAccepted: phase = endAccepted(r); break;
      case Phase::end:
        s.HOLD = s.H;
        s.JSTART = 1;
        return 0;
      case Phase::callbackFailed:
        // The history goes back to the last accepted step, so that the caller can
        // return that point, not the prediction the model rejected.
        if (r.predicted) {
          s.TCUR = r.told;
          r.undoPrediction();
        }
        return 1;
    }
  }
}

int STODE(LsodeSavedState& s, MultistepWork& w) {
  return multistepStep(s, nullptr, w);
}
