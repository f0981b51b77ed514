// The SQP iteration (RPSLS1 checks and partitions the work, RPSLS2 iterates).
#include "solvers/sqp_iteration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/error_texts.h"
#include "common/messages.h"
#include "common/simulator_state.h"
#include "solvers/safe_norms.h"
#include "solvers/sqp_subproblems.h"

namespace {

void reportSqpError(int code, const char* text) {
  RPERRT(&code, text, static_cast<int>(strlen(text)));
}

// The L1 violation of condition j (0-based): |c| for equalities, max(-c, 0) otherwise.
double violation(int j, int meq, const double* c) {
  // For c = -0.3 both kinds give 0.3; for c = 0.3 an equality still gives 0.3 and an inequality 0.
  return j < meq ? std::fmax(-c[j], c[j]) : std::fmax(-c[j], 0.0);
}

// The status of a failed subproblem from the last RPERRT code.
int statusOfSubproblemError() {
  switch (currentState().lastOptimiserErrorCode) {
    case 12:
    case 15: return 2;
    case 13: return 3;
    case 16: return 4;
    case 14: return 5;
    default: return 8;
  }
}

// The Lagrangian gradient q_i = g_i - sum_j A(j, i) r_j - r_(m+i) + r_(m+n'+i).
void lagrangianGradient(int m, int la, int n, int nPrime, const double* g, const double* a,
                        const double* r, double* q) {
  // r holds m condition multipliers, then nPrime for the lower bounds, then nPrime for the upper
  // ones. nPrime must be the number of unknowns of the subproblem that filled r, or the
  // upper-bound part is read from the wrong place.
  for (int i = 0; i < n; ++i) {
    double sum = g[i];
    for (int j = 0; j < m; ++j) sum -= a[j + static_cast<long>(i) * la] * r[j];
    q[i] = sum - r[m + i] + r[m + nPrime + i];
  }
}

enum SqpStage { stageReset, stageSubproblem, stageStep, stageTrial, stageUpdate };

// Works by reverse communication. A return of 0 with status 1 asks for f and c at the new x, with
// status -1 for g and a there, and with status 0 means finished; the caller calls again with that
// status unchanged. A return of 1 is a failure, with its kind in status.
int RPSLS2(int m, int meq, int la, int n, double* x, const double* xl, const double* xu,
           double f, const double* c, const double* g, double* a, double acc, int* iter,
           int* status, double* w, int* jw) {
  SqpSavedState& S = currentState().optimiser.sqp;
  const int n1 = n + 1;
  const int ldg = m + 2 * n1;
  double* L = w + S.offL;             // L (strict lower) and R (upper with diagonal)
  double* D = w + S.offD;
  double* mu = w + S.offMu;
  double* s = w + S.offS;
  double* y = w + S.offY;
  double* u = w + S.offU;
  double* v = w + S.offV;
  double* rest = w + S.offRest;
  double* gMatrix = rest;
  double* hVector = gMatrix + static_cast<long>(ldg) * n1;
  double* ae = hVector + ldg;
  double* z = ae + std::max(n1, n1 * meq);
  double* r = z + n1;
  // These four vectors reuse the storage of gMatrix, so they may be written only after RPLLSQ has
  // returned, and they last until the next subproblem. They fit: gMatrix has at least 2 * n1 * n1
  // elements, more than 4 * n, so r behind it stays intact.
  double* x0 = rest;                  // kept between the subproblem and the next one
  double* q0 = rest + n;
  double* q1 = rest + 2 * n;
  double* rs = rest + 3 * n;
  auto R = [&](int i, int k) -> double& { return L[i + static_cast<long>(k) * n1]; };

  // Set on each entry and cleared at the first count, so a reset that repeats the subproblem
  // within one call is not counted as another iteration.
  S.countIteration = 1;
  SqpStage stage;
  if (*status == 0) {
    // On the first call iter carries the limit; from here on it is the count.
    S.iterationLimit = *iter;
    *iter = 0;
    S.resets = 0;
    stage = stageReset;
  } else if (*status == 1) {
    stage = stageTrial;
  } else {
    stage = stageUpdate;
  }

  for (;;) {
    switch (stage) {
      case stageReset: {
        for (int i = 0; i < m; ++i) mu[i] = 0.0;
        for (int i = 0; i < n1 * n1; ++i) L[i] = 0.0;
        for (int i = 0; i < n; ++i) R(i, i) = 1.0;
        R(n, n) = 1000.0;
        for (int i = 0; i < n1; ++i) D[i] = 1.0;
        // y solves R^T y = g; with R the identity in its first n columns that is g itself.
        for (int i = 0; i < n; ++i) y[i] = g[i];
        y[n] = 0.0;
        stage = stageSubproblem;
        break;
      }
      case stageSubproblem: {
        if (S.countIteration) {
          ++*iter;
          S.countIteration = 0;
        }
        *status = 8;
        if (*iter > S.iterationLimit) {
          reportSqpError(8, "Iteration count exceeded");
          return 1;
        }
        for (int i = 0; i < n; ++i) {
          // The unknown is the step s, so the bounds on x are shifted by the current point.
          u[i] = xl[i] - x[i];
          v[i] = xu[i] - x[i];
          s[i] = 0.0;
        }
        s[n] = 1.0;
        S.h4 = 1.0;
        const int ldae = std::max(meq, 1);
        int codeBefore = currentState().lastOptimiserErrorCode;
        // Kept in the saved state because the update, in a later call, needs it to find the
        // upper-bound multipliers in r.
        S.nUnknowns = n;
        if (RPLLSQ(m, meq, la, n, n1, L, y, a, c, u, v, s, gMatrix, ldg, hVector, ae, ldae, z, r,
                   jw) == 0) {
          *status = 1;
        } else {
          *status = statusOfSubproblemError();
          // The augmented subproblem: the extra variable s(n+1) in [0, 1] relaxes every
          // condition through column n + 1 of A, weighted by R(n+1, n+1) = 1000.
          u[n] = 0.0;
          v[n] = 1.0;
          // With s = 0 and s(n+1) = 1 the new column cancels each violation: c = -2 gets the
          // coefficient 2. The array a must therefore have room for n + 1 columns.
          for (int j = 0; j < m; ++j) {
            a[j + static_cast<long>(n) * la] = j < meq ? -c[j] : std::fmax(-c[j], 0.0);
          }
          S.nUnknowns = n1;
          if (RPLLSQ(m, meq, la, n1, n1, L, y, a, c, u, v, s, gMatrix, ldg, hVector, ae, ldae, z,
                     r, jw) == 0) {
            *status = 1;
            S.h4 = 1.0 - s[n];
            // A recovered iteration keeps the code it had before the failed first attempt.
            currentState().lastOptimiserErrorCode = codeBefore;
          } else {
            *status = statusOfSubproblemError();
            if (*status == 4) reportSqpError(9, "Matrix AE in RPLDPC is singular");
            return 1;
          }
        }
        // Removes rounding overshoot, so that the full step stays within the bounds.
        for (int i = 0; i < n; ++i) s[i] = std::min(std::max(s[i], u[i]), v[i]);
        const int np = S.nUnknowns;
        lagrangianGradient(m, la, n, np, g, a, r, q0);
        S.f0 = f;
        for (int i = 0; i < n; ++i) x0[i] = x[i];
        S.gs = 0.0;
        for (int i = 0; i < n; ++i) S.gs += g[i] * s[i];
        double sumU = 0.0, sumV = 0.0;
        for (int i = 0; i < n; ++i) {
          sumU += u[i] * r[m + i];
          sumV += v[i] * r[m + np + i];
        }
        S.h1 = std::fabs(S.gs) + std::fabs(sumU) + std::fabs(sumV);
        S.h2 = 0.0;
        for (int j = 0; j < m; ++j) {
          S.h2 += violation(j, meq, c);
          // The penalty weight never falls below |r| and at most halves per iteration: 4 with |r|
          // = 1 becomes 2.5, 1 with |r| = 3 becomes 3.
          mu[j] = std::fmax(std::fabs(r[j]), (mu[j] + std::fabs(r[j])) * S.half);
          S.h1 += std::fabs(r[j]) * std::fabs(c[j]);
        }
        *status = 0;
        if (S.h1 < acc && S.h2 < acc) return 0;
        S.h1 = 0.0;
        for (int j = 0; j < m; ++j) S.h1 += mu[j] * violation(j, meq, c);
        S.t0 = f + S.h1;
        // Slope of the penalty function along s; h4 is the share of the violation that the step
        // removes, 1 unless the relaxed subproblem was used.
        S.h3 = S.gs - S.h1 * S.h4;
        if (S.h3 >= 1e-6) {
          *status = 6;
          // One reset is allowed per solve, as the counter is cleared only at status 0; a second
          // rising direction ends in failure.
          if (++S.resets == 1) {
            stage = stageReset;
            break;
          }
          reportSqpError(10, "Positive directional derivative.");
          return 1;
        }
        S.line = 0;
        S.alpha = 1.0;
        stage = stageStep;
        break;
      }
      case stageStep: {
        // Slope and step shrink together, so factors accumulate: 0.5 and then 0.1 leave 0.05 of
        // the full step, again measured from x0.
        S.h3 *= S.alpha;
        ++S.line;
        for (int i = 0; i < n; ++i) s[i] *= S.alpha;
        RPAXPZ(n, 1.0, s, 1, x0, 1, x, 1);
        *status = 1;
        return 0;
      }
      case stageTrial: {
        double t = f;
        for (int j = 0; j < m; ++j) t += mu[j] * violation(j, meq, c);
        S.h1 = t - S.t0;
        // Too small a decrease shortens the step, at most five times; the sixth trial is accepted
        // as it is. With h3 = -1 and h1 = 1 the factor is 0.25; with h1 = 9 it would be 0.05 and
        // is raised to 0.1.
        if (S.h1 > 0.1 * S.h3 && S.line <= 5) {
          S.alpha = std::fmax(S.h3 / (2.0 * (S.h3 - S.h1)), 0.1);
          stage = stageStep;
          break;
        }
        *status = -1;
        S.h3 = 0.0;
        for (int j = 0; j < m; ++j) S.h3 += violation(j, meq, c);
        double norm0 = safeNrm2ByValue(n, x0, 1);
        double norm1 = safeNrm2ByValue(n, x, 1);
        if ((std::fabs(f - S.f0) < acc * std::fabs(f) || std::fabs(norm0 - norm1) < acc * norm1) &&
            S.h3 < acc) {
          *status = 0;
          ++*iter;
        }
        return 0;
      }
      case stageUpdate: {
        const int np = S.nUnknowns;
        // Same multipliers as in q0 but the new g and a, so q1 - q0 holds only the change of the
        // gradients.
        lagrangianGradient(m, la, n, np, g, a, r, q1);
        for (int i = 0; i < n; ++i) {
          double sum = 0.0;
          for (int k = i; k < n; ++k) sum += R(i, k) * s[k];
          rs[i] = sum;
        }
        // u is the gradient change and v = R^T R s; below, h2 = s^T v and h1 = s^T u.
        for (int i = 0; i < n; ++i) {
          u[i] = q1[i] - q0[i];
          double sum = 0.0;
          for (int k = 0; k <= i; ++k) sum += R(k, i) * rs[k];
          v[i] = sum;
        }
        S.h2 = 0.0;
        S.h1 = 0.0;
        for (int i = 0; i < n; ++i) {
          S.h2 += rs[i] * rs[i];
          S.h1 += s[i] * u[i];
        }
        *status = 7;
        if (S.h2 == 0.0) {
          reportSqpError(11, "Division by zero in LDL update.");
          return 1;
        }
        // Damping keeps h1 positive for the square root below. With h2 = 10 and h1 = -6, theta is
        // 0.5 and the blended u gives -3 + 5 = 2, which is 0.2 * h2.
        if (S.h1 < 0.2 * S.h2) {
          double theta = (S.h2 - 0.2 * S.h2) / (S.h2 - S.h1);
          S.h1 = 0.2 * S.h2;
          for (int i = 0; i < n; ++i) u[i] = theta * u[i] + (1.0 - theta) * v[i];
        }
        double fu = std::sqrt(1.0 / S.h1), fv = std::sqrt(1.0 / S.h2);
        for (int i = 0; i < n; ++i) {
          u[i] *= fu;
          v[i] *= fv;
        }
        RPLDL(n, n1, L, D, u, v);
        // Rebuilds R = sqrt(D) L^T in the upper triangle without touching the strict lower one
        // that it reads. Row n + 1 keeps its weight of 1000.
        for (int i = 0; i < n; ++i) {
          double root = std::sqrt(D[i]);
          R(i, i) = root;
          for (int k = i + 1; k < n; ++k) R(i, k) = root * L[k + static_cast<long>(i) * n1];
        }
        // Forward substitution for R^T y = g with the new R and gradient.
        for (int i = 0; i < n; ++i) {
          double sum = g[i];
          for (int k = 0; k < i; ++k) sum -= R(k, i) * y[k];
          y[i] = sum / R(i, i);
        }
        stage = stageSubproblem;
        break;
      }
    }
  }
}

}  // namespace

// Must cover the partition made in RPSLS1 and RPSLS2. For m = 1, meq = 0, n = 2 it is 109: r
// starts at 59, leaving 50 for the multipliers and the subproblem's work.
int sqpWorkLength(int m, int meq, int n) {
  const int n1 = n + 1;
  const int mineq = m - meq + 2 * n1;
  return n1 * n1 + m + 5 * n1 + (m + 2 * n1) * (n1 + 1) + (n1 + 1) * (mineq + 2) + 2 * mineq +
         n1 + std::max(n1, n1 * meq);
}

int RPSLS1(int m, int meq, int la, int n, double* x, const double* xl, const double* xu,
           double f, const double* c, const double* g, double* a, double acc, int* iter,
           int* status, double* w, int lw, int* jw) {
  // The offsets live in the simulator state, so later calls of a solve must pass the same w and
  // dimensions.
  SqpSavedState& S = currentState().optimiser.sqp;
  if (*status == 0) {
    const int n1 = n + 1;
    S.offL = 0;
    S.offD = n1 * n1;
    S.offMu = S.offD + n1;
    S.offS = S.offMu + m;
    S.offY = S.offS + n1;
    S.offU = S.offY + n1;
    S.offV = S.offU + n1;
    S.offRest = S.offV + n1;
    S.half = 0.5;
    int required = sqpWorkLength(m, meq, n);
    // The status returns the length needed, raised to at least 9 to stay apart from the failure
    // codes up to 8.
    if (lw < required) {
      *status = std::max(required, 9);
      reportSqpError(3, "Working space W is too small");
      traceRoutine("RPSLS1", 6);
      return 1;
    }
    for (int i = 0; i < lw; ++i) w[i] = 0.0;
    for (int i = 0; i < n; ++i) x[i] = std::min(std::max(x[i], xl[i]), xu[i]);
  }
  if (RPSLS2(m, meq, la, n, x, xl, xu, f, c, g, a, acc, iter, status, w, jw) == 0) return 0;
  static const char* const texts[] = {
      "Dimension error: N-ME is less than 0", "Iteration count exceeded in RPNNLS",
      "Inequality constraints incompatible", "Matrix AE in RPLDPC is singular"};
  // Status 3, for example, is reported as code 5 with the second text; 6 and 7 already had their
  // message in RPSLS2.
  if (*status >= 2 && *status <= 5) reportSqpError(*status + 2, texts[*status - 2]);
  traceRoutine("RPSLS1", 6);
  return 1;
}
