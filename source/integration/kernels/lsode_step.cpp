// One step of the Nordsieck multistep integration (Hindmarsh 1983, the step of
// LSODE; with the stiffness switch of Petzold 1983 for LSODAR).
//
// A step works in this order:
//   1. set up a first step, a family switch or a step size changed from outside;
//   2. predict: multiply the history by the Pascal triangle matrix;
//   3. correct: functional iteration (Adams) or chord iteration on I - h*l0*J;
//      a failed corrector restores the history and retries with h/4;
//   4. error test: a failed test restores the history and retries with a smaller
//      step (and order 1 after the third failure);
//   5. accept: update the history with the corrections; LSODAR may switch families;
//   6. choose the order and step size of the next step.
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
};

const double minimumPdh = 1e-6;

}  // namespace

int multistepStep(LsodeSavedState& s, LsodarSwitchState* sw, MultistepWork& w) {
  const int n = s.N;
  const int nyh = s.NYH;
  double* const y = w.y;
  double* const yh1 = w.yh;
  double* const savf = w.savf;
  double* const acor = w.acor;
  double* const ewt = w.ewt;
  auto yh = [&](int i, int j) -> double& { return yh1[(i - 1) + static_cast<long>(j - 1) * nyh]; };
  auto norm = [&](const double* v) { return sw != nullptr ? VMNORM(n, v, ewt) : VNORM(n, v, ewt); };
  const double* sm1 = adamsStabilityLimit;

  s.KFLAG = 0;
  const double told = s.TCUR;
  int ncf = 0;
  s.IERPJ = 0;
  s.IERSL = 0;
  s.JCUR = 0;
  s.ICF = 0;
  double delp = 0.0;
  double del = 0.0;
  double dsm = 0.0;
  double rh = 1.0;
  double rhup = 0.0;
  double pnorm = 0.0;
  double rate = 0.0;
  double pdh = 0.0;
  int m = 0;
  int iredo = 0;
  Phase afterCoefficients = Phase::predict;
  Phase phase;

  // undoes the prediction (the same sums subtracted)
  auto undoPrediction = [&]() {
    for (int jb = 1; jb <= s.NQ; ++jb) {
      const long i1 = static_cast<long>(s.NQNYH) - static_cast<long>(jb) * nyh;
      for (long i = i1; i < s.NQNYH; ++i) yh1[i] -= yh1[i + nyh];
    }
  };

  // 1. set-up
  if (s.JSTART > 0) {
    phase = Phase::predict;
  } else if (s.JSTART == -1) {
    // parameters or formula family changed by the driver
    s.IPUP = s.MITER;
    s.LMAX = s.MAXORD + 1;
    if (s.IALTH == 1) s.IALTH = 2;
    const int usedFamily = sw != nullptr ? sw->MUSED : s.MEO;
    if (s.METH != usedFamily || s.METH != s.MEO) {
      CFODE(s.METH, s.ELCO, s.TESCO);
      s.MEO = s.METH;
      s.IALTH = s.L;
      afterCoefficients = Phase::checkHold;
      phase = Phase::loadCoefficients;
    } else {
      phase = Phase::checkHold;
    }
  } else if (s.JSTART == -2) {
    phase = Phase::checkHold;
  } else {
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
    if (sw != nullptr) {
      // error constants of both families for the switching tests
      sw->ICOUNT = 20;
      sw->IRFLAG = 0;
      sw->PDEST = 0.0;
      sw->PDLAST = 0.0;
      sw->RATIO = 5.0;
      CFODE(2, s.ELCO, s.TESCO);
      for (int i = 1; i <= lsodeBdfMaxOrder; ++i) sw->CM2[i - 1] = s.TESCO[i - 1][1] * s.ELCO[i - 1][i];
      CFODE(1, s.ELCO, s.TESCO);
      for (int i = 1; i <= lsodeAdamsMaxOrder; ++i) sw->CM1[i - 1] = s.TESCO[i - 1][1] * s.ELCO[i - 1][i];
      s.MEO = 1;
    } else {
      CFODE(s.METH, s.ELCO, s.TESCO);
    }
    afterCoefficients = Phase::predict;
    phase = Phase::loadCoefficients;
  }

  for (;;) {
    switch (phase) {
      case Phase::loadCoefficients:
        for (int i = 1; i <= s.L; ++i) s.EL[i - 1] = s.ELCO[s.NQ - 1][i - 1];
        s.NQNYH = s.NQ * nyh;
        s.RC = s.RC * s.EL[0] / s.EL0;
        s.EL0 = s.EL[0];
        s.CONIT = 0.5 / (s.NQ + 2);
        phase = afterCoefficients;
        break;

      case Phase::checkHold:
        if (s.H == s.HOLD) {
          phase = Phase::predict;
          break;
        }
        rh = s.H / s.HOLD;
        s.H = s.HOLD;
        iredo = 3;
        phase = Phase::rescaleLimited;
        break;

      case Phase::rescale:
        rh = std::fmax(rh, s.HMIN / std::fabs(s.H));
        phase = Phase::rescaleLimited;
        break;

      case Phase::rescaleLimited: {
        rh = std::fmin(rh, s.RMAX);
        rh = rh / std::fmax(1.0, std::fabs(s.H) * s.HMXI * rh);
        if (sw != nullptr && s.METH == 1) {
          // keep the Adams step inside the stability region
          sw->IRFLAG = 0;
          pdh = std::fmax(std::fabs(s.H) * sw->PDLAST, minimumPdh);
          if (rh * pdh * 1.00001 >= sm1[s.NQ - 1]) {
            rh = sm1[s.NQ - 1] / pdh;
            sw->IRFLAG = 1;
          }
        }
        double r = 1.0;
        for (int j = 2; j <= s.L; ++j) {
          r *= rh;
          for (int i = 1; i <= n; ++i) yh(i, j) *= r;
        }
        s.H *= rh;
        s.RC *= rh;
        s.IALTH = s.L;
        phase = iredo == 0 ? Phase::endChanged : Phase::predict;
        break;
      }

      case Phase::predict:
        // 2. prediction
        if (std::fabs(s.RC - 1.0) > s.CCMAX) s.IPUP = s.MITER;
        if (s.NST >= s.NSLP + s.MSBP) s.IPUP = s.MITER;
        s.TCUR += s.H;
        for (int jb = 1; jb <= s.NQ; ++jb) {
          const long i1 = static_cast<long>(s.NQNYH) - static_cast<long>(jb) * nyh;
          for (long i = i1; i < s.NQNYH; ++i) yh1[i] += yh1[i + nyh];
        }
        if (sw != nullptr) pnorm = VMNORM(n, yh1, ewt);
        phase = Phase::correctStart;
        break;

      case Phase::correctStart:
        // 3. correction
        m = 0;
        rate = 0.0;
        del = 0.0;
        for (int i = 1; i <= n; ++i) y[i - 1] = yh(i, 1);
        if (w.f(w.callStatus, &s.TCUR, y, savf, w.rpar, w.ipar) != 0) return 1;
        s.NFE += 1;
        if (s.IPUP > 0) {
          const int status = sw != nullptr ? PRJA(s, *sw, w) : PREPJ(s, w);
          if (status != 0) return 1;
          s.IPUP = 0;
          s.RC = 1.0;
          s.NSLP = s.NST;
          s.CRATE = 0.7;
          if (s.IERPJ != 0) {
            phase = Phase::stepFailed;
            break;
          }
        }
        for (int i = 0; i < n; ++i) acor[i] = 0.0;
        phase = Phase::iterate;
        break;

      case Phase::iterate: {
        if (s.MITER == 0) {
          // functional iteration
          for (int i = 1; i <= n; ++i) {
            savf[i - 1] = s.H * savf[i - 1] - yh(i, 2);
            y[i - 1] = savf[i - 1] - acor[i - 1];
          }
          del = norm(y);
          for (int i = 1; i <= n; ++i) {
            y[i - 1] = yh(i, 1) + s.EL[0] * savf[i - 1];
            acor[i - 1] = savf[i - 1];
          }
        } else {
          // chord iteration
          for (int i = 1; i <= n; ++i) y[i - 1] = s.H * savf[i - 1] - (yh(i, 2) + acor[i - 1]);
          SOLSY(s, w, y);
          if (s.IERSL != 0) {
            phase = Phase::correctorFailed;
            break;
          }
          del = norm(y);
          for (int i = 1; i <= n; ++i) {
            acor[i - 1] += y[i - 1];
            y[i - 1] = yh(i, 1) + s.EL[0] * acor[i - 1];
          }
        }

        // convergence test
        bool converged = false;
        if (sw == nullptr) {
          if (m != 0) s.CRATE = std::fmax(0.2 * s.CRATE, del / delp);
          const double dcon = del * std::fmin(1.0, 1.5 * s.CRATE) / (s.TESCO[s.NQ - 1][1] * s.CONIT);
          converged = dcon <= 1.0;
        } else if (del <= 100.0 * pnorm * s.UROUND) {
          converged = true;
        } else if (!(m == 0 && s.METH == 1)) {
          if (m != 0) {
            double rm = 1024.0;
            if (del <= 1024.0 * delp) rm = del / delp;
            rate = std::fmax(rate, rm);
            s.CRATE = std::fmax(0.2 * s.CRATE, rm);
          }
          const double dcon = del * std::fmin(1.0, 1.5 * s.CRATE) / (s.TESCO[s.NQ - 1][1] * s.CONIT);
          if (dcon <= 1.0) {
            sw->PDEST = std::fmax(sw->PDEST, rate / std::fabs(s.H * s.EL[0]));
            if (sw->PDEST != 0.0) sw->PDLAST = sw->PDEST;
            converged = true;
          }
        }
        if (converged) {
          phase = Phase::errorTest;
          break;
        }
        m += 1;
        if (m == s.MAXCOR || (m >= 2 && del > 2.0 * delp)) {
          phase = Phase::correctorFailed;
          break;
        }
        delp = del;
        if (w.f(w.callStatus, &s.TCUR, y, savf, w.rpar, w.ipar) != 0) {
          printMessageLine("Solver will attempt to handle this problem.\n");
          phase = Phase::correctorFailed;
          break;
        }
        s.NFE += 1;
        break;
      }

      case Phase::correctorFailed:
        if (s.MITER == 0 || s.JCUR == 1) {
          phase = Phase::stepFailed;
          break;
        }
        s.ICF = 1;
        s.IPUP = s.MITER;
        phase = Phase::correctStart;
        break;

      case Phase::stepFailed:
        s.ICF = 2;
        ncf += 1;
        s.NCFN += 1;
        s.RMAX = 2.0;
        s.TCUR = told;
        undoPrediction();
        if (std::fabs(s.H) <= s.HMIN * 1.00001 || ncf == s.MXNCF) {
          s.KFLAG = -2;
          phase = Phase::end;
          break;
        }
        rh = 0.25;
        s.IPUP = s.MITER;
        iredo = 1;
        phase = Phase::rescale;
        break;

      case Phase::errorTest: {
        // 4. local error test
        s.JCUR = 0;
        const double tesco2 = s.TESCO[s.NQ - 1][1];
        dsm = m == 0 ? del / tesco2 : norm(acor) / tesco2;
        if (sw != nullptr) recordLsodarErrorNorm(n, ewt, acor, dsm, 1.0 / tesco2);
        if (dsm > 1.0 && std::fabs(s.H) > s.HMIN * 1.00001) {
          phase = Phase::errorTestFailed;
          break;
        }
        // 5. the step is accepted
        s.KFLAG = 0;
        iredo = 0;
        s.NST += 1;
        s.HU = s.H;
        s.NQU = s.NQ;
        if (sw != nullptr) sw->MUSED = s.METH;
        for (int j = 1; j <= s.L; ++j) {
          for (int i = 1; i <= n; ++i) yh(i, j) += s.EL[j - 1] * acor[i - 1];
        }
        if (sw != nullptr) {
          sw->ICOUNT -= 1;
          if (sw->ICOUNT < 0 && lsodarSwitchTest(s, *sw, w, dsm, pnorm, &rh)) {
            phase = Phase::rescale;
            break;
          }
        }
        s.IALTH -= 1;
        if (s.IALTH == 0) {
          phase = Phase::selectAfterSuccess;
          break;
        }
        if (s.IALTH == 1 && s.L != s.LMAX) {
          for (int i = 1; i <= n; ++i) yh(i, s.LMAX) = acor[i - 1];
        }
        phase = Phase::endAccepted;
        break;
      }

      case Phase::errorTestFailed:
        s.KFLAG -= 1;
        s.NETF += 1;
        s.TCUR = told;
        undoPrediction();
        s.RMAX = 2.0;
        if (s.KFLAG <= -3) {
          phase = Phase::repeatedFailures;
          break;
        }
        iredo = 2;
        rhup = 0.0;
        phase = Phase::select;
        break;

      case Phase::selectAfterSuccess:
        // 6. order and step size of the next step
        rhup = 0.0;
        if (s.L != s.LMAX) {
          for (int i = 1; i <= n; ++i) savf[i - 1] = acor[i - 1] - yh(i, s.LMAX);
          const double dup = norm(savf) / s.TESCO[s.NQ - 1][2];
          rhup = 1.0 / (1.4 * std::pow(dup, 1.0 / (s.L + 1)) + 1.4e-6);
        }
        phase = Phase::select;
        break;

      case Phase::select: {
        double rhsm = 1.0 / (1.2 * std::pow(dsm, 1.0 / s.L) + 1.2e-6);
        double rhdn = 0.0;
        if (s.NQ != 1) {
          const double ddn = norm(&yh(1, s.L)) / s.TESCO[s.NQ - 1][0];
          rhdn = 1.0 / (1.3 * std::pow(ddn, 1.0 / s.NQ) + 1.3e-6);
        }
        const bool adamsLimit = sw != nullptr && s.METH == 1;
        if (adamsLimit) {
          pdh = std::fmax(std::fabs(s.H) * sw->PDLAST, minimumPdh);
          if (s.L < s.LMAX) rhup = std::fmin(rhup, sm1[s.L - 1] / pdh);
          rhsm = std::fmin(rhsm, sm1[s.NQ - 1] / pdh);
          if (s.NQ > 1) rhdn = std::fmin(rhdn, sm1[s.NQ - 2] / pdh);
          sw->PDEST = 0.0;
        }
        int newq;
        if (rhsm >= rhup) {
          if (rhsm >= rhdn) {
            newq = s.NQ;
            rh = rhsm;
          } else {
            newq = s.NQ - 1;
            rh = rhdn;
            if (s.KFLAG < 0 && rh > 1.0) rh = 1.0;
          }
        } else if (rhup > rhdn) {
          // raise the order
          newq = s.L;
          rh = rhup;
          if (rh < 1.1) {
            s.IALTH = 3;
            phase = Phase::endAccepted;
            break;
          }
          const double r = s.EL[s.L - 1] / s.L;
          for (int i = 1; i <= n; ++i) yh(i, newq + 1) = acor[i - 1] * r;
          s.NQ = newq;
          s.L = s.NQ + 1;
          afterCoefficients = Phase::rescale;
          phase = Phase::loadCoefficients;
          break;
        } else {
          newq = s.NQ - 1;
          rh = rhdn;
          if (s.KFLAG < 0 && rh > 1.0) rh = 1.0;
        }
        // a ratio below 1.1 changes nothing, unless the stability region holds it
        const bool heldByStability = adamsLimit && rh * pdh * 1.00001 >= sm1[newq - 1];
        if (!heldByStability && s.KFLAG == 0 && rh < 1.1) {
          s.IALTH = 3;
          phase = Phase::endAccepted;
          break;
        }
        if (s.KFLAG <= -2) rh = std::fmin(rh, 0.2);
        if (newq == s.NQ) {
          phase = Phase::rescale;
          break;
        }
        s.NQ = newq;
        s.L = s.NQ + 1;
        afterCoefficients = Phase::rescale;
        phase = Phase::loadCoefficients;
        break;
      }

      case Phase::repeatedFailures:
        // third and later error-test failures: restart at order 1 from f
        if (s.KFLAG == -10) {
          s.KFLAG = -1;
          phase = Phase::end;
          break;
        }
        rh = std::fmax(0.1, s.HMIN / std::fabs(s.H));
        s.H *= rh;
        for (int i = 1; i <= n; ++i) y[i - 1] = yh(i, 1);
        if (w.f(w.callStatus, &s.TCUR, y, savf, w.rpar, w.ipar) != 0) return 1;
        s.NFE += 1;
        for (int i = 1; i <= n; ++i) yh(i, 2) = s.H * savf[i - 1];
        s.IPUP = s.MITER;
        s.IALTH = 5;
        if (s.NQ == 1) {
          phase = Phase::predict;
          break;
        }
        s.NQ = 1;
        s.L = 2;
        afterCoefficients = Phase::predict;
        phase = Phase::loadCoefficients;
        break;

      case Phase::endChanged:
        s.RMAX = 10.0;
        phase = Phase::endAccepted;
        break;

      case Phase::endAccepted: {
        const double r = 1.0 / s.TESCO[s.NQU - 1][1];
        for (int i = 0; i < n; ++i) acor[i] *= r;
        phase = Phase::end;
        break;
      }

      case Phase::end:
        s.HOLD = s.H;
        s.JSTART = 1;
        return 0;
    }
  }
}

int STODE(LsodeSavedState& s, MultistepWork& w) {
  return multistepStep(s, nullptr, w);
}
