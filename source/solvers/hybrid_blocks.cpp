// The building blocks of the hybrid Newton iteration, after MINPACK's qrfac, qform, dogleg,
// r1updt, r1mpyq and fdjac1 (Moré, Garbow, Hillstrom 1980), with the additions described
// in hybrid_blocks.h. Indices are written 1-based as in the published algorithms.
#include "solvers/hybrid_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/messages.h"
#include "solvers/safe_norms.h"

namespace {

constexpr double smallPivot = 1e-9;   // column norm below which qrfac reports a pivot

// Column j (1-based) of a column-major matrix, from row i (1-based).
double* column(double* a, int lda, int i, int j) {
  return a + (i - 1) + static_cast<long>(j - 1) * lda;
}

// The name of variable v (1-based) for messages.
const char* variableName(const char* const* names, int v, const char* none) {
  if (names == nullptr || names[v - 1] == nullptr) return none;
  return names[v - 1];
}

}  // namespace

void qrfac(int m, int n, double* a, int lda, int pivot, int* ipvt, int /*lipvt*/,
           double* rdiag, double* acnorm, double* wa, const char* const* names,
           const double* x, int flags) {
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long>(j - 1) * lda]; };
  // Initial column norms.
  bool smallAtStart = false;
  for (int j = 1; j <= n; ++j) {
    acnorm[j - 1] = safeEnorm(m, column(a, lda, 1, j));
    if (acnorm[j - 1] < smallPivot) smallAtStart = true;
    rdiag[j - 1] = acnorm[j - 1];
    wa[j - 1] = rdiag[j - 1];
    if (pivot) ipvt[j - 1] = j;
  }
  bool generalPrinted = false, notePrinted = false;
  const int minmn = std::min(m, n);
  for (int j = 1; j <= minmn; ++j) {
    if (pivot) {
      // Bring the column of largest remaining norm into the pivot position.
      int kmax = j;
      for (int k = j; k <= n; ++k)
        if (rdiag[k - 1] > rdiag[kmax - 1]) kmax = k;
      if (rdiag[kmax - 1] < smallPivot && (flags & solverFlagDetails)) {
        if (!generalPrinted) {
          printMessageLine(
              "The non-linear system is difficult to solve, this could either be\n"
              "due to a dependency between equations, or due to bad start-values.");
          generalPrinted = true;
        }
        if (!smallAtStart && !notePrinted) {
          printMessageLine(
              "Note: None of the columns are small on their own - the problem only occurred "
              "after eliminating other dependencies between variables.");
          notePrinted = true;
        }
        const int v = ipvt[kmax - 1];
        char line[1000];
        snprintf(line, sizeof line, "Variable %d(%.400s)=%g has small pivot %g and is hard to solve%s",
                 v, variableName(names, v, "?"), x ? x[v - 1] : 0.0, rdiag[kmax - 1],
                 j < minmn ? "," : ".");
        printMessageLine(line);
      }
      if (kmax != j) {
        for (int i = 1; i <= m; ++i) std::swap(A(i, j), A(i, kmax));
        rdiag[kmax - 1] = rdiag[j - 1];
        wa[kmax - 1] = wa[j - 1];
        std::swap(ipvt[j - 1], ipvt[kmax - 1]);
      }
    }
    // The Householder transformation that reduces column j to a multiple of e_j.
    double ajnorm = safeEnorm(m - j + 1, column(a, lda, j, j));
    if (ajnorm != 0.0) {
      if (A(j, j) < 0.0) ajnorm = -ajnorm;
      for (int i = j; i <= m; ++i) A(i, j) /= ajnorm;
      A(j, j) += 1.0;
      // Apply it to the remaining columns and update their norms.
      for (int k = j + 1; k <= n; ++k) {
        double sum = 0.0;
        for (int i = j; i <= m; ++i) sum += A(i, j) * A(i, k);
        const double temp = sum / A(j, j);
        for (int i = j; i <= m; ++i) A(i, k) -= temp * A(i, j);
        if (!pivot || rdiag[k - 1] == 0.0) continue;
        const double t = A(j, k) / rdiag[k - 1];
        rdiag[k - 1] *= std::sqrt(std::max(0.0, 1.0 - t * t));
        const double ratio = rdiag[k - 1] / wa[k - 1];
        if (0.05 * ratio * ratio <= machineEpsilon) {
          rdiag[k - 1] = safeEnorm(m - j, column(a, lda, j + 1, k));
          wa[k - 1] = rdiag[k - 1];
        }
      }
    }
    rdiag[j - 1] = -ajnorm;
  }
}

void qform(int m, int n, double* q, int ldq, double* wa) {
  auto Q = [&](int i, int j) -> double& { return q[(i - 1) + static_cast<long>(j - 1) * ldq]; };
  const int minmn = std::min(m, n);
  // Zero the strict upper triangle of the first min(m, n) columns.
  for (int j = 2; j <= minmn; ++j)
    for (int i = 1; i < j; ++i) Q(i, j) = 0.0;
  // The remaining columns start as the unit vectors.
  for (int j = n + 1; j <= m; ++j) {
    for (int i = 1; i <= m; ++i) Q(i, j) = 0.0;
    Q(j, j) = 1.0;
  }
  // Accumulate Q from its factored form, last reflection first.
  for (int l = 1; l <= minmn; ++l) {
    const int k = minmn - l + 1;
    for (int i = k; i <= m; ++i) {
      wa[i - 1] = Q(i, k);
      Q(i, k) = 0.0;
    }
    Q(k, k) = 1.0;
    if (wa[k - 1] == 0.0) continue;
    for (int j = k; j <= m; ++j) {
      double sum = 0.0;
      for (int i = k; i <= m; ++i) sum += Q(i, j) * wa[i - 1];
      const double temp = sum / wa[k - 1];
      for (int i = k; i <= m; ++i) Q(i, j) -= temp * wa[i - 1];
    }
  }
}

void dogleg(int n, const double* r, int /*lr*/, const double* diag, const double* qtb,
            double delta, double* x, double* wa1, double* wa2, const int* ipvt, int keepStart) {
  auto R = [&](int l) { return r[l - 1]; };
  // The scale of position j of R.
  auto scale = [&](int j) { return ipvt ? diag[ipvt[j - 1] - 1] : diag[j - 1]; };
  // Permutes the result back into the order of the variables.
  auto finish = [&]() {
    if (!ipvt) return;
    for (int k = 0; k < n; ++k) wa1[k] = x[k];
    for (int k = 1; k <= n; ++k) x[ipvt[k - 1] - 1] = wa1[k - 1];
  };
  // The Gauss-Newton direction by back substitution; a component outside [-1e200, 1e200]
  // scales everything computed so far (and the right-hand sides still to come) by 1e-50.
  double rhsScale = 1.0;
  int jj = (n * (n + 1)) / 2 + 1;
  for (int k = 1; k <= n; ++k) {
    const int j = n - k + 1;
    jj -= k;
    int l = jj + 1;
    double sum = 0.0;
    for (int i = j + 1; i <= n; ++i) {
      sum += R(l) * x[i - 1];
      ++l;
    }
    double temp = R(jj);
    if (temp == 0.0) {
      l = j;
      for (int i = 1; i <= j; ++i) {
        temp = std::max(temp, std::fabs(R(l)));
        l += n - i;
      }
      temp *= machineEpsilon;
      if (temp == 0.0) temp = machineEpsilon;
    }
    x[j - 1] = (qtb[j - 1] * rhsScale - sum) / temp;
    if (x[j - 1] > 1e200 || !(x[j - 1] >= -1e200)) {
      rhsScale *= 1e-50;
      for (int i = j; i <= n; ++i) x[i - 1] *= 1e-50;
    }
  }
  // Is the Gauss-Newton direction acceptable?
  for (int j = 1; j <= n; ++j) {
    wa1[j - 1] = 0.0;
    wa2[j - 1] = scale(j) * x[j - 1];
  }
  const double qnorm = safeEnorm(n, wa2);
  if (qnorm <= delta || keepStart != 0) {
    finish();
    return;
  }
  // The scaled gradient direction.
  int l = 1;
  for (int j = 1; j <= n; ++j) {
    const double temp = qtb[j - 1];
    for (int i = j; i <= n; ++i) {
      wa1[i - 1] += R(l) * temp;
      ++l;
    }
    wa1[j - 1] /= scale(j);
  }
  const double gnorm = safeEnorm(n, wa1);
  double sgnorm = 0.0;
  double alpha = delta / qnorm;
  if (gnorm != 0.0) {
    // The point along the scaled gradient at which the quadratic is minimised.
    for (int j = 1; j <= n; ++j) wa1[j - 1] = (wa1[j - 1] / gnorm) / scale(j);
    l = 1;
    for (int j = 1; j <= n; ++j) {
      double sum = 0.0;
      for (int i = j; i <= n; ++i) {
        sum += R(l) * wa1[i - 1];
        ++l;
      }
      wa2[j - 1] = sum;
    }
    const double temp = safeEnorm(n, wa2);
    sgnorm = (gnorm / temp) / temp;
    alpha = 0.0;
    if (sgnorm < delta) {
      // The point along the dogleg at which the quadratic is minimised.
      const double bnorm = safeEnorm(n, qtb);
      const double dq = delta / qnorm;
      const double sd = sgnorm / delta;
      double t = (bnorm / gnorm) * (bnorm / qnorm) * sd;
      t = t - dq * sd * sd + std::sqrt((t - dq) * (t - dq) + (1.0 - dq * dq) * (1.0 - sd * sd));
      alpha = (dq * (1.0 - sd * sd)) / t;
    }
  }
  // The convex combination of the Gauss-Newton and scaled gradient directions.
  const double temp = (1.0 - alpha) * std::min(sgnorm, delta);
  for (int j = 1; j <= n; ++j) x[j - 1] = temp * wa1[j - 1] + alpha * x[j - 1];
  finish();
}

void r1updt(int m, int n, double* s, int /*ls*/, const double* u, double* v, double* w,
            int* sing, const int* ipvt) {
  constexpr double giant = 1.7976931348623157e308;
  auto S = [&](int l) -> double& { return s[l - 1]; };
  auto V = [&](int i) -> double& { return v[i - 1]; };
  auto W = [&](int i) -> double& { return w[i - 1]; };
  // Givens rotation data: the pair (cos, sin) and the stored tau for a over b.
  struct Rotation {
    double cos, sin, tau;
  };
  auto rotation = [&](double a, double b) {
    // Eliminates b against a (a the element kept).
    Rotation rot{};
    if (std::fabs(a) < std::fabs(b)) {
      const double cotan = a / b;
      rot.sin = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
      rot.cos = rot.sin * cotan;
      rot.tau = 1.0;
      if (std::fabs(rot.cos) * giant > 1.0) rot.tau = 1.0 / rot.cos;
    } else {
      const double tan = b / a;
      rot.cos = 0.5 / std::sqrt(0.25 + 0.25 * tan * tan);
      rot.sin = rot.cos * tan;
      rot.tau = rot.sin;
    }
    return rot;
  };
  int jj = (n * (2 * m - n + 1)) / 2 - (m - n);
  // Move the nontrivial part of the last column of s into w.
  int l = jj;
  for (int i = n; i <= m; ++i) {
    W(i) = S(l);
    ++l;
  }
  // Rotate v into a multiple of the n-th unit vector, applying the rotations to s.
  for (int nmj = 1; nmj <= n - 1; ++nmj) {
    const int j = n - nmj;
    jj -= m - j + 1;
    W(j) = 0.0;
    if (V(j) == 0.0) continue;
    const Rotation rot = rotation(V(n), V(j));
    V(n) = rot.sin * V(j) + rot.cos * V(n);
    V(j) = rot.tau;
    l = jj;
    for (int i = j; i <= m; ++i) {
      const double temp = rot.cos * S(l) - rot.sin * W(i);
      W(i) = rot.sin * S(l) + rot.cos * W(i);
      S(l) = temp;
      ++l;
    }
  }
  // Add the spike from the rank-one update.
  for (int i = 1; i <= m; ++i) W(i) += V(n) * (ipvt ? u[ipvt[i - 1] - 1] : u[i - 1]);
  // Eliminate the spike.
  *sing = 0;
  for (int j = 1; j <= n - 1; ++j) {
    if (W(j) != 0.0) {
      const Rotation rot = rotation(S(jj), W(j));
      l = jj;
      for (int i = j; i <= m; ++i) {
        const double temp = rot.cos * S(l) + rot.sin * W(i);
        W(i) = -rot.sin * S(l) + rot.cos * W(i);
        S(l) = temp;
        ++l;
      }
      W(j) = rot.tau;
    }
    if (S(jj) == 0.0) *sing = 1;
    jj += m - j + 1;
  }
  // Move w back into the last column of s.
  l = jj;
  for (int i = n; i <= m; ++i) {
    S(l) = W(i);
    ++l;
  }
  if (S(jj) == 0.0) *sing = 1;
}

void r1mpyq(int m, int n, double* a, int lda, const double* v, const double* w) {
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + static_cast<long>(j - 1) * lda]; };
  // The cosine and sine of a rotation from its stored tau.
  auto unpack = [](double tau, double& c, double& s) {
    if (std::fabs(tau) > 1.0) {
      c = 1.0 / tau;
      s = std::sqrt(1.0 - c * c);
    } else {
      s = tau;
      c = std::sqrt(1.0 - s * s);
    }
  };
  for (int nmj = 1; nmj <= n - 1; ++nmj) {
    const int j = n - nmj;
    double c, s;
    unpack(v[j - 1], c, s);
    for (int i = 1; i <= m; ++i) {
      const double temp = c * A(i, j) - s * A(i, n);
      A(i, n) = s * A(i, j) + c * A(i, n);
      A(i, j) = temp;
    }
  }
  for (int j = 1; j <= n - 1; ++j) {
    double c, s;
    unpack(w[j - 1], c, s);
    for (int i = 1; i <= m; ++i) {
      const double temp = c * A(i, j) + s * A(i, n);
      A(i, n) = -s * A(i, j) + c * A(i, n);
      A(i, j) = temp;
    }
  }
}

namespace {

enum DifferencePhase { phaseForward = 0, phaseBackward = 1 };

// Prints one disagreement of a difference column.
void reportDifference(const char* format, int j, const char* const* names, int i, double held,
                      double difference, double sum) {
  char line[1000];
  snprintf(line, sizeof line, format, j, variableName(names, j, ""), i, held, difference, sum);
  printMessageLine(line);
}

}  // namespace

void fdjac1(int* iflag, int n, double* x, double* fvec, double* fjac, int ldfjac, int ml,
            int mu, const double* nominal, double* wa1, double* wa2, DifferenceState state,
            int central, int verbose, const char* const* names, int analytic) {
  double& saved = state.values[0];
  double& h = state.values[1];
  double& eps = state.values[2];
  int& current = state.words[0];
  int& phase = state.words[1];
  auto J = [&](int i, int j) -> double& {
    return fjac[(i - 1) + static_cast<long>(j - 1) * ldfjac];
  };
  const bool banded = ml + mu + 1 < n;
  const int msum = ml + mu + 1;
  if (*iflag != 1) {
    eps = central ? 1e-6 : std::sqrt(machineEpsilon);
    for (int i = 0; i < n; ++i) wa1[i] = fvec[i];
    current = 1;
    phase = phaseForward;
  } else if (!banded) {
    // An evaluation for column `current` has come back.
    const int j = current;
    x[j - 1] = saved;
    if (phase == phaseForward) {
      if (verbose && analytic && !central) {
        double sum = 0.0;
        for (int i = 1; i <= n; ++i) sum += std::fabs(J(i, j));
        for (int i = 1; i <= n; ++i) {
          const double d = (fvec[i - 1] - wa1[i - 1]) / h;
          if (std::fabs(J(i, j) - d) > 0.001 * sum)
            reportDifference("Jacobian element(%d %.400s,%d)= is %g [analytic] or %g [sum=%g]",
                             j, names, i, J(i, j), d, sum);
        }
      }
      for (int i = 1; i <= n; ++i) J(i, j) = (fvec[i - 1] - wa1[i - 1]) / h;
      if (central) {
        x[j - 1] = saved - h;
        phase = phaseBackward;
        *iflag = 1;
        return;
      }
    } else {
      double sum = 0.0;
      for (int i = 1; i <= n; ++i) sum += std::fabs(J(i, j));
      for (int i = 1; i <= n; ++i) {
        const double b = (wa1[i - 1] - fvec[i - 1]) / h;
        if (verbose && std::fabs(b - J(i, j)) > 0.001 * sum)
          reportDifference("Jacobian element(%d %.400s,%d)= is %g or %g [sum=%g]", j, names, i,
                           J(i, j), b, sum);
        J(i, j) = (J(i, j) + b) / 2.0;
      }
    }
    ++current;
  } else {
    // Banded: the evaluation for group `current` has come back.
    for (int j = current; j <= n; j += msum) {
      x[j - 1] = wa2[j - 1];
      double step = eps * std::fabs(wa2[j - 1]);
      if (step == 0.0) step = eps;
      for (int i = 1; i <= n; ++i) {
        J(i, j) = 0.0;
        if (i >= j - mu && i <= j + ml) J(i, j) = (fvec[i - 1] - wa1[i - 1]) / step;
      }
    }
    ++current;
  }
  // Shift the next column (or group), or finish.
  if (!banded && current <= n) {
    const int j = current;
    saved = x[j - 1];
    h = eps * std::max(std::fabs(saved), nominal ? nominal[j - 1] : 1.0);
    if (h == 0.0) h = eps;
    x[j - 1] = saved + h;
    phase = phaseForward;
    *iflag = 1;
    return;
  }
  if (banded && current <= msum) {
    for (int j = current; j <= n; j += msum) {
      wa2[j - 1] = x[j - 1];
      double step = eps * std::fabs(wa2[j - 1]);
      if (step == 0.0) step = eps;
      x[j - 1] = wa2[j - 1] + step;
    }
    *iflag = 1;
    return;
  }
  for (int i = 0; i < n; ++i) fvec[i] = wa1[i];
  *iflag = 0;
}
