// The one-unknown path of the hybrid Newton iteration. A system of one equation takes the
// same stages as in the general iteration (hybrid_newton.cpp), with the same operations in
// the same order, so that its iterates, results, codes and kept work arrays have the same
// bits; it only leaves out what n unknowns need: the partition of rwork, the loops over
// rows and columns, the dispatch through the general stage table. The state stays where
// the general iteration keeps it, one element per vector, read and written in place.
//
// The path takes the common calls of a solve: a start (not a restart) and the evaluations
// of a start residual, an analytic Jacobian and a trial point. Diagnostics, difference
// Jacobians, perturbation of a singular Jacobian, the sign-change search, failed
// evaluations, a console stop and the line search go to the general stages: the path
// hands the rest of the call over to them.
#include <algorithm>
#include <cmath>

#include "solvers/console_poll.h"
#include "solvers/hybrid_kernel.h"
#include "solvers/hybrid_newton.h"
#include "solvers/safe_norms.h"

namespace hybrid {

namespace {

// The general iteration's norm of one element: safeEnorm's |v|, NaN counted as the
// largest double.
double scalarNorm(double v) {
  const double norm = std::fabs(v);
  return norm >= 0.0 ? norm : largestDouble;
}

// One call on one unknown: the call's parameters and the caller's arrays. Stage functions
// return the next stage like the general ones.
struct ScalarCall : KeptScalars {
  int& ido;
  const Settings& s;
  double* xp;          // the caller's x, fvec, fjac
  double* fp;
  double* jp;
  const double* nominal;
  const char* const* names;
  int* pivots;
  int flags;
  int keepStart;
  // The state, read and written where it lives (the one element of each vector).
  double& element(RworkVector v) { return rw[rwVectors + static_cast<int>(v)]; }
  double& x() { return *xp; }
  double& f() { return *fp; }
  double& J() { return *jp; }
  double& diag() { return element(vecDiag); }
  double& qtf() { return element(vecQtf); }
  double& wa1() { return element(vecWa1); }
  double& wa2() { return element(vecWa2); }
  double& wa3() { return element(vecWa3); }
  double& wa4() { return element(vecWa4); }
  double& rowScale() { return element(vecRowScale); }
  double& r() { return element(vecR); }
  double nom() const { return nominal ? nominal[0] : 1.0; }

  Stage handOver(Stage stage);
  void recordSign();

  Stage start();
  Stage evaluated();
  Stage newPoint();
  Stage obtainJacobian();
  Stage processJacobian();
  Stage afterFactor();
  Stage step();
  Stage trialEvaluated();
  Stage finish();
  Stage end();
};

// The rest of the call in the general stages.
Stage ScalarCall::handOver(Stage stage) {
  Kernel k = generalKernel(ido, s, 1, xp, fp, jp, nominal, rw, iw, names, pivots, flags,
                           keepStart);
  runStages(k, stage);
  return stageReturn;
}

void ScalarCall::recordSign() {
  if (f() < 0.0) {
    negativeX() = x();
    bracket() |= bracketNegative;
  } else if (f() > 0.0) {
    positiveX() = x();
    bracket() |= bracketPositive;
  }
}

// C: a fresh start (a restart goes to the general stages).
Stage ScalarCall::start() {
  nfev() = 0;
  njev() = 0;
  info() = hybridImproperInput;
  bool proper = (s.mode == 1 || s.mode == 2) && s.tol1 >= 0.0 && s.maxfev > 0;
  if (proper && nominal && !(nominal[0] > 0.0)) proper = false;
  if (!proper) return stageFinish;
  perturbIndex() = 0;
  bracket() = 0;
  rowScale() = 1.0;
  rw[rwDifference + 3] = 0.0;
  ncsuc() = ncfail() = nslow1() = nslow2() = 0;
  info() = runningInfo;
  iter() = 1;
  firstJacobian() = 1;
  if (ido < -30 || ido > -10) {
    firstJacobian() = 0;
    ido = hybridStartResidual;
    return stageReturn;
  }
  nfev() += 1;
  return stageNewPoint;
}

// The evaluation asked for has come back (start residual, Jacobian or trial point).
Stage ScalarCall::evaluated() {
  switch (ido) {
    case hybridStartResidual:
      nfev() += 1;
      return stageNewPoint;
    case hybridJacobian:
      nfev() += 1;
      njev() += 1;
      return stageProcessJacobian;
    default: {
      // A trial point: the trial into wa2, the base back into x and f.
      recordSign();
      wa2() = x();
      x() = wa3();
      const double base = wa4();
      wa4() = rowScale() * f();
      f() = base;
      nfev() += 1;
      fnorm1() = scalarNorm(wa4());
      return stageTrialEvaluated;
    }
  }
}

// D: the residual at a new point is in f (unscaled).
Stage ScalarCall::newPoint() {
  if (isRestart(ido)) return handOver(stageNewPoint);
  recordSign();
  jeval() = 1;
  return stageObtainJacobian;
}

// D.2, D.3: a Jacobian at x (differences in the general stages).
Stage ScalarCall::obtainJacobian() {
  if (s.mode == 2 || perturbIndex() == -1) {
    if (s.check == 1 && firstJacobian() != 0) {
      firstJacobian() = 0;
      return stageProcessJacobian;
    }
    return stageDifferences;
  }
  if (ido < -20 || ido > -11) {
    ido = hybridJacobian;
    return stageReturn;
  }
  ido = (ido == -11 || ido == -20) ? hybridJacobian : -1 - ido;
  njev() += 1;
  return stageProcessJacobian;
}

// E.1 ... E.6: sign watch, row scaling, QR, singularity. A perturbation in progress goes
// to the general stages.
Stage ScalarCall::processJacobian() {
  if (perturbIndex() != 0) return handOver(stageProcessJacobian);
  if (!(bracket() & bracketSignKnown)) {
    if (J() > 0.0) bracket() |= bracketSignKnown | bracketSignPositive;
    else if (J() < 0.0) bracket() |= bracketSignKnown;
  } else if (!bracketIsComplete() && J() != 0.0 &&
             (J() > 0.0) != ((bracket() & bracketSignPositive) != 0)) {
    return stageSignSearch;
  }
  double sum = 0.0;
  sum += std::fabs(J()) * (std::fabs(x()) + nom());
  int zeroRows = 0;
  bool unexplainedZeroRow = false;
  if (sum == 0.0) {
    if (f() == 0.0) ++zeroRows;
    else unexplainedZeroRow = true;
  }
  rowScale() = 1.0 / (sum + 1.0);
  J() *= rowScale();
  if (unexplainedZeroRow) zeroRows = 2;
  f() *= rowScale();
  fnorm() = scalarNorm(f());
  qrfacScalar(&J(), pivots != nullptr, pivots, &wa1(), &wa2(), &wa3());
  if (ido < 0) return stageAfterFactor;   // method 3: the caller's first Jacobian
  const int zeroDiag = wa1() == 0.0 ? 1 : 0;
  if (zeroDiag > 0 && fnorm() != 0.0 && zeroDiag != zeroRows && !bracketIsComplete())
    return stagePerturb;
  return stageAfterFactor;
}

// E.7 ... E.9: Q^T f, R, Q and the variable scale.
Stage ScalarCall::afterFactor() {
  perturbIndex() = 0;
  if (iter() == 1) {
    diag() = 1.0 / (std::fabs(x()) + nom());
    delta() = stepBoundFactor;
  }
  qtf() = f();
  if (J() != 0.0) {
    double sum = 0.0;
    sum += J() * qtf();
    const double temp = -sum / J();
    qtf() += J() * temp;
  }
  sing() = 0;
  r() = wa1();
  if (wa1() == 0.0) sing() = 1;
  qformScalar(&J(), &wa1());
  const double t = 1.0 / (std::fabs(x()) + nom());
  diag() = nslow2() < 6 ? t : std::min(diag(), t);
  return stageStep;
}

// F: the dogleg step (or the bracket's step) and the request for the trial point.
Stage ScalarCall::step() {
  doglegScalar(&r(), &diag(), &qtf(), delta(), &wa1(), &wa2(), &wa3(), pivots, keepStart);
  bool bracketStepTaken = false;
  if (bracketIsComplete()) {
    const double lo = std::min(negativeX(), positiveX());
    const double hi = std::max(negativeX(), positiveX());
    const double trial = x() - wa1();
    if (trial < lo || trial > hi) {
      double point;
      if (hi - lo < 1e-13 && !(bracket() & bracketAtEnd)) {
        point = trial < lo ? lo : hi;
        bracket() |= bracketAtEnd;
      } else {
        point = (lo + hi) / 2.0;
        bracket() &= ~bracketAtEnd;
      }
      wa2() = point;
      wa1() = point - x();
      wa3() = diag() * wa1();
      bracket() |= bracketStep;
      bracketStepTaken = true;
    }
  }
  if (!bracketStepTaken) {
    wa1() = -wa1();
    wa2() = x() + wa1();
    wa3() = diag() * wa1();
  }
  pnorm() = scalarNorm(wa3());
  if (iter() == 1) delta() = std::min(delta(), pnorm());
  wa3() = x();
  wa4() = f();
  x() = wa2();
  if (ido >= 10 && ido <= hybridLimitedTrialLast) {
    ido -= 1;
    if (ido == 10) {
      // The step limit is reached: the last trial point is taken unevaluated.
      ido = hybridFinished;
      info() = hybridSolved;
    }
  } else {
    ido = hybridTrial;
  }
  return stageReturn;
}

// G.3 ... G.12: the trial's reduction, the step bound, acceptance, tests, update.
Stage ScalarCall::trialEvaluated() {
  if ((bracket() & (bracketComplete | bracketStep)) == (bracketComplete | bracketStep)) {
    bracket() &= ~bracketStep;
    if (fnorm1() < largestDouble && fnorm1() >= fnorm()) {
      const double width = std::fabs(positiveX() - negativeX());
      pnorm() = std::min(pnorm(), width * diag());
    }
  }
  actred() = -1.0;
  if (fnorm1() < fnorm()) actred() = 1.0 - (fnorm1() / fnorm()) * (fnorm1() / fnorm());
  // The predicted residual qtf + R p (the one pivot is the unknown itself).
  double sum = 0.0;
  sum += r() * wa1();
  wa3() = qtf() + sum;
  const double predicted = scalarNorm(wa3());
  prered() = 0.0;
  if (predicted < fnorm()) prered() = 1.0 - (predicted / fnorm()) * (predicted / fnorm());
  ratio() = prered() > 0.0 ? actred() / prered() : 0.0;
  // The step bound, as MINPACK.
  if (ratio() < 0.1) {
    ncsuc() = 0;
    ncfail() += 1;
    delta() *= 0.5;
  } else {
    ncfail() = 0;
    ncsuc() += 1;
    if (ratio() >= 0.5 || ncsuc() > 1) delta() = std::max(delta(), pnorm() / 0.5);
    if (std::fabs(ratio() - 1.0) <= 0.1) delta() = pnorm() / 0.5;
  }
  const bool trialFailed = !(fnorm1() < largestDouble);
  if (ratio() >= 1e-4) {
    x() = wa2();
    f() = wa4();
    fnorm() = fnorm1();
    iter() += 1;
    info() = runningInfo;
  }
  nslow1() += 1;
  if (actred() >= 0.001) nslow1() = 0;
  if (jeval()) nslow2() += 1;
  if (actred() >= 0.1) nslow2() = 0;
  // Tests, a later one overriding an earlier code.
  if (pnorm() <= s.tol2 && fnorm() <= s.tol2) {
    info() = hybridSolved;
    return stageFinish;
  }
  int code = 0;
  if (nfev() >= s.maxfev) code = hybridTooManyEvaluations;
  const double precision = 0.1 * std::max(0.1 * delta(), pnorm());
  if (precision <= machineEpsilon) code = hybridTolerance;
  if (nslow2() == 10) code = hybridNoProgress;
  if (nslow1() == 45) code = slowProgressInfo;
  if (code >= 2 && pnorm() <= s.tol1 && fnorm() <= s.tol1) code = hybridSolved;
  if (code != 0) {
    info() = code;
    return stageFinish;
  }
  if (ncfail() == 3) {
    f() /= rowScale();
    return stageNewPoint;
  }
  // The Broyden update of Q R, skipped after a failed trial, a zero step, a trial whose
  // residual grew tenfold, or a residual already at rounding level.
  if ((actred() > -1.0 || fnorm1() < 10.0 * fnorm()) && fnorm() > tinyResidual && !trialFailed &&
      pnorm() > 0.0) {
    double product = 0.0;
    product += J() * wa4();
    wa2() = (product - wa3()) / pnorm();
    wa1() = diag() * ((diag() * wa1()) / pnorm());
    if (ratio() >= 1e-4) qtf() = product;
    r1updtScalar(&r(), &wa1(), &wa2(), &wa3(), &sing(), pivots);
    if (!bracketIsComplete() && nslow1() > 4) {
      f() /= rowScale();
      return stageSignSearch;
    }
    if (sing()) {
      f() /= rowScale();
      return stageNewPoint;
    }
  }
  jeval() = 0;
  return stageStep;
}

// K: the end of a solve; the line search after a console stop is the general stages'.
Stage ScalarCall::finish() {
  if (info() == hybridSolved || nfev() != consoleStopEvaluations) return stageEnd;
  return stageLineSearchStart;
}

Stage ScalarCall::end() {
  f() /= rowScale();
  ido = hybridFinished;
  return stageReturn;
}

// Whether the path takes a call that starts with ido: no diagnostics, and a start (not a
// restart) or the evaluation of a start residual, a Jacobian or a trial point. A trial
// needs R's one pivot to be the unknown itself, as qrfac leaves it.
bool pathTakes(int ido, int flags, const int* pivots) {
  if (flags & solverFlagDetails) return false;
  if (isStartValue(ido)) return !isRestart(ido);
  if (ido == hybridStartResidual || ido == hybridJacobian) return true;
  if (ido == hybridTrial || (ido >= hybridLimitedTrialFirst && ido <= hybridLimitedTrialLast))
    return pivots == nullptr || pivots[0] == 1;
  return false;
}

}  // namespace

int scalarTrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
                double tol2, int* info, double* rwork, int lrwork, int* iwork,
                const double* nominal, const char* const* names, int* pivots, int flags,
                int keepStart) {
  Settings s;
  if (n != 1 || lrwork < hybridRealWorkLength(1) || !pathTakes(*ido, flags, pivots) ||
      !settingsFor(method, 1, tol, tol2, s))
    return generalTrvNL(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork, iwork,
                        nominal, names, pivots, flags, keepStart);
  const bool fresh = isStartValue(*ido);
  if (fresh) {
    iwork[iwNfev] = 0;
    iwork[iwNjev] = 0;
  }
  if (pollInterrupt(iwork[iwNfev], 1, x, fvec) != 0) {
    Kernel k = generalKernel(*ido, s, 1, x, fvec, fjac, nominal, rwork, iwork, names, pivots,
                             flags, keepStart);
    stopAtConsole(k, fresh);
  } else {
    ScalarCall c{{rwork, iwork}, *ido, s, x, fvec, fjac, nominal, names, pivots, flags, keepStart};
    Stage stage = fresh ? c.start() : c.evaluated();
    while (stage != stageReturn) {
      switch (stage) {
        case stageNewPoint: stage = c.newPoint(); break;
        case stageObtainJacobian: stage = c.obtainJacobian(); break;
        case stageProcessJacobian: stage = c.processJacobian(); break;
        case stageAfterFactor: stage = c.afterFactor(); break;
        case stageStep: stage = c.step(); break;
        case stageTrialEvaluated: stage = c.trialEvaluated(); break;
        case stageFinish: stage = c.finish(); break;
        case stageEnd: stage = c.end(); break;
        default: stage = c.handOver(stage); break;
      }
    }
  }
  if (*ido == hybridFinished) *info = reportedInfo(iwork[iwInfo]);
  return 0;
}

}  // namespace hybrid
