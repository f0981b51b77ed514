// Driver and core shared by DOPRI5 and DOPRI8 (see dopri.h): the entry reads INFO and
// the saved state code, the core checks the call, chooses the first step, approaches TOUT
// by shortening the step, runs the scalar error test and the tolerance-dependent
// step-ratio rule, and asks the model for step events.
#include <algorithm>
#include <cmath>

#include "common/error_texts.h"
#include "common/messages.h"
#include "integration/kernels/dopri.h"

namespace {

// Unit roundoff of the kernels (a constant, not the machine's).
constexpr double roundoff = 1e-14;
constexpr double smallStepFactor = 26.0 * roundoff;
// Smallest relative tolerance: RTOL(1) below it is raised to it (IDID -2).
constexpr double smallestRelativeTolerance = 2.0 * roundoff + 1e-14;
constexpr int maxStepsPerCall = 500;
// Calls whose step is at least twice the distance to TOUT before IDID -5.
constexpr int crowdedCallLimit = 100;
// A step within 10/9 of the distance to TOUT ends there; within twice it halves it.
constexpr double outputStretch = 1.1111111111111112;
// Floor of the tolerance factor c of the step-ratio rule: RTOL(1) >= 1 gives c <= 0,
// which would make the next step zero or NaN.
constexpr double smallestRatioFactor = 0.01;

// Internal state codes of the core; the sign of 1 and 2 selects the output mode
// (negative: one-step mode).
enum DopriStateCode {
  codeStart = 1,              // start of an integration
  codeToutReached = 2,        // interval mode: TOUT reached; -2 one-step mode: one step
  codeToleranceRaised = 3,    // RTOL(1) raised to the smallest value
  codeStepLimit = 4,          // more than 500 steps in this call
  codeZeroWeight = 5,         // an error weight became <= 0
  codeStepTooSmall = 6,       // the step fell to the smallest allowed value
  codeCrowdedOutput = 7,      // too many output points for the step size
};

// Positions in IDUM (1-based, as the words are named).
enum DopriIdumWord {
  idumEvaluations = 1,   // right-hand-side calls since the start
  idumCrowdedCalls = 2,  // calls whose step was at least twice the distance to TOUT
  idumInitialised = 3,   // 1 once the first step size has been chosen
  idumResumeCode = 4,    // state code to resume with
  idumAbnormal = 5,      // reason of the last abnormal return (0, 3, 4, 5 or 6)
  idumEndCode = 6,       // state code at the end of the last call
};

int& idumAt(int* idum, DopriIdumWord w) { return idum[w - 1]; }

// Positions in DUM (1-based) for n equations and m stage vectors.
struct DopriLayout {
  int yp;         // derivative at the current point (n)
  int h;          // step size to try next
  int hold;       // size of the last accepted step
  int stage1;     // first of the m stage vectors
  int prevRtol;   // RTOL(1) of the previous call
  int prevAtol;   // ATOL(1) of the previous call
};

DopriLayout layoutFor(int n, int m) {
  return {1, n + 1, n + 2, n + 3, (m + 1) * n + 3, (m + 1) * n + 4};
}

// h^p by repeated multiplication (p = 5: h^4 * h, p = 8: ((h^2)^2)^2).
double stepPower(double h, int p) {
  const double h2 = h * h;
  const double h4 = h2 * h2;
  return p == 8 ? h4 * h4 : h4 * h;
}

double withSign(double magnitude, double sign) { return sign < 0.0 ? -magnitude : magnitude; }

// The core (RPDOL2 / RPDOM2). code: the state code, updated. Result 0, or 1 after a
// reported error or a failed right-hand-side call.
int dopriCore(KernelCall& c, const DopriPair& p, int& code) {
  const int n = *c.NEQ;
  double& t = *c.T;
  double* const y = c.Y;
  const double tout = *c.TOUT;
  int* const info = c.INFO;
  double& rtol = c.RTOL[0];
  const double atol = c.ATOL[0];
  int* const idum = c.IDUM;
  DopriSavedState& saved = (*c.saved).*p.saved;
  int callStatus[callStatusWords] = {0, 0, 0};

  auto fail = [&](int errorCode, const double* reals, const int* ints) {
    if (errorCode != 0) rpderr_(&errorCode, reals, ints);
    info[infoStart] = -1;
    traceRoutine(p.coreName, 6);
    return 1;
  };

  *c.IDID = 0;
  int n0 = c.idata->steps;
  if (n < 1) return fail(2, nullptr, &n);
  if (rtol < 0.0) return fail(6, nullptr, nullptr);
  if (atol < 0.0) return fail(7, nullptr, nullptr);

  const DopriLayout L = layoutFor(n, p.stageVectors);
  double* const dum = c.DUM;
  double* const yp = dum + (L.yp - 1);
  double& h = dum[L.h - 1];
  double& hold = dum[L.hold - 1];
  double& prevRtol = dum[L.prevRtol - 1];
  double& prevAtol = dum[L.prevAtol - 1];
  double* v[7];
  for (int k = 0; k < p.stageVectors; ++k) v[k] = dum + (L.stage1 - 1) + k * n;
  const int modeSign = info[infoEveryStep] == 1 ? -1 : 1;
  const bool oneStep = modeSign < 0;

  // Continuation checks: may the integration go on from the saved code?
  if (std::abs(code) != codeStart) {
    const int abnormal = idumAt(idum, idumAbnormal);
    if (t == tout && abnormal != codeToleranceRaised) return fail(25, &t, nullptr);
    if (std::abs(code) == codeToutReached && abnormal != codeToleranceRaised &&
        idumAt(idum, idumInitialised) == 1) {
      if (abnormal == codeStepLimit) {
        idumAt(idum, idumEvaluations) = 0;
        n0 = c.idata->steps;
      } else if (abnormal == codeZeroWeight && atol == 0.0) {
        return fail(21, nullptr, nullptr);
      } else if (abnormal == codeStepTooSmall && !(rtol > prevRtol || atol > prevAtol)) {
        return fail(21, nullptr, nullptr);
      }
    } else {
      switch (code) {
        case codeToleranceRaised: break;
        case codeStepLimit:
          idumAt(idum, idumEvaluations) = 0;
          n0 = c.idata->steps;
          break;
        case codeZeroWeight:
          if (!(atol > 0.0)) return fail(21, nullptr, nullptr);
          break;
        default:
          // TOUT reached before a step size was chosen (a first call with T = TOUT):
          // the integration starts from the saved start code.
          if (!(std::abs(code) == codeToutReached && idumAt(idum, idumInitialised) == 0))
            return fail(21, nullptr, nullptr);
          break;
      }
      // The resumed code keeps the output mode this call asks for.
      code = modeSign * std::abs(idumAt(idum, idumResumeCode));
    }
  }

  // Every call: remember the code and the tolerances; raise a too small RTOL(1).
  idumAt(idum, idumResumeCode) = code;
  idumAt(idum, idumAbnormal) = 0;
  prevRtol = rtol;
  prevAtol = atol;
  if (smallestRelativeTolerance > rtol) {
    rtol = smallestRelativeTolerance;
    code = codeToleranceRaised;
    idumAt(idum, idumAbnormal) = codeToleranceRaised;
    return 0;
  }

  // Start of an integration: derivative at the start, first step size.
  if (std::abs(code) == codeStart) {
    int& firstCall = (*c.saved).*p.firstCallFlag;
    if (firstCall == 1) {
      p.stages(1, callStatus, c.f, n, y, t, 0.0, yp, v, c.RPAR, c.IPAR);
      firstCall = 0;
    }
    saved.firstStep = 1;
    idumAt(idum, idumInitialised) = 0;
    idumAt(idum, idumCrowdedCalls) = 0;
    if (c.f(callStatus, &t, y, yp, c.RPAR, c.IPAR) != 0) return fail(0, nullptr, nullptr);
    idumAt(idum, idumEvaluations) = 1;
    n0 = c.idata->steps;
    if (t == tout) {
      code = codeToutReached;
      return 0;
    }
  }
  if (idumAt(idum, idumInitialised) == 0) {
    idumAt(idum, idumInitialised) = 1;
    const double dt = tout - t;
    h = std::fabs(dt);
    bool anyTolerance = false;
    for (int k = 0; k < n; ++k) {
      const double tol = rtol * std::fabs(y[k]) + atol;
      if (!(tol > 0.0)) continue;
      anyTolerance = true;
      const double d = std::fabs(yp[k]);
      if (d * stepPower(h, p.order) > tol) h = std::pow(tol / d, 1.0 / p.order);
    }
    if (!anyTolerance) h = 0.0;
    h = std::max(h, smallStepFactor * std::max(std::fabs(t), std::fabs(dt)));
    idumAt(idum, idumResumeCode) = code < 0 ? -codeToutReached : codeToutReached;
  }

  // Every call, before stepping: crowded output points, a TOUT too close to step to.
  {
    const double dt = tout - t;
    h = withSign(std::fabs(h), dt);
    if (std::fabs(h) >= 2.0 * std::fabs(dt)) {
      idumAt(idum, idumCrowdedCalls) += 1;
      if (idumAt(idum, idumCrowdedCalls) == crowdedCallLimit) {
        code = codeCrowdedOutput;
        return 0;
      }
    }
    if (std::fabs(dt) <= smallStepFactor * std::fabs(t)) {
      for (int k = 0; k < n; ++k) y[k] += dt * yp[k];
      double tEnd = tout;
      if (c.f(callStatus, &tEnd, y, yp, c.RPAR, c.IPAR) != 0) return fail(0, nullptr, nullptr);
      t = tout;
      idumAt(idum, idumEvaluations) += 1;
      return 0;
    }
  }
  const double scale = 2.0 / rtol;
  const double ae = scale * atol;
  const double ratioFactor = std::max(-0.1 * std::log10(rtol), smallestRatioFactor);
  const double exponent = 1.0 / p.order;
  bool output = false;

  // Step loop: approach TOUT, attempt (stages, error test, reject and retry), accept,
  // step-ratio rule, step-event query, end of step.
  for (;;) {
    bool hFailed = false;
    const double dt = tout - t;
    if (std::fabs(dt) < 2.0 * std::fabs(h)) {
      if (std::fabs(dt) <= outputStretch * std::fabs(h)) {
        h = dt;
        output = true;
      } else {
        h = 0.5 * dt;
      }
    }
    double estTol;
    for (;;) {
      // step limit of the call
      if (c.idata->steps - n0 > maxStepsPerCall) {
        code = codeStepLimit;
        idumAt(idum, idumAbnormal) = codeStepLimit;
        return 0;
      }
      // one step of the pair
      if (p.stages(0, callStatus, c.f, n, y, t, h, yp, v, c.RPAR, c.IPAR) != 0)
        return fail(0, nullptr, nullptr);
      idumAt(idum, idumEvaluations) += p.evaluationsPerAttempt;
      // error test
      const double* sol = v[p.solutionVector];
      const double* err = v[p.errorVector];
      double eeoet = 0.0;
      for (int k = 0; k < n; ++k) {
        const double et = std::fabs(y[k]) + std::fabs(sol[k]) + ae;
        if (!(et > 0.0)) {
          code = codeZeroWeight;
          idumAt(idum, idumAbnormal) = codeZeroWeight;
          return 0;
        }
        eeoet = std::max(eeoet, std::fabs(err[k]) / et);
      }
      estTol = (p.errorCarriesStep ? eeoet : std::fabs(h) * eeoet) * scale;
      if (estTol <= 1.0) break;
      // rejection
      hFailed = true;
      output = false;
      const double s =
          estTol >= p.rejectionLimit ? 0.1 : 0.9 / std::pow(estTol, exponent);
      h *= s;
      if (!(std::fabs(h) > smallStepFactor * std::fabs(t))) {
        code = codeStepTooSmall;
        idumAt(idum, idumAbnormal) = codeStepTooSmall;
        return 0;
      }
    }

    // acceptance
    t += h;
    const double* sol = v[p.solutionVector];
    for (int k = 0; k < n; ++k) y[k] = sol[k];
    if (p.lastStageVector >= 0) {
      const double* last = v[p.lastStageVector];
      for (int k = 0; k < n; ++k) yp[k] = last[k];
    } else {
      if (c.f(callStatus, &t, y, yp, c.RPAR, c.IPAR) != 0) return fail(0, nullptr, nullptr);
      idumAt(idum, idumEvaluations) += 1;
    }
    // step ratio
    double s;
    double e;
    if (saved.firstStep == 1) {
      saved.firstStep = 0;
      s = estTol > p.growthLimit ? 0.9 / std::pow(estTol, exponent) : p.firstStepGrowth;
      e = estTol;
    } else {
      e = std::max(estTol, p.growthLimit);
      s = std::pow((ratioFactor / e) * (saved.previousError / e), exponent) * h / hold;
      s = std::min(s, 10.0);
    }
    if (hFailed) s = std::min(s, 1.0);
    hold = h;
    saved.previousError = e;
    h = withSign(std::max(s * std::fabs(h), smallStepFactor * std::fabs(t)), h);
    c.idata->steps += 1;

    // step-event query; the answer's evaluation goes to a scratch vector, YP stays
    if (info[infoStepEvents] == 1) {
      callStatus[callStepQuery] = 1;
      if (c.f(callStatus, &t, y, v[0], c.RPAR, c.IPAR) != 0) return fail(0, nullptr, nullptr);
      if (callStatus[callStepQuery] == 1) {
        *c.IDID = ididStepEvent;
        if (oneStep) {
          code = -codeToutReached;
        } else {
          code = codeToutReached;
          if (output) t = tout;
        }
        return 0;
      }
      callStatus[callWantAuxiliary] = 0;
      callStatus[callStepQuery] = 0;
    }

    // end of the step
    if (output) {
      t = tout;
      code = codeToutReached;
      return 0;
    }
    if (oneStep) {
      code = -codeToutReached;
      return 0;
    }
  }
}

}  // namespace

int dopriEntry(KernelCall& c, const DopriPair& p) {
  int* const info = c.INFO;
  int* const idum = c.IDUM;
  auto fail = [&](int errorCode) {
    if (errorCode != 0) rpderr_(&errorCode, nullptr, nullptr);
    traceRoutine(p.entryName, 6);
    info[infoStart] = -1;
    return 1;
  };
  if (info[infoStart] == -1) return fail(21);
  auto isFlag = [](int w) { return w == 0 || w == 1; };
  if (!isFlag(info[infoStart]) || !isFlag(info[infoEveryStep]) ||
      !isFlag(info[infoStepEvents]))
    return fail(1);

  int code;
  if (info[infoStart] == 0) {
    c.idata->steps = 0;
    code = info[infoEveryStep] == 1 ? -codeStart : codeStart;
  } else {
    code = idumAt(idum, idumEndCode);
    if (info[infoEveryStep] == 1) {
      if (code == codeToutReached || code == codeStepTooSmall || code == codeCrowdedOutput)
        code = -codeToutReached;
    } else if (code == codeStepTooSmall || code == codeCrowdedOutput) {
      code = codeToutReached;
    }
  }

  if (dopriCore(c, p, code) != 0) return fail(0);

  const int n = *c.NEQ;
  const DopriLayout L = layoutFor(n, p.stageVectors);
  c.idata->fEvaluations = idumAt(idum, idumEvaluations);
  c.rdata->lastStep = c.DUM[L.hold - 1];
  c.rdata->nextStep = c.DUM[L.h - 1];
  idumAt(idum, idumEndCode) = code;
  if (idumAt(idum, idumInitialised) == 1) info[infoStart] = 1;
  // A step-event answer stays 5 in both output modes.
  if (*c.IDID != ididStepEvent) {
    switch (code) {
      case codeToutReached: *c.IDID = ididTstopReached; break;
      case -codeToutReached: *c.IDID = ididIntermediate; break;
      case codeToleranceRaised: *c.IDID = ididToleranceTooSmall; break;
      case codeStepLimit: *c.IDID = ididTooMuchWork; break;
      case codeZeroWeight: *c.IDID = ididErrorWeightZero; break;
      case codeStepTooSmall: *c.IDID = ididErrorTestFailures; break;
      case codeCrowdedOutput: *c.IDID = ididOutputIntervalTooSmall; break;
      default: break;
    }
  }
  if (*c.IDID < 0) info[infoStart] = -1;
  return 0;
}

int RPDOL1(KernelCall& call) { return dopriEntry(call, dopri5Pair); }
int RPDOM1(KernelCall& call) { return dopriEntry(call, dopri8Pair); }
