// The hybrid Newton iteration: TrvNL gives a system of one unknown to its own path
// (scalar_hybrid_newton.cpp) and every other call to generalTrvNL, which derives the
// solver's parameters and partitions the work array; hybridKernel is the iteration, a
// state machine resumed by ido:
//   C start -> D new point (restart, differences or analytic Jacobian) -> E Jacobian
//   (sign watch, row scaling, QR, singularity and perturbation I) -> F dogleg step (or
//   bracket step) -> G trial evaluated (reduction ratio, step bound, accept, tests, Broyden
//   update) -> F again, or D when the update is not good enough; H sign-change search of a
//   scalar system; J failed evaluations; K end of a solve with the diagnostic line search.
// The structure and the constants of the step bound follow MINPACK's hybrj/hybrd (Moré,
// Garbow, Hillstrom 1980).
#include "solvers/hybrid_newton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/fixed_text.h"
#include "common/messages.h"
#include "solvers/console_poll.h"
#include "solvers/hybrid_blocks.h"
#include "solvers/hybrid_kernel.h"
#include "solvers/safe_norms.h"

namespace hybrid {

namespace {

constexpr int lineSearchPointLimit = 200;

// A norm that is NaN counts as the largest double.
double finiteNorm(int n, const double* v) {
  const double norm = safeEnorm(n, v);
  return norm >= 0.0 ? norm : largestDouble;
}

void printValue(const char* name, double value) {
  char line[204];
  snprintf(line, sizeof line, "%.160s %.16G", name, value);
  printMessageLine(line);
}

// Records the sign of the residual of a scalar system at x.
void recordSign(Kernel& k) {
  if (k.n != 1) return;
  if (k.f[0] < 0.0) {
    k.rw[rwNegativeX] = k.x[0];
    k.bracket() |= bracketNegative;
  } else if (k.f[0] > 0.0) {
    k.rw[rwPositiveX] = k.x[0];
    k.bracket() |= bracketPositive;
  }
}

void scaleResidual(Kernel& k) {
  for (int i = 0; i < k.n; ++i) k.f[i] *= k.rowScale[i];
}
void unscaleResidual(Kernel& k) {
  for (int i = 0; i < k.n; ++i) k.f[i] /= k.rowScale[i];
}

// The swap after a trial (or line-search) evaluation: the trial point into wa2, the base
// back into x and f, the row-scaled trial residual into wa4.
void swapTrial(Kernel& k, bool failed) {
  for (int i = 0; i < k.n; ++i) {
    k.wa2[i] = k.x[i];
    k.x[i] = k.wa3[i];
    const double base = k.wa4[i];
    k.wa4[i] = failed ? largestDouble : k.rowScale[i] * k.f[i];
    k.f[i] = base;
  }
}

// C: a fresh start (or a restart).
Stage start(Kernel& k) {
  k.nfev() = 0;
  k.njev() = 0;
  k.info() = hybridImproperInput;
  bool proper = (k.mode == 1 || k.mode == 2) && k.n > 0 && k.tol1 >= 0.0 && k.maxfev > 0;
  for (int i = 0; proper && k.nominal && i < k.n; ++i)
    if (!(k.nominal[i] > 0.0)) proper = false;
  if (!proper) return stageFinish;
  k.perturbIndex() = 0;
  k.bracket() = 0;
  if (!isRestart(k.ido)) {
    for (int i = 0; i < k.n; ++i) k.rowScale[i] = 1.0;
    k.rw[rwDifference + 3] = 0.0;
  }
  k.iw[iwNcsuc] = k.iw[iwNcfail] = k.iw[iwNslow1] = k.iw[iwNslow2] = 0;
  k.info() = runningInfo;
  k.iter() = 1;
  k.iw[iwFirstJacobian] = 1;
  if (k.ido < -30 || k.ido > -10) {
    // Nothing evaluated: a method-3 solve differences its first Jacobian as well.
    k.iw[iwFirstJacobian] = 0;
    k.ido = hybridStartResidual;
    return stageReturn;
  }
  k.nfev() += 1;
  return stageNewPoint;
}

// D: the residual at a new point is in f (unscaled).
Stage newPoint(Kernel& k) {
  recordSign(k);
  k.iw[iwJeval] = 1;
  if (!isRestart(k.ido)) return stageObtainJacobian;
  // D.1: restart from the factorisation of the previous solve.
  scaleResidual(k);
  k.fnorm() = finiteNorm(k.n, k.f);
  for (int j = 0; j < k.n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < k.n; ++i) sum += k.fjac[i + j * k.n] * k.f[i];
    k.qtf[j] = sum;
  }
  k.delta() = stepBoundFactor;
  k.ido = k.ido == -20 ? hybridJacobian : -10 - k.ido;
  return stageStep;
}

Stage startDifferences(Kernel& k) {
  if (k.detailed()) printMessageLine("Compute numeric Jacobian");
  k.iw[iwDifferenceFlag] = 0;
  fdjac1(&k.iw[iwDifferenceFlag], k.n, k.x, k.f, k.fjac, k.n, k.n - 1, k.n - 1, k.nominal,
         k.wa1, k.wa2, {k.rw + rwDifference, k.iw + iwDifference}, k.iw[iwNslow2] >= 6,
         k.verbose(), k.names, k.mode == 1);
  if (k.iw[iwDifferenceFlag] == 1) {
    k.ido = hybridDifference;
    return stageReturn;
  }
  k.nfev() += k.n;
  return stageProcessJacobian;
}

// D.2, D.3: a Jacobian at x.
Stage obtainJacobian(Kernel& k) {
  if (k.mode == 2 || k.perturbIndex() == -1) {
    if (k.check == 1 && k.iw[iwFirstJacobian] != 0) {
      k.iw[iwFirstJacobian] = 0;
      return stageProcessJacobian;
    }
    return stageDifferences;
  }
  if (k.ido < -20 || k.ido > -11) {
    k.ido = hybridJacobian;
    return stageReturn;
  }
  k.ido = (k.ido == -11 || k.ido == -20) ? hybridJacobian : -1 - k.ido;
  k.njev() += 1;
  return stageProcessJacobian;
}

// E.1 ... E.6: sign watch, row scaling, QR, singularity.
Stage processJacobian(Kernel& k) {
  const int n = k.n;
  if (n == 1) {
    const double J = k.fjac[0];
    if (!(k.bracket() & bracketSignKnown)) {
      if (J > 0.0) k.bracket() |= bracketSignKnown | bracketSignPositive;
      else if (J < 0.0) k.bracket() |= bracketSignKnown;
    } else if (!k.bracketIsComplete() && J != 0.0 &&
               (J > 0.0) != ((k.bracket() & bracketSignPositive) != 0)) {
      return stageSignSearch;
    }
  }
  // Row scaling by 1 / (sum_j |J_ij| (|x_j| + nominal_j) + 1).
  int zeroRows = 0;
  bool unexplainedZeroRow = false;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
      sum += std::fabs(k.fjac[i + j * n]) * (std::fabs(k.x[j]) + k.nominalOf(j));
    char line[120];
    if (k.detailed()) {
      snprintf(line, sizeof line, "Residual scale row %d, J_sum=%g", i + 1, sum);
      printMessageLine(line);
    } else if (k.verbose() && sum == 0.0) {
      snprintf(line, sizeof line, "Row %d of Jacobian is zero", i + 1);
      printMessageLine(line);
    }
    if (sum == 0.0) {
      if (k.f[i] == 0.0) ++zeroRows;
      else unexplainedZeroRow = true;
    }
    k.rowScale[i] = 1.0 / (sum + 1.0);
    for (int j = 0; j < n; ++j) k.fjac[i + j * n] *= k.rowScale[i];
  }
  if (unexplainedZeroRow) zeroRows = n + 1;
  scaleResidual(k);
  k.fnorm() = finiteNorm(n, k.f);
  if (n == 1 && !k.verbose())
    qrfacScalar(k.fjac, k.pivots != nullptr, k.pivots, k.wa1, k.wa2, k.wa3);
  else
    qrfac(n, n, k.fjac, n, k.pivots != nullptr, k.pivots, n, k.wa1, k.wa2, k.wa3, k.names, k.x,
          k.flags);
  if (k.ido < 0) return stageAfterFactor;   // method 3: the caller's first Jacobian
  int zeroDiag = 0;
  double largest = 0.0, smallest = largestDouble;
  for (int j = 0; j < n; ++j) {
    if (k.wa1[j] == 0.0) ++zeroDiag;
    largest = std::max(largest, std::fabs(k.wa1[j]));
    smallest = std::min(smallest, std::fabs(k.wa1[j]));
  }
  if (k.verbose() && zeroDiag > 0) printMessageLine("Singular Jacobian matrix");
  else if (k.detailed()) printValue("Condition estimate of Jacobian matrix", largest / smallest);
  if (zeroDiag > 0 && k.fnorm() != 0.0 && zeroDiag != zeroRows && k.perturbIndex() != -1 &&
      !(n == 1 && k.bracketIsComplete()))
    return stagePerturb;
  if (k.perturbIndex() > 0 && k.fnorm() > k.rw[rwPerturbFnorm]) {
    // Non-singular at the perturbed point, but the residual grew: halve the step.
    k.rw[rwPerturbStep] /= 2.0;
    k.x[k.perturbIndex() - 1] -= k.rw[rwPerturbStep];
    if (k.verbose()) printMessageLine("Have found non-singular matrix, but larger error");
    k.ido = hybridHalvedPerturbation;
    return stageReturn;
  }
  return stageAfterFactor;
}

// E.7 ... E.9: Q^T f, R, Q and the variable scales.
Stage afterFactor(Kernel& k) {
  const int n = k.n;
  k.perturbIndex() = 0;
  if (k.iter() == 1) {
    for (int i = 0; i < n; ++i) k.diag[i] = 1.0 / (std::fabs(k.x[i]) + k.nominalOf(i));
    k.delta() = stepBoundFactor;
  }
  auto J = [&](int i, int j) -> double& { return k.fjac[i + j * n]; };
  for (int i = 0; i < n; ++i) k.qtf[i] = k.f[i];
  for (int j = 0; j < n; ++j) {
    if (J(j, j) == 0.0) continue;
    double sum = 0.0;
    for (int i = j; i < n; ++i) sum += J(i, j) * k.qtf[i];
    const double temp = -sum / J(j, j);
    for (int i = j; i < n; ++i) k.qtf[i] += J(i, j) * temp;
  }
  // R by rows: row i holds R(i, i ... n-1), with the diagonal from rdiag.
  k.iw[iwSing] = 0;
  for (int j = 0; j < n; ++j) {
    int l = j;
    for (int i = 0; i < j; ++i) {
      k.r[l] = J(i, j);
      l += n - i - 1;
    }
    k.r[l] = k.wa1[j];
    if (k.wa1[j] == 0.0) k.iw[iwSing] = 1;
  }
  if (n == 1)
    qformScalar(k.fjac, k.wa1);
  else
    qform(n, n, k.fjac, n, k.wa1);
  for (int i = 0; i < n; ++i) {
    const double t = 1.0 / (std::fabs(k.x[i]) + k.nominalOf(i));
    k.diag[i] = k.iw[iwNslow2] < 6 ? t : std::min(k.diag[i], t);
  }
  return stageStep;
}

// F: the dogleg step (or the bracket's step) and the request for the trial point.
Stage step(Kernel& k) {
  const int n = k.n;
  if (n == 1)
    doglegScalar(k.r, k.diag, k.qtf, k.delta(), k.wa1, k.wa2, k.wa3, k.pivots, k.keepStart);
  else
    dogleg(n, k.r, k.lr(), k.diag, k.qtf, k.delta(), k.wa1, k.wa2, k.wa3, k.pivots, k.keepStart);
  bool bracketStepTaken = false;
  if (n == 1 && k.bracketIsComplete()) {
    const double lo = std::min(k.rw[rwNegativeX], k.rw[rwPositiveX]);
    const double hi = std::max(k.rw[rwNegativeX], k.rw[rwPositiveX]);
    const double trial = k.x[0] - k.wa1[0];
    if (trial < lo || trial > hi) {
      if (k.detailed()) printMessageLine("Using bisection");
      double point;
      if (hi - lo < 1e-13 && !(k.bracket() & bracketAtEnd)) {
        point = trial < lo ? lo : hi;
        k.bracket() |= bracketAtEnd;
      } else {
        point = (lo + hi) / 2.0;
        k.bracket() &= ~bracketAtEnd;
      }
      k.wa2[0] = point;
      k.wa1[0] = point - k.x[0];
      k.wa3[0] = k.diag[0] * k.wa1[0];
      k.bracket() |= bracketStep;
      bracketStepTaken = true;
    }
  }
  if (!bracketStepTaken) {
    for (int j = 0; j < n; ++j) {
      k.wa1[j] = -k.wa1[j];
      k.wa2[j] = k.x[j] + k.wa1[j];
      k.wa3[j] = k.diag[j] * k.wa1[j];
    }
  }
  k.pnorm() = finiteNorm(n, k.wa3);
  if (k.iter() == 1) k.delta() = std::min(k.delta(), k.pnorm());
  for (int j = 0; j < n; ++j) {
    k.wa3[j] = k.x[j];
    k.wa4[j] = k.f[j];
    k.x[j] = k.wa2[j];
  }
  if (k.ido >= 10 && k.ido <= hybridLimitedTrialLast) {
    k.ido -= 1;
    if (k.ido == 10) {
      // The step limit is reached: the last trial point is taken unevaluated.
      k.ido = hybridFinished;
      k.info() = hybridSolved;
      return stageReturn;
    }
  } else {
    k.ido = hybridTrial;
  }
  return stageReturn;
}

// G.3 ... G.12: the trial's reduction, the step bound, acceptance, tests, update.
Stage trialEvaluated(Kernel& k) {
  const int n = k.n;
  if (n == 1 && (k.bracket() & (bracketComplete | bracketStep)) ==
                    (bracketComplete | bracketStep)) {
    k.bracket() &= ~bracketStep;
    if (k.fnorm1() < largestDouble && k.fnorm1() >= k.fnorm()) {
      const double width = std::fabs(k.rw[rwPositiveX] - k.rw[rwNegativeX]);
      k.pnorm() = std::min(k.pnorm(), width * k.diag[0]);
    }
  }
  k.actred() = -1.0;
  if (k.fnorm1() < k.fnorm()) k.actred() = 1.0 - (k.fnorm1() / k.fnorm()) * (k.fnorm1() / k.fnorm());
  // The predicted residual qtf + R p, p in the order of R's columns.
  int l = 0;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = i; j < n; ++j) {
      sum += k.r[l] * (k.pivots ? k.wa1[k.pivots[j] - 1] : k.wa1[j]);
      ++l;
    }
    k.wa3[i] = k.qtf[i] + sum;
  }
  const double predicted = finiteNorm(n, k.wa3);
  k.prered() = 0.0;
  if (predicted < k.fnorm()) k.prered() = 1.0 - (predicted / k.fnorm()) * (predicted / k.fnorm());
  k.ratio() = k.prered() > 0.0 ? k.actred() / k.prered() : 0.0;
  if (k.detailed() && k.prered() >= 0.0) {
    printValue("Old Residual", k.fnorm());
    printValue("Predicted relative decrease", 1.0 - std::sqrt(1.0 - k.prered()));
    if (k.fnorm1() < largestDouble)
      printValue("Actual relative decrease", 1.0 - k.fnorm1() / k.fnorm());
    else
      printMessageLine("Failed to evaluate");
  }
  // The step bound, as MINPACK.
  if (k.ratio() < 0.1) {
    k.iw[iwNcsuc] = 0;
    k.iw[iwNcfail] += 1;
    k.delta() *= 0.5;
  } else {
    k.iw[iwNcfail] = 0;
    k.iw[iwNcsuc] += 1;
    if (k.ratio() >= 0.5 || k.iw[iwNcsuc] > 1) k.delta() = std::max(k.delta(), k.pnorm() / 0.5);
    if (std::fabs(k.ratio() - 1.0) <= 0.1) k.delta() = k.pnorm() / 0.5;
  }
  const bool trialFailed = !(k.fnorm1() < largestDouble);
  if (k.ratio() >= 1e-4) {
    for (int j = 0; j < n; ++j) {
      k.x[j] = k.wa2[j];
      k.f[j] = k.wa4[j];
    }
    k.fnorm() = k.fnorm1();
    k.iter() += 1;
    k.info() = runningInfo;
  }
  k.iw[iwNslow1] += 1;
  if (k.actred() >= 0.001) k.iw[iwNslow1] = 0;
  if (k.iw[iwJeval]) k.iw[iwNslow2] += 1;
  if (k.actred() >= 0.1) k.iw[iwNslow2] = 0;
  // Tests, a later one overriding an earlier code.
  if (k.pnorm() <= k.tol2 && k.fnorm() <= k.tol2) {
    k.info() = hybridSolved;
    return stageFinish;
  }
  int code = 0;
  if (k.nfev() >= k.maxfev) code = hybridTooManyEvaluations;
  const double precision = 0.1 * std::max(0.1 * k.delta(), k.pnorm());
  if (precision <= machineEpsilon) {
    if (k.verbose()) printValue("Cannot reach precision since step bound is", precision);
    code = hybridTolerance;
  }
  if (k.iw[iwNslow2] == 10) {
    if (k.verbose()) printMessageLine("Too many Jacobian evaluations due to slow iterations");
    code = hybridNoProgress;
  }
  if (k.iw[iwNslow1] == 45) {
    if (k.verbose()) printMessageLine("Too many slow iterations with no progress");
    code = 5;
  }
  if (code >= 2 && k.pnorm() <= k.tol1 && k.fnorm() <= k.tol1) code = hybridSolved;
  if (code != 0) {
    k.info() = code;
    return stageFinish;
  }
  if (k.iw[iwNcfail] == 3) {
    unscaleResidual(k);
    return stageNewPoint;
  }
  // The Broyden update of Q R, skipped after a failed trial, a zero step, a trial whose
  // residual grew tenfold, or a residual already at rounding level.
  if ((k.actred() > -1.0 || k.fnorm1() < 10.0 * k.fnorm()) && k.fnorm() > tinyResidual &&
      !trialFailed && k.pnorm() > 0.0) {
    for (int j = 0; j < n; ++j) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += k.fjac[i + j * n] * k.wa4[i];
      k.wa2[j] = (sum - k.wa3[j]) / k.pnorm();
      k.wa1[j] = k.diag[j] * ((k.diag[j] * k.wa1[j]) / k.pnorm());
      if (k.ratio() >= 1e-4) k.qtf[j] = sum;
    }
    if (n == 1)
      r1updtScalar(k.r, k.wa1, k.wa2, k.wa3, &k.iw[iwSing], k.pivots);
    else
      r1updt(n, n, k.r, k.lr(), k.wa1, k.wa2, k.wa3, &k.iw[iwSing], k.pivots);
    if (n == 1 && !k.bracketIsComplete() && k.iw[iwNslow1] > 4) {
      unscaleResidual(k);
      return stageSignSearch;
    }
    if (k.iw[iwSing]) {
      unscaleResidual(k);
      return stageNewPoint;
    }
    if (n > 1) {   // one unknown: no rotations to apply
      r1mpyq(n, n, k.fjac, n, k.wa2, k.wa3);
      r1mpyq(1, n, k.qtf, 1, k.wa2, k.wa3);
    }
  }
  k.iw[iwJeval] = 0;
  return stageStep;
}

// H: the first point of the sign-change search along the last step (f unscaled).
Stage signSearch(Kernel& k) {
  if (k.detailed()) printMessageLine("Line search to find interval with sign change");
  for (int i = 0; i < k.n; ++i) {
    k.wa3[i] = k.x[i];
    k.x[i] += k.wa1[i];
    k.wa4[i] = k.f[i];
  }
  k.ido = hybridSignSearch;
  return stageReturn;
}

// H: the next point x0 - 1.2 w, x0 + 1.44 w, ..., or give up beyond 1e30 nominal.
Stage signSearchNext(Kernel& k) {
  bool tooFar = false;
  for (int i = 0; i < k.n; ++i) {
    k.wa1[i] *= -1.2;
    if (std::fabs(k.wa1[i]) > 1e30 * k.nominalOf(i)) tooFar = true;
  }
  if (tooFar) {
    for (int i = 0; i < k.n; ++i) {
      k.x[i] = k.wa3[i];
      k.f[i] = k.rowScale[i] * k.wa4[i];
    }
    k.info() = 5;
    if (k.n == 1) k.wa1[0] = 0.001 * (std::fabs(k.x[0]) + (k.nominal ? k.nominal[0] : 0.0));
    return stageFinish;
  }
  for (int i = 0; i < k.n; ++i) k.x[i] = k.wa3[i] + k.wa1[i];
  k.ido = hybridSignSearch;
  return stageReturn;
}

// I.1: perturb the next variable after a singular Jacobian.
Stage perturb(Kernel& k) {
  double& t = k.rw[rwPerturbFactor];
  double& stepSize = k.rw[rwPerturbStep];
  int index = k.perturbIndex();
  if (index > 0) {
    k.x[index - 1] -= stepSize;
  } else {
    k.rw[rwPerturbFnorm] = k.fnorm();
    t = 1e-5;
    index = 0;
  }
  int next = index + 1;
  if (next > k.n) {
    next = 1;
    if (t > 0.0) t = -t;
    else t = -(std::fabs(t) < 0.00015 ? 10.0 : 2.0) * t;
  }
  if (std::fabs(t) > 0.2) {
    // Given up: the residual at the restored point again, then a difference Jacobian.
    k.perturbIndex() = -1;
    if (k.mode != 2 && k.verbose()) printMessageLine("Using Numeric Jacobian");
    k.ido = hybridStartResidual;
    return stageReturn;
  }
  k.perturbIndex() = next;
  stepSize = std::max(std::fabs(k.x[next - 1]), 1.0) * t;
  k.x[next - 1] += stepSize;
  k.ido = hybridStartResidual;
  return stageReturn;
}

// I.3, I.4: the residual after a halved perturbation step.
Stage perturbEvaluated(Kernel& k) {
  if (k.fnorm() < k.rw[rwPerturbFnorm]) return stageAfterFactor;
  double& stepSize = k.rw[rwPerturbStep];
  const int index = k.perturbIndex();
  double& xk = k.x[index - 1];
  if (std::fabs(stepSize) >= 1e-14 * std::max(xk, 1.0)) {
    stepSize /= 2.0;
    if (k.fnorm() == k.rw[rwPerturbFnorm]) xk += stepSize;
    else xk -= stepSize;
    k.ido = hybridHalvedPerturbation;
    return stageReturn;
  }
  k.perturbIndex() = -1;
  unscaleResidual(k);
  return stageNewPoint;
}

// One row of the line-search table: "{ a, b" and the residual components, five to a line.
void printLineSearchRow(double first, double second, const double* residual, int n,
                        const char* closing) {
  char line[512];
  snprintf(line, sizeof line, "{ %.16g, %.16g", first, second);
  for (int i = 1; i <= n; ++i) {
    const size_t used = strlen(line);
    snprintf(line + used, sizeof line - used, ", %.16g", residual[i - 1]);
    if (i % 5 == 3) {
      printMessageLine(line);
      line[0] = '\0';
    }
  }
  const size_t used = strlen(line);
  snprintf(line + used, sizeof line - used, "%s", closing);
  printMessageLine(line);
}

// K: the end of a solve; after a failure with diagnostics (or a console stop) first the
// line search along the last direction.
Stage finish(Kernel& k) {
  const bool consoleStop = k.nfev() == consoleStopEvaluations;
  if (k.info() == hybridSolved || (!k.verbose() && !consoleStop) || k.n <= 0) return stageEnd;
  return stageLineSearchStart;
}

Stage lineSearchStart(Kernel& k) {
  const int n = k.n;
  for (int i = 0; i < n; ++i) k.wa1[i] *= 0.001;
  printMessageLine("Line search: DX-norm scaled-residua-norm residual (unscaled)");
  if (n == 1 && k.bracketIsComplete()) {
    printMessageLine("Had interval with sign-change and still failed");
    char line[120];
    snprintf(line, sizeof line, "Interval: [%g %g]", k.rw[rwNegativeX], k.rw[rwPositiveX]);
    printMessageLine(line);
  }
  printFixedTextVectorLine("Search direction ", k.wa1, &k.n, 16);
  static const char* const header[] = {
      "To investigate the properties of the function, you can plot the ",
      "function in the search direction by pasting the following ",
      "commands in the Tarvik command window:",
      "  Amat={<...>};",
      "  plotArray(Amat[:,1],Amat[:,2],-1);",
      "If the graph has discontinuities, local minima above zero,",
      " and/or knees this explains the problem.",
      "",
      "Amat={",
  };
  for (const char* line : header) printMessageLine(line);
  if (k.nfev() != consoleStopEvaluations) {
    for (int i = 0; i < n; ++i) k.wa2[i] = k.f[i] / k.rowScale[i];
    printLineSearchRow(0.0, k.fnorm(), k.wa2, n, "},");
    k.nfev() = 0;
  }
  for (int i = 0; i < n; ++i) {
    k.wa3[i] = k.x[i];
    k.x[i] += k.wa1[i];
    k.wa4[i] = k.f[i];
  }
  k.ido = hybridLineSearch;
  return stageReturn;
}

// K.3: a point of the line search has been evaluated (f holds its residual, unscaled).
Stage lineSearchPoint(Kernel& k) {
  const int n = k.n;
  // The unscaled residual of the point, for its row (wa2 receives the point in the swap).
  std::vector<double> residual(k.f, k.f + n);
  swapTrial(k, false);
  k.nfev() += 1;
  k.fnorm1() = finiteNorm(n, k.wa4);
  if (k.nfev() == 0) k.fnorm() = k.fnorm1();
  const double s = finiteNorm(n, k.wa1);
  const bool stop = (k.fnorm1() >= 1.1 * k.fnorm() && k.nfev() >= 20 &&
                     (n != 1 || k.fnorm1() >= 1000.0 * k.fnorm())) ||
                    s >= 1e100 || s == 0.0 || k.nfev() >= lineSearchPointLimit;
  printLineSearchRow(k.nfev() % 2 != 0 ? -s : s, k.fnorm1(), residual.data(), n,
                     stop ? "}};" : "},");
  if (!stop) {
    for (int i = 0; i < n; ++i) {
      k.wa1[i] *= -1.1;
      k.wa3[i] = k.x[i];
      k.x[i] += k.wa1[i];
      k.wa4[i] = k.f[i];
    }
    k.ido = hybridLineSearch;
    return stageReturn;
  }
  printMessageLine("plotArray(Amat[:,1],Amat[:,2],-1);");
  printMessageLine("");
  return stageEnd;
}

Stage end(Kernel& k) {
  unscaleResidual(k);
  k.ido = hybridFinished;
  return stageReturn;
}

Stage runStage(Kernel& k, Stage s) {
  switch (s) {
    case stageNewPoint: return newPoint(k);
    case stageObtainJacobian: return obtainJacobian(k);
    case stageDifferences: return startDifferences(k);
    case stageProcessJacobian: return processJacobian(k);
    case stageAfterFactor: return afterFactor(k);
    case stageStep: return step(k);
    case stageTrialEvaluated: return trialEvaluated(k);
    case stageSignSearch: return signSearch(k);
    case stageSignSearchNext: return signSearchNext(k);
    case stagePerturb: return perturb(k);
    case stagePerturbEvaluated: return perturbEvaluated(k);
    case stageFinish: return finish(k);
    case stageLineSearchStart: return lineSearchStart(k);
    case stageEnd: return end(k);
    case stageReturn: break;
  }
  return stageReturn;
}

// J: the caller could not evaluate what was asked for with ido - 100.
Stage failedEvaluation(Kernel& k) {
  const int n = k.n;
  const int request = k.ido - hybridFailedOffset;
  switch (request) {
    case hybridStartResidual:
      k.fnorm() = largestDouble;
      k.ido = hybridStartResidual;
      k.nfev() += 1;
      if (k.perturbIndex() == 0) {
        if (k.detailed()) printMessageLine("Trying to modify values.");
        for (int i = 0; i < n; ++i) k.x[i] += 1e-8 * (std::fabs(k.x[i]) + k.nominalOf(i));
        k.perturbIndex() = -1;
        return stageReturn;
      }
      if (k.perturbIndex() == -1) {
        for (int i = 0; i < n; ++i) {
          k.rowScale[i] = 1.0;
          k.f[i] = largestDouble;
          k.wa1[i] = 0.0;
        }
        k.info() = 5;
        return stageFinish;
      }
      return stageNewPoint;
    case hybridJacobian:
      k.ido = hybridJacobian;
      k.nfev() += 1;
      return stageDifferences;
    case hybridDifference: {
      // Restore the shifted variable and the base residual; the caller falls back.
      k.ido = hybridDifference;
      if (k.detailed()) printMessageLine("Error for numeric Jacobian");
      const int column = k.iw[iwDifference];
      if (column >= 1 && column <= n) k.x[column - 1] = k.rw[rwDifference];
      for (int i = 0; i < n; ++i) {
        k.f[i] = k.rowScale[i] * k.wa1[i];
        k.wa1[i] = 0.0;
      }
      k.info() = hybridNoProgress;
      return stageFinish;
    }
    case hybridLineSearch:
      // The search ends at once, at its base point.
      k.ido = hybridLineSearch;
      for (int i = 0; i < n; ++i) {
        k.x[i] = k.wa3[i];
        k.f[i] = k.wa4[i];
      }
      return stageEnd;
    case hybridSignSearch:
      k.ido = hybridSignSearch;
      k.nfev() += 1;
      return stageSignSearchNext;
    case hybridHalvedPerturbation:
      k.ido = hybridHalvedPerturbation;
      k.nfev() += 1;
      k.fnorm() = largestDouble;
      return stagePerturbEvaluated;
    default:
      // A trial point (4, or 11 ... 19 under a step limit, whose countdown goes on).
      k.ido = request;
      swapTrial(k, true);
      if (k.detailed()) printMessageLine("Handled error by setting error to max");
      k.fnorm1() = largestDouble;
      k.nfev() += 1;
      return stageTrialEvaluated;
  }
}

// The state requested by ido has been evaluated (f, and fjac for state 2).
Stage evaluated(Kernel& k) {
  const int n = k.n;
  switch (k.ido) {
    case hybridStartResidual:
      k.nfev() += 1;
      return stageNewPoint;
    case hybridJacobian:
      k.nfev() += 1;
      k.njev() += 1;
      return stageProcessJacobian;
    case hybridDifference:
      fdjac1(&k.iw[iwDifferenceFlag], n, k.x, k.f, k.fjac, n, n - 1, n - 1, k.nominal, k.wa1,
             k.wa2, {k.rw + rwDifference, k.iw + iwDifference}, k.iw[iwNslow2] >= 6,
             k.verbose(), k.names, k.mode == 1);
      if (k.iw[iwDifferenceFlag] == 1) return stageReturn;
      k.nfev() += n;
      return stageProcessJacobian;
    case hybridLineSearch: return lineSearchPoint(k);
    case hybridSignSearch:
      k.nfev() += 1;
      recordSign(k);
      return k.bracketIsComplete() ? stageNewPoint : stageSignSearchNext;
    case hybridHalvedPerturbation:
      k.nfev() += 1;
      scaleResidual(k);
      k.fnorm() = finiteNorm(n, k.f);
      return stagePerturbEvaluated;
    default: {
      // A trial point.
      recordSign(k);
      swapTrial(k, false);
      k.nfev() += 1;
      k.fnorm1() = finiteNorm(n, k.wa4);
      if (k.detailed()) printValue("Scaled residual", k.fnorm1());
      return stageTrialEvaluated;
    }
  }
}

}  // namespace

void runStages(Kernel& k, Stage s) {
  while (s != stageReturn) s = runStage(k, s);
}

void stopAtConsole(Kernel& k, bool fresh) {
  if (fresh || k.n <= 0) {
    for (int i = 0; i < k.n; ++i) {
      k.rowScale[i] = 1.0;
      k.wa1[i] = std::fabs(k.x[i]) + k.nominalOf(i);
    }
    k.perturbIndex() = 0;
    k.bracket() = 0;
  }
  k.info() = 5;
  k.nfev() = consoleStopEvaluations;
  runStages(k, k.n > 0 ? stageLineSearchStart : stageEnd);
}

Kernel generalKernel(int& ido, const Settings& s, int n, double* x, double* fvec, double* fjac,
                     const double* nominal, double* rwork, int* iwork, const char* const* names,
                     int* pivots, int flags, int keepStart) {
  const int m = std::max(n, 0);
  double* v = rwork + rwVectors;
  return Kernel{{rwork, iwork}, ido,     s.mode, s.check, n,      x,     fvec,   fjac,
                s.tol1,         s.tol2,  s.maxfev, nominal, names, pivots, flags,
                keepStart, v + vecDiag * m, v + vecQtf * m, v + vecWa1 * m, v + vecWa2 * m,
                v + vecWa3 * m, v + vecWa4 * m, v + vecRowScale * m, v + vecR * m};
}

namespace {

void hybridKernel(Kernel& k) {
  const bool fresh = isStartValue(k.ido);
  if (fresh) {
    k.nfev() = 0;
    k.njev() = 0;
  }
  if (k.ido != hybridLineSearch && k.ido != hybridLineSearch + hybridFailedOffset &&
      pollInterrupt(k.nfev(), k.n, k.x, k.f) != 0) {
    // Stopped at the console: the line search along the last direction, then info 5.
    stopAtConsole(k, fresh);
    return;
  }
  Stage s;
  if (fresh) s = start(k);
  else if (k.ido > hybridFailedOffset) s = failedEvaluation(k);
  else s = evaluated(k);
  runStages(k, s);
}

}  // namespace

int generalTrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
                 double tol2, int* info, double* rwork, int lrwork, int* iwork,
                 const double* nominal, const char* const* names, int* pivots, int flags,
                 int keepStart) {
  Settings s;
  if (!settingsFor(method, n, tol, tol2, s)) {
    *info = hybridImproperInput;
    return 0;
  }
  if (n > 0 && lrwork < hybridRealWorkLength(n)) {
    *info = hybridImproperInput;
    *ido = hybridFinished;
    return 0;
  }
  Kernel k = generalKernel(*ido, s, n, x, fvec, fjac, nominal, rwork, iwork, names, pivots,
                           flags, keepStart);
  hybridKernel(k);
  if (*ido == hybridFinished) *info = reportedInfo(k.info());
  return 0;
}

}  // namespace hybrid

bool ScalarHybridPathInUse = true;

int TrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
          double tol2, int* info, double* rwork, int lrwork, int* iwork, const double* nominal,
          const char* const* names, int* pivots, int flags, int keepStart) {
  if (n == 1 && ScalarHybridPathInUse)
    return hybrid::scalarTrvNL(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork,
                               iwork, nominal, names, pivots, flags, keepStart);
  return hybrid::generalTrvNL(ido, method, n, x, fvec, fjac, tol, tol2, info, rwork, lrwork,
                              iwork, nominal, names, pivots, flags, keepStart);
}
