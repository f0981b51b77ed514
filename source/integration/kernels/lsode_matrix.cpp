// Iteration matrices P = I - h*l0*J of the LSODE and LSODAR chord iterations
// (Hindmarsh 1983, routines PREPJ and PRJA of ODEPACK), with the Jacobian from the
// model's Jacobian callback or by finite differences: column by column, by the
// model's column groups (LSODAR), or by band-separated column groups.
#include <cmath>

#include "solvers/dense_lu.h"
#include "integration/kernels/jacobian_groups.h"
#include "integration/kernels/lsode_common.h"

namespace {

// Has the model keep its nonlinear start points while perturbed states are evaluated,
// and take them up again on every way out.
struct KeepStartPoint {
  KeepStartPointCallback keep;
  explicit KeepStartPoint(KeepStartPointCallback callback) : keep(callback) {}
  void set(int value) {
    if (keep != nullptr) keep(value);
  }
  ~KeepStartPoint() { set(0); }
};

// Element (i, j) of the full matrix (leading dimension n) from wm[2].
inline double& full(double* wm, int n, int i, int j) {
  return wm[2 + (i - 1) + static_cast<long>(j - 1) * n];
}

// Element (i, j) of the band matrix in LINPACK band storage from wm[2].
inline double& band(double* wm, int ml, int mu, int i, int j) {
  const int meband = 2 * ml + mu + 1;
  return wm[2 + (i - j + ml + mu) + static_cast<long>(j - 1) * meband];
}

// The body of PREPJ and PRJA; sw is non-null for LSODAR (max norm, column groups,
// PDNORM).
int formIterationMatrix(LsodeSavedState& s, LsodarSwitchState* sw, MultistepWork& w) {
  const int n = s.N;
  double* const y = w.y;
  double* const wm = w.wm;
  double* const ftem = w.acor;  // the corrections are cleared after the matrix is formed
  KeepStartPoint keep(w.keepStartPoint);

  s.NJE += 1;
  s.IERPJ = 0;
  s.JCUR = 1;
  const double hl0 = s.H * s.EL0;
  wm[1] = hl0;

  const int ml = w.iwm[0];
  const int mu = w.iwm[1];
  const int meband = 2 * ml + mu + 1;
  int miter = s.MITER;
  if (miter != 2 && miter != 3 && miter != 4 && miter != 5) miter = 1;
  if (miter == 3) return 0;

  // increments of the finite differences
  double srur = wm[0];
  double r0 = 0.0;
  if (miter == 2 || miter == 5) {
    const double fac = sw != nullptr ? VMNORM(n, w.savf, w.ewt) : VNORM(n, w.savf, w.ewt);
    r0 = 1000.0 * std::fabs(s.H) * s.UROUND * n * fac;
    if (r0 == 0.0) r0 = 1.0;
    // the unperturbed right-hand side once more, with the model's present start points
    if (w.f(w.callStatus, &s.TCUR, y, w.savf, w.rpar, w.ipar) != 0) return 1;
    keep.set(1);
  }

  if (miter == 1) {
    for (long k = 0; k < static_cast<long>(n) * n; ++k) wm[2 + k] = 0.0;
    int ld = n;
    if (w.jac(w.callStatus, &s.TCUR, y, wm + 2, &ld, w.rpar, w.ipar) != 0) return 1;
    for (long k = 0; k < static_cast<long>(n) * n; ++k) wm[2 + k] *= -hl0;
  } else if (miter == 2) {
    JacobianGroupView groups;
    if (sw != nullptr &&
        openJacobianGroups(w.jacobianGroups, w.jacobianGroupsLength, n, &groups)) {
      // grouped differences; the history's first column holds the unperturbed y
      const double* ysaved = w.yh;
      for (long k = 0; k < static_cast<long>(n) * n; ++k) wm[2 + k] = 0.0;
      for (int g = 1; g <= groups.nGroups; ++g) {
        const int count = jacobianGroupSize(&groups, g);
        const int* cols = jacobianGroupColumns(&groups, g);
        for (int k = 0; k < count; ++k) {
          const int j = cols[k];
          const double r = std::fmax(srur * std::fabs(y[j - 1]), r0 / w.ewt[j - 1]);
          y[j - 1] += r;
        }
        if (w.f(w.callStatus, &s.TCUR, y, ftem, w.rpar, w.ipar) != 0) {
          for (int k = 0; k < count; ++k) y[cols[k] - 1] = ysaved[cols[k] - 1];
          return 1;
        }
        storeGroupDifferences(&groups, g, ftem, w.savf, y, ysaved, -hl0, wm + 2, n);
        for (int k = 0; k < count; ++k) y[cols[k] - 1] = ysaved[cols[k] - 1];
        s.NFE += 1;
      }
    } else {
      // column by column
      for (int j = 1; j <= n; ++j) {
        const double yj = y[j - 1];
        const double r = std::fmax(srur * std::fabs(yj), r0 / w.ewt[j - 1]);
        y[j - 1] = yj + r;
        const double fac = -hl0 / (y[j - 1] - yj);
        const int status = w.f(w.callStatus, &s.TCUR, y, ftem, w.rpar, w.ipar);
        y[j - 1] = yj;
        if (status != 0) return 1;
        for (int i = 1; i <= n; ++i) full(wm, n, i, j) = (ftem[i - 1] - w.savf[i - 1]) * fac;
      }
      s.NFE += n;
    }
  } else if (miter == 4) {
    for (long k = 0; k < static_cast<long>(n) * meband; ++k) wm[2 + k] = 0.0;
    int ld = meband;
    if (w.jac(w.callStatus, &s.TCUR, y, wm + 2 + ml, &ld, w.rpar, w.ipar) != 0) return 1;
    for (long k = 0; k < static_cast<long>(n) * meband; ++k) wm[2 + k] *= -hl0;
  } else {
    // band-separated column groups: columns ML+MU+1 apart share no row
    const int mband = ml + mu + 1;
    const int mba = mband < n ? mband : n;
    for (int j = 1; j <= mba; ++j) {
      for (int i = j; i <= n; i += mband) {
        const double r = std::fmax(srur * std::fabs(y[i - 1]), r0 / w.ewt[i - 1]);
        y[i - 1] += r;
      }
      const int status = w.f(w.callStatus, &s.TCUR, y, ftem, w.rpar, w.ipar);
      for (int jj = j; jj <= n; jj += mband) {
        y[jj - 1] = w.yh[jj - 1];
        if (status != 0) continue;
        const double yjj = y[jj - 1];
        const double r = std::fmax(srur * std::fabs(yjj), r0 / w.ewt[jj - 1]);
        const double fac = -hl0 / r;
        const int i1 = jj - mu > 1 ? jj - mu : 1;
        const int i2 = jj + ml < n ? jj + ml : n;
        for (int i = i1; i <= i2; ++i) band(wm, ml, mu, i, jj) = (ftem[i - 1] - w.savf[i - 1]) * fac;
      }
      if (status != 0) return 1;
    }
    s.NFE += mba;
  }

  // P = I - h*l0*J, its Jacobian norm for the stiffness switch, and its factors
  int info = 0;
  int* ipvt = w.iwm + 20;
  int nn = n;
  if (miter == 1 || miter == 2) {
    if (sw != nullptr) sw->PDNORM = FNORM(n, wm + 2, w.ewt) / std::fabs(hl0);
    for (int i = 1; i <= n; ++i) full(wm, n, i, i) += 1.0;
    DGEFA(wm + 2, &nn, &nn, ipvt, &info);
  } else {
    if (sw != nullptr) sw->PDNORM = BNORM(n, wm + 2, meband, ml, mu, w.ewt) / std::fabs(hl0);
    for (int i = 1; i <= n; ++i) band(wm, ml, mu, i, i) += 1.0;
    int lda = meband, mlv = ml, muv = mu;
    DGBFA(wm + 2, &lda, &nn, &mlv, &muv, ipvt, &info);
  }
  if (info != 0) s.IERPJ = 1;
  return 0;
}

}  // namespace

int PREPJ(LsodeSavedState& s, MultistepWork& w) {
  return formIterationMatrix(s, nullptr, w);
}

int PRJA(LsodeSavedState& s, LsodarSwitchState& sw, MultistepWork& w) {
  return formIterationMatrix(s, &sw, w);
}

double FNORM(int n, const double* a, const double* w) {
  double an = 0.0;
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    for (int j = 1; j <= n; ++j) sum += std::fabs(a[(i - 1) + static_cast<long>(j - 1) * n]) / w[j - 1];
    an = std::fmax(an, sum * w[i - 1]);
  }
  return an;
}

double BNORM(int n, const double* a, int nra, int ml, int mu, const double* w) {
  double an = 0.0;
  for (int i = 1; i <= n; ++i) {
    double sum = 0.0;
    const int j1 = i - ml > 1 ? i - ml : 1;
    const int j2 = i + mu < n ? i + mu : n;
    for (int j = j1; j <= j2; ++j) {
      // A(i, j) is stored in row i - j + ML + MU + 1 of the band array
      sum += std::fabs(a[(i - j + ml + mu) + static_cast<long>(j - 1) * nra]) / w[j - 1];
    }
    an = std::fmax(an, sum * w[i - 1]);
  }
  return an;
}

int SOLSY(LsodeSavedState& s, MultistepWork& w, double* x) {
  s.IERSL = 0;
  int n = s.N;
  int job = 0;
  int* ipvt = w.iwm + 20;
  if (s.MITER == 4 || s.MITER == 5) {
    int ml = w.iwm[0], mu = w.iwm[1];
    int lda = 2 * ml + mu + 1;
    DGBSL(w.wm + 2, &lda, &n, &ml, &mu, ipvt, x, &job);
  } else {
    DGESL(w.wm + 2, &n, &n, ipvt, x, &job);
  }
  return 0;
}
