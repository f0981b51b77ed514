// One step of the DASSL family (RPDAZ5) with its correctors, the iteration matrices
// (RPDAZ8, the inline RPDIZ8 and ODASSL's RPDAC4), the consistent initial derivative
// (RPDAZ3) and the four small routines the family shares (DDAWTS, DDANRM, DDATRP,
// DDASLV).
//
// The step is the fixed-leading-coefficient BDF step of DASSL: coefficients from the
// step-size history, predictor from the modified divided differences PHI, modified
// Newton corrector, local error test, choice of the next order and step size, and on
// failure the restoration of PHI and PSI with a smaller step. The variants differ only in
// the corrector: DASSL solves with its iteration matrix; ODASSL projects every correction
// onto the linearised constraint rows; the inline DASSL corrects derivatives (kernel
// mode) or lets the model's inline code solve the step (inline mode).
#include <algorithm>
#include <cmath>

#include "integration/kernels/dassl.h"
#include "integration/kernels/dassl_common.h"
#include "solvers/dense_lu.h"
#include "integration/kernels/jacobian_groups.h"
#include "common/messages.h"

namespace {

constexpr double convergenceLimit = 0.33;  // S * DELNRM below this: converged
constexpr double matrixRatioLow = 0.6;     // (1 - 0.25)/(1 + 0.25): keep the matrix above
constexpr double matrixRatioHigh = 1.0 / 0.6;

// Outcome of one corrector attempt.
enum CorrectorResult {
  correctorConverged = 0,
  correctorFailed = 1,        // not converged, or the residual answered IRES < 0
  correctorSingular = 2,      // the iteration matrix was singular
  correctorSingularThird = 3, // ODASSL: singular for the third time in a row
  correctorFatal = 9,         // a callback failed fatally (already traced)
};

// The vectors and scalars of one step.
struct StepData {
  double* Y;
  double* YPRIME;
  double* PHI;       // NEQ x (MAXORD + 1)
  double* DELTA;
  double* E;
  double* WT;
  double* WM;
  int* pivots;
  double* X;         // TN
  double H;
  double cj;         // leading coefficient CJ (inline: 1/CJI)
  double cjold;      // CJ at the last matrix (inline: 1/CJIOLD)
  double pnorm;      // norm of the prediction
  int kp1;           // order + 1
  int ier;           // zero-pivot index of the last matrix formed in this step
  int ires;          // last IRES of the residual
};

double norm(DasslRun& r, double* v) {
  return DDANRM(&r.neq, v, r.dv(r.at.WT), r.c.RPAR, r.c.IPAR);
}

double* phiColumn(DasslRun& r, StepData& d, int j) {
  return d.PHI + static_cast<long long>(j - 1) * r.neq;
}

// Residual into out; a fatal callback is traced under routine (the caller counts NRE).
int residual(DasslRun& r, StepData& d, double* y, double* yp, double* out, int& ires,
             const char* routine) {
  ires = 0;
  if (r.c.res(r.cs, d.X, y, yp, out, &ires, r.c.RPAR, r.c.IPAR) != 0) {
    traceRoutine(routine, 6);
    return 1;
  }
  return 0;
}

void setControlWord(DasslRun& r, int value) {
  if (r.c.keepStartPoint != nullptr) r.c.keepStartPoint(value);
}

// Predictor: Y = sum PHI(., 1..K+1), YPRIME = sum GAMMA(J) PHI(., J), J = 2..K+1.
void predict(DasslRun& r, StepData& d) {
  const double* GAMMA = r.dv(dumGamma);
  for (int i = 0; i < r.neq; ++i) {
    d.Y[i] = d.PHI[i];
    d.YPRIME[i] = 0.0;
  }
  for (int j = 2; j <= d.kp1; ++j) {
    const double* phi = phiColumn(r, d, j);
    for (int i = 0; i < r.neq; ++i) {
      d.Y[i] += phi[i];
      d.YPRIME[i] += GAMMA[j - 1] * phi[i];
    }
  }
  d.pnorm = norm(r, d.Y);
}

// Perturbation of unknown i for a difference column: sqrt(UROUND) max(|Y|, |H YPRIME|,
// |WT|) with the sign of H YPRIME. weightOnly: the weight alone set its size.
double perturbation(double y, double yp, double h, double floor, bool* weightOnly) {
  const double squr = std::sqrt(dasslUround);
  const double sized = std::max(std::fabs(y), std::fabs(h * yp));
  double del = squr * std::max(sized, std::fabs(floor));
  if (weightOnly != nullptr) *weightOnly = std::fabs(floor) > sized && sized > 0.0;
  return h * yp < 0.0 ? -del : del;
}

// Dense difference column i of dG/dy + CJ dG/dy' into col (NEQo rows; the perturbed
// residual goes to out, which may be col): Y(i) perturbed by
// DEL and YPRIME(i) by CJ DEL, as the step's corrector moves them together. (Perturbing
// Y alone and subtracting CJ on the diagonal is right only for rows G = f - y'; on
// algebraic rows the corrector then diverges.) retry: a failing residual is tried once
// more with the smaller perturbation when the weight set the size. Returns 0, 1 fatal;
// ires < 0 when the residual failed.
int differenceColumn(DasslRun& r, StepData& d, int i, bool retry, double* out, double* col,
                     int rows, double* delOut, const char* routine) {
  bool weightOnly = false;
  double del = perturbation(d.Y[i], d.YPRIME[i], d.H, d.WT[i], &weightOnly);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const double ysave = d.Y[i];
    const double ypsave = d.YPRIME[i];
    del = (ysave + del) - ysave;
    d.Y[i] = ysave + del;
    d.YPRIME[i] = ypsave + d.cj * del;
    const int fatal = residual(r, d, d.Y, d.YPRIME, out, d.ires, routine);
    d.Y[i] = ysave;
    d.YPRIME[i] = ypsave;
    if (fatal) return 1;
    if (d.ires >= 0) break;
    if (!retry || !weightOnly || attempt == 1) return 0;
    del = perturbation(d.Y[i], d.YPRIME[i], d.H, 1e-100, nullptr);
  }
  for (int row = 0; row < rows; ++row) col[row] = (out[row] - d.DELTA[row]) / del;
  *delOut = del;
  return 0;
}

// Grouped dense differences with the model's column groups. Returns 0 with ires >= 0
// when every group succeeded (matrix filled), 0 with ires < 0 when
// a group failed (the caller goes column by column), 1 fatal. The unperturbed Y and
// YPRIME of a group's columns wait in the first two rows of their (still empty) matrix
// columns (the grouped scheme needs N >= 2).
int groupedDifferences(DasslRun& r, StepData& d, const JacobianGroupView& view) {
  const int n = r.neq;
  double* wm = d.WM;
  for (long long k = 0; k < static_cast<long long>(n) * n; ++k) wm[k] = 0.0;
  for (int g = 1; g <= view.nGroups; ++g) {
    const int count = jacobianGroupSize(&view, g);
    const int* cols = jacobianGroupColumns(&view, g);
    for (int m = 0; m < count; ++m) {
      const int c = cols[m] - 1;
      double* saved = wm + static_cast<long long>(c) * n;
      saved[0] = d.Y[c];
      saved[1] = d.YPRIME[c];
      double del = perturbation(d.Y[c], d.YPRIME[c], d.H, d.WT[c], nullptr);
      del = (d.Y[c] + del) - d.Y[c];
      d.Y[c] = d.Y[c] + del;
      d.YPRIME[c] += d.cj * del;
    }
    const int fatal = residual(r, d, d.Y, d.YPRIME, d.E, d.ires, "RPDAZ8");
    // each member's first matrix element now holds the increment actually applied
    for (int m = 0; m < count; ++m) {
      const int c = cols[m] - 1;
      double* first = wm + static_cast<long long>(c) * n;
      const double ysave = first[0];
      first[0] = d.Y[c] - ysave;
      d.Y[c] = ysave;
      d.YPRIME[c] = first[1];
      first[1] = 0.0;
    }
    if (fatal) return 1;
    if (d.ires < 0) return 0;
    const int* rowMap = view.rowMap + static_cast<long long>(g - 1) * n;
    // rows from the last to the first: row 1 overwrites an increment only at the end
    for (int i = n; i >= 1; --i) {
      const int c = rowMap[i - 1];
      if (c == 0) continue;
      double* col = wm + static_cast<long long>(c - 1) * n;
      col[i - 1] = (d.E[i - 1] - d.DELTA[i - 1]) / col[0];
    }
    for (int m = 0; m < count; ++m) {
      const int c = cols[m];
      if (rowMap[0] != c) wm[static_cast<long long>(c - 1) * n] = 0.0;
    }
  }
  return 0;
}

// RPDAZ8 (DASSL) and RPDIZ8 (inline DASSL): forms and factorises the iteration matrix.
// ier: zero-pivot index; d.ires < 0 when a residual failed. Result 0, 1 fatal.
int formMatrix(DasslRun& r, StepData& d) {
  const char* routine = "RPDAZ8";
  const int n = r.neq;
  int& mtype = r.iw(r.at.MTYPE);
  int ml = r.iw(r.at.ML), mu = r.iw(r.at.MU);
  double* wm = d.WM;
  d.ier = 0;
  d.ires = 0;
  setControlWord(r, 1);
  int fatal = 0;
  switch (mtype) {
    case 1: {
      for (long long k = 0; k < static_cast<long long>(n) * n; ++k) wm[k] = 0.0;
      int ld = n;
      double cj = d.cj;
      if (r.c.daeJac(r.cs, d.X, d.Y, d.YPRIME, wm, &ld, &cj, r.c.RPAR, r.c.IPAR) != 0) {
        fatal = 1;
        break;
      }
      int nn = n;
      DGEFA(wm, &ld, &nn, d.pivots, &d.ier);
      break;
    }
    case 2: {
      const bool inlineFamily = r.family == familyInline;
      // The grouped quotients perturb YPRIME with Y, so a row's CJ dG/dy' term lands in
      // the entry the row map names for that row: a table without every diagonal entry
      // would put it into another column (and leave the diagonal without it). Such a
      // table is not used here; the columns are differenced one by one.
      JacobianGroupView view{};
      bool grouped = !inlineFamily &&
                     openJacobianGroups(r.c.jacobianGroups, r.c.jacobianGroupsLength, n, &view) &&
                     jacobianGroupsCoverDiagonal(&view);
      if (grouped) {
        if (groupedDifferences(r, d, view) != 0) {
          fatal = 1;
          break;
        }
        if (d.ires < 0) {
          d.ires = 0;
          grouped = false;
        }
      }
      if (!grouped) {
        for (int i = 0; i < n; ++i) {
          setControlWord(r, i + 1);
          double del = 0.0;
          double* col = wm + static_cast<long long>(i) * n;
          if (differenceColumn(r, d, i, !inlineFamily, d.E, col, n, &del, routine) != 0) {
            fatal = 1;
            break;
          }
          if (d.ires < 0) break;
          // inline: the algebraic unknowns' columns scale with 1/CJI
          if (inlineFamily && i >= r.neqk)
            for (int row = 0; row < n; ++row) col[row] *= d.cj;
        }
        if (fatal || d.ires < 0) break;
      }
      int ld = n, nn = n;
      DGEFA(wm, &ld, &nn, d.pivots, &d.ier);
      break;
    }
    case 3: break;
    case 4: {
      int lda = 2 * ml + mu + 1;
      for (long long k = 0; k < static_cast<long long>(lda) * n; ++k) wm[k] = 0.0;
      double cj = d.cj;
      if (r.c.daeJac(r.cs, d.X, d.Y, d.YPRIME, wm, &lda, &cj, r.c.RPAR, r.c.IPAR) != 0) {
        fatal = 1;
        break;
      }
      int nn = n;
      DGBFA(wm, &lda, &nn, &ml, &mu, d.pivots, &d.ier);
      break;
    }
    case 5: {
      // band-separated columns perturbed together; Y and YPRIME saved behind the band
      int lda = 2 * ml + mu + 1;
      const int mband = ml + mu + 1;
      const int meband = lda;
      const long long lenpd = static_cast<long long>(lda) * n;
      double* ysave = wm + lenpd;
      double* ypsave = ysave + (n / mband + 1);
      for (long long k = 0; k < lenpd; ++k) wm[k] = 0.0;
      const double squr = std::sqrt(dasslUround);
      for (int j = 1; j <= std::min(mband, n); ++j) {
        int slot = 0;
        for (int nn = j; nn <= n; nn += mband, ++slot) {
          const int k = nn - 1;
          ysave[slot] = d.Y[k];
          ypsave[slot] = d.YPRIME[k];
          double del = squr * std::max({std::fabs(d.Y[k]), std::fabs(d.H * d.YPRIME[k]),
                                        std::fabs(d.WT[k])});
          if (d.H * d.YPRIME[k] < 0.0) del = -del;
          del = (d.Y[k] + del) - d.Y[k];
          d.Y[k] += del;
          d.YPRIME[k] += d.cj * del;
        }
        if (residual(r, d, d.Y, d.YPRIME, d.E, d.ires, routine) != 0) {
          fatal = 1;
          break;
        }
        slot = 0;
        for (int nn = j; nn <= n; nn += mband, ++slot) {
          const int k = nn - 1;
          const double del = d.Y[k] - ysave[slot];
          d.Y[k] = ysave[slot];
          d.YPRIME[k] = ypsave[slot];
          if (d.ires < 0) continue;
          const int i1 = std::max(1, nn - mu), i2 = std::min(n, nn + ml);
          for (int i = i1; i <= i2; ++i)
            wm[static_cast<long long>(k) * lda + (i - nn + meband - 1)] =
                (d.E[i - 1] - d.DELTA[i - 1]) / del;
        }
        if (d.ires < 0) break;
      }
      if (fatal || d.ires < 0) break;
      int nn = n;
      DGBFA(wm, &lda, &nn, &ml, &mu, d.pivots, &d.ier);
      break;
    }
    default: break;
  }
  setControlWord(r, 0);
  if (fatal) traceRoutine(routine, 6);
  return fatal;
}

// ODASSL's matrix area (RPDAC4): a scratch vector of NEQo, F (NEQ x NEQ), GC (NQ x NEQ,
// leading dimension max(1, NQ)), FG = F^-1 GC^T (NEQ x NQ), the NEQo row-scale factors,
// MC = GC F^-1 GC^T (NQ x NQ).
struct ProjectionArea {
  double* scratch;
  double* F;
  double* GC;
  double* FG;
  double* rowScale;
  double* MC;
  int* pivotsF;
  int* pivotsMC;
  int nq;
  int ldgc;
};

ProjectionArea projectionArea(DasslRun& r, StepData& d) {
  ProjectionArea a{};
  const long long n = r.neq;
  a.nq = r.neqo - r.neq;
  a.ldgc = std::max(1, a.nq);
  a.scratch = d.WM;
  a.F = a.scratch + r.neqo;
  a.GC = a.F + n * n;
  a.FG = a.GC + static_cast<long long>(a.nq) * n;
  a.rowScale = a.FG + n * a.nq;
  a.MC = a.rowScale + r.neqo;
  a.pivotsF = d.pivots;
  a.pivotsMC = d.pivots + n;
  return a;
}

bool rowScaling(DasslRun& r) { return r.c.INFO[11] == 1; }

// RPDAC4: F = dG1/dy + CJ dG1/dy' and GC = dG2/dy + CJ dG2/dy', optional row scaling, LU of F and of MC.
// ier: zero pivot, or 1 for a row too small to scale. Result 0, 1 fatal.
int formProjectedMatrix(DasslRun& r, StepData& d) {
  ProjectionArea a = projectionArea(r, d);
  const int n = r.neq;
  d.ier = 0;
  d.ires = 0;
  setControlWord(r, 1);
  int fatal = 0;
  if (r.iw(r.at.MTYPE) == 1) {
    for (long long k = 0; k < static_cast<long long>(n) * n; ++k) a.F[k] = 0.0;
    int ld = n;
    double cj = d.cj;
    fatal = r.c.daeJac(r.cs, d.X, d.Y, d.YPRIME, a.F, &ld, &cj, r.c.RPAR, r.c.IPAR);
    // the constraint rows of a supplied Jacobian are not available: differences
    for (int i = 0; !fatal && a.nq > 0 && i < n; ++i) {
      double del = 0.0;
      fatal = differenceColumn(r, d, i, false, a.scratch, a.scratch, r.neqo, &del, "RPDAC4");
      if (fatal || d.ires < 0) break;
      for (int q = 0; q < a.nq; ++q)
        a.GC[static_cast<long long>(i) * a.ldgc + q] = a.scratch[n + q];
    }
  } else {
    for (int i = 0; i < n && !fatal; ++i) {
      double del = 0.0;
      fatal = differenceColumn(r, d, i, false, a.scratch, a.scratch, r.neqo, &del, "RPDAC4");
      if (fatal || d.ires < 0) break;
      for (int row = 0; row < n; ++row) a.F[static_cast<long long>(i) * n + row] = a.scratch[row];
      for (int q = 0; q < a.nq; ++q)
        a.GC[static_cast<long long>(i) * a.ldgc + q] = a.scratch[n + q];
    }
  }
  setControlWord(r, 0);
  if (fatal) {
    traceRoutine("RPDAC4", 6);
    return 1;
  }
  if (d.ires < 0) return 0;
  if (rowScaling(r)) {
    // a range over F rows and GC rows scales each row it covers
    for (int row = r.iw(r.at.ML); row <= r.iw(r.at.MU); ++row) {
      double* base = row <= n ? a.F + (row - 1) : a.GC + (row - 1 - n);
      const long long ld = row <= n ? n : a.ldgc;
      double sum = 0.0;
      for (int j = 0; j < n; ++j) sum += base[j * ld] * base[j * ld];
      const double scale = std::sqrt(sum);
      if (scale < dasslUround) {
        d.ier = 1;
        return 0;
      }
      a.rowScale[row - 1] = scale;
      for (int j = 0; j < n; ++j) base[j * ld] /= scale;
    }
  }
  int ld = n, nn = n;
  DGEFA(a.F, &ld, &nn, a.pivotsF, &d.ier);
  if (d.ier != 0 || a.nq == 0) return 0;
  int job = 0;
  for (int q = 0; q < a.nq; ++q) {
    double* fg = a.FG + static_cast<long long>(q) * n;
    for (int j = 0; j < n; ++j) fg[j] = a.GC[static_cast<long long>(j) * a.ldgc + q];
    DGESL(a.F, &ld, &nn, a.pivotsF, fg, &job);
  }
  for (int p = 0; p < a.nq; ++p)
    for (int q = 0; q < a.nq; ++q) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        sum += a.GC[static_cast<long long>(j) * a.ldgc + p] * a.FG[static_cast<long long>(q) * n + j];
      a.MC[static_cast<long long>(q) * a.nq + p] = sum;
    }
  int nq = a.nq;
  DGEFA(a.MC, &nq, &nq, a.pivotsMC, &d.ier);
  return 0;
}

// The projected solve of ODASSL: d with F d + GC^T w = r1, GC d = r2 in DELTA(1..NEQ).
void projectedSolve(DasslRun& r, StepData& d) {
  ProjectionArea a = projectionArea(r, d);
  int n = r.neq, job = 0;
  double* r1 = d.DELTA;
  if (a.nq == 0) {
    DGESL(a.F, &n, &n, a.pivotsF, r1, &job);
    return;
  }
  double* z = a.scratch;
  for (int i = 0; i < n; ++i) z[i] = r1[i];
  DGESL(a.F, &n, &n, a.pivotsF, z, &job);
  double* w = d.DELTA + n;  // r2, then r2' and w
  for (int q = 0; q < a.nq; ++q) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += a.GC[static_cast<long long>(j) * a.ldgc + q] * z[j];
    w[q] -= sum;
  }
  int nq = a.nq;
  DGESL(a.MC, &nq, &nq, a.pivotsMC, w, &job);
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int q = 0; q < a.nq; ++q) sum += a.GC[static_cast<long long>(j) * a.ldgc + q] * w[q];
    r1[j] += sum;
  }
  DGESL(a.F, &n, &n, a.pivotsF, r1, &job);
}

// Updates E, Y and YPRIME by the solved correction in DELTA and returns its norm. Inline
// kernel mode: the first NEQk elements correct derivatives.
double applyCorrection(DasslRun& r, StepData& d) {
  if (r.family == familyInline) {
    const double cji = 1.0 / d.cj;
    for (int i = 0; i < r.neq; ++i) {
      if (i < r.neqk) {
        d.YPRIME[i] -= d.DELTA[i];
        d.DELTA[i] *= cji;  // the change of Y
      }
      d.Y[i] -= d.DELTA[i];
      d.E[i] -= d.DELTA[i];
    }
  } else {
    for (int i = 0; i < r.neq; ++i) {
      d.Y[i] -= d.DELTA[i];
      d.E[i] -= d.DELTA[i];
      d.YPRIME[i] -= d.cj * d.DELTA[i];
    }
  }
  return norm(r, d.DELTA);
}

void storeCjold(DasslRun& r, StepData& d) {
  d.cjold = d.cj;
  r.dw(dumCjold) = r.family == familyInline ? 1.0 / d.cj : d.cj;
}

// The modified Newton corrector of DASSL and of the inline kernel mode, predictor
// included (a failure with an old matrix repeats the attempt with a new one).
int newtonCorrector(DasslRun& r, StepData& d) {
  int& jcalc = r.iw(r.at.JCALC);
  double& S = r.dw(dumS);
  for (;;) {
    predict(r, d);
    r.iw(r.at.NRE) += 1;
    if (residual(r, d, d.Y, d.YPRIME, d.DELTA, d.ires, "RPDAZ5")) return correctorFatal;
    if (d.ires < 0) return correctorFailed;
    if (jcalc == -1) {
      r.iw(r.at.NJE) += 1;
      jcalc = 0;
      if (formMatrix(r, d) != 0) return correctorFatal;
      storeCjold(r, d);
      S = 100.0;
      if (d.ires < 0) return correctorFailed;
      if (d.ier != 0) return correctorSingular;
    }
    for (int i = 0; i < r.neq; ++i) d.E[i] = 0.0;
    int m = 0;
    double oldnrm = 0.0;
    bool converged = false;
    for (;;) {
      double factor = 2.0 / (1.0 + d.cj / d.cjold);
      if (r.family == familyInline) factor *= d.cj;  // divided by CJI
      for (int i = 0; i < r.neq; ++i) d.DELTA[i] *= factor;
      DDASLV(&r.neq, d.DELTA, d.WM, r.idum);
      const double delnrm = applyCorrection(r, d);
      if (delnrm <= 100.0 * dasslUround * d.pnorm) {
        converged = true;
        break;
      }
      if (m == 0) {
        oldnrm = delnrm;
      } else {
        const double rate = std::pow(delnrm / oldnrm, 1.0 / m);
        if (rate > 0.9) break;
        S = rate / (1.0 - rate);
      }
      if (S * delnrm <= convergenceLimit) {
        converged = true;
        break;
      }
      m += 1;
      if (m >= dasslMaxIterations) break;
      r.iw(r.at.NRE) += 1;
      if (residual(r, d, d.Y, d.YPRIME, d.DELTA, d.ires, "RPDAZ5")) return correctorFatal;
      if (d.ires < 0) return correctorFailed;
    }
    if (converged) return correctorConverged;
    if (jcalc == 0) return correctorFailed;
    jcalc = -1;
  }
}

// ODASSL's Newton iteration (RPDAC3) after the predictor.
int projectedCorrector(DasslRun& r, StepData& d) {
  int& jcalc = r.iw(r.at.JCALC);
  double& S = r.dw(dumS);
  predict(r, d);
  for (int i = 0; i < r.neq; ++i) d.E[i] = 0.0;
  S = 100.0;
  int m = 0;
  double oldnrm = 0.0;
  for (;;) {
    r.iw(r.at.NRE) += 1;
    if (residual(r, d, d.Y, d.YPRIME, d.DELTA, d.ires, "RPDAC3")) return correctorFatal;
    if (d.ires != 0) return correctorFailed;
    if (jcalc == -1) {
      jcalc = 0;
      r.iw(r.at.NJE) += 1;
      if (formProjectedMatrix(r, d) != 0) return correctorFatal;
      storeCjold(r, d);
      if (d.ires < 0) return correctorFailed;
      if (d.ier != 0) {
        const int result = r.singularInRow >= 2 ? correctorSingularThird : correctorSingular;
        r.singularInRow += 1;
        return result;
      }
      r.singularInRow = 0;
    }
    // the factor makes up for an old CJ in F; the constraint rows hold no CJ and are
    // kept as they are, so that every correction meets their linearisation
    if (d.cj != d.cjold) {
      const double factor = 2.0 / (d.cj / d.cjold + 1.0);
      for (int i = 0; i < r.neq; ++i) d.DELTA[i] *= factor;
    }
    if (rowScaling(r)) {
      const double* scale = projectionArea(r, d).rowScale;
      for (int row = r.iw(r.at.ML); row <= r.iw(r.at.MU); ++row) d.DELTA[row - 1] /= scale[row - 1];
    }
    projectedSolve(r, d);
    const double delnrm = applyCorrection(r, d);
    bool converged = delnrm <= 100.0 * dasslUround * d.pnorm;
    bool failed = false;
    if (!converged) {
      if (m > 0) {
        const double rate = std::pow(delnrm / oldnrm, 1.0 / m);
        if (rate > 0.9) failed = true;
        else S = rate / (1.0 - rate);
      } else {
        oldnrm = delnrm;
      }
      if (!failed && S * delnrm <= convergenceLimit) converged = true;
      if (!converged && !failed) {
        m += 1;
        if (m >= dasslMaxIterations) failed = true;
      }
    }
    if (converged) {
      jcalc = 1;
      return correctorConverged;
    }
    if (!failed) continue;
    if (jcalc == 0) return correctorFailed;
    // an old matrix: back to the prediction with a new one
    for (int i = 0; i < r.neq; ++i) {
      d.Y[i] -= d.E[i];
      d.YPRIME[i] -= d.cj * d.E[i];
      d.E[i] = 0.0;
    }
    jcalc = -1;
    m = 0;
    S = 100.0;
  }
}

// Inline mode: the model's inline code solves the step through AATRFI.
int inlineCorrector(DasslRun& r, StepData& d) {
  InlineDasslContext& ctx = r.c.saved->inlineDassl;
  int& jcalc = r.iw(r.at.JCALC);
  double* area = r.dv(r.at.AREA);
  const int n = r.neq, nk = r.neqk;
  int arealen = 5 * n + 1;
  const double cji = 1.0 / d.cj;
  for (;;) {
    predict(r, d);
    ctx.uround = dasslUround;
    ctx.neq = n;
    ctx.neqk = nk;
    ctx.maxIterations = dasslMaxIterations;
    ctx.bandSave = 1 + r.iw(r.at.LENPD);
    ctx.scalarPosition = nk + 1;
    ctx.weightPosition = nk + 2;
    ctx.correctionPosition = nk + 2 + n;
    ctx.segment4Position = nk + 2 + 2 * n;
    ctx.segment5Position = nk + 2 + 3 * n;
    ctx.cjiold = 1.0 / d.cjold;
    ctx.s = r.dw(dumS);
    ctx.h = d.H;
    ctx.alphas = -d.H / cji;
    ctx.jcalc = jcalc;
    ctx.status = -1;
    for (int i = 0; i < arealen; ++i) area[i] = 0.0;
    for (int i = 0; i < nk; ++i) area[i] = d.Y[i] - cji * d.YPRIME[i];
    area[nk] = cji;
    for (int i = 0; i < n; ++i) area[nk + 1 + i] = d.WT[i];
    for (int i = 0; i < n; ++i) d.E[i] = d.Y[i];
    d.ires = 0;
    r.iw(r.at.NRE) += 1;
    if (r.c.inlineRes(r.cs, d.X, d.Y, d.YPRIME, area, &arealen, &d.ires) != 0) {
      traceRoutine("RPDAZ5", 6);
      return correctorFatal;
    }
    if (d.ires < 0) return correctorFailed;
    d.cjold = 1.0 / ctx.cjiold;
    r.dw(dumCjold) = ctx.cjiold;
    r.dw(dumS) = ctx.s;
    jcalc = ctx.jcalc;
    // E held the prediction; the corrected Y is the prediction plus the correction
    const double* correction = area + ctx.correctionPosition - 1;
    for (int i = 0; i < n; ++i) {
      const double predicted = d.E[i];
      d.E[i] = correction[i] != 0.0 ? correction[i] : d.Y[i] - predicted;
      d.Y[i] = predicted + d.E[i];
    }
    if (ctx.status < 1) return correctorConverged;
    if (ctx.status == 1) {
      if (jcalc == 0) return correctorFailed;
      jcalc = -1;
      continue;
    }
    if (ctx.status == 2) {
      d.ier = 1;
      return correctorSingular;
    }
    return correctorFailed;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// RPDAZ5: one step

int RPDAZ5(DasslRun& r, double* Y, double* YPRIME, double hmin) {
  const DasslLayout& at = r.at;
  const int n = r.neq;
  double* ALPHA = r.dv(dumAlpha);
  double* BETA = r.dv(dumBeta);
  double* GAMMA = r.dv(dumGamma);
  double* PSI = r.dv(dumPsi);
  double* SIGMA = r.dv(dumSigma);
  double& H = r.dw(dumH);
  double& HOLD = r.dw(dumHold);
  double& S = r.dw(dumS);
  int& K = r.iw(at.K);
  int& KOLD = r.iw(at.KOLD);
  int& NS = r.iw(at.NS);
  int& IPHASE = r.iw(at.IPHASE);
  int& JCALC = r.iw(at.JCALC);
  int& JSTART = r.c.INFO[infoStart];
  const int maxord = r.iw(at.MAXORD);
  const bool inlineFamily = r.family == familyInline;
  const bool inlineMode = inlineFamily && r.c.INFO[infoInline] == 1;
  const bool nonneg = r.family == familyDassl && r.c.INFO[9] == 1;

  StepData d{};
  d.Y = Y;
  d.YPRIME = YPRIME;
  d.PHI = r.dv(at.PHI);
  d.DELTA = r.dv(at.DELTA);
  d.E = r.dv(at.E);
  d.WT = r.dv(at.WT);
  d.WM = r.dv(at.WM);
  d.pivots = &r.iw(at.PIVOTS);
  d.X = &r.dw(dumTn);
  r.idid = 1;
  int ncf = 0, nsf = 0, nef = 0;
  d.ier = 0;

  // first step of an integration
  if (JSTART == 0) {
    r.iw(at.NETF) = 0;
    r.iw(at.NCFN) = 0;
    K = 1;
    KOLD = 0;
    HOLD = 0.0;
    JSTART = 1;
    PSI[0] = H;
    r.dw(dumCj) = r.dw(dumCjold) = inlineFamily ? H : 1.0 / H;
    S = 100.0;
    JCALC = -1;
    IPHASE = 0;
    NS = 0;
  }
  d.cj = inlineFamily ? 1.0 / r.dw(dumCj) : r.dw(dumCj);
  d.cjold = inlineFamily ? 1.0 / r.dw(dumCjold) : r.dw(dumCjold);

  for (;;) {
    // coefficients of the step from the step-size history
    d.H = H;
    const int kp1 = K + 1, kp2 = K + 2, km1 = K - 1;
    d.kp1 = kp1;
    const double xold = *d.X;
    if (H != HOLD || K != KOLD) NS = 0;
    NS = std::min(NS + 1, KOLD + 2);
    const int nsp1 = NS + 1;
    if (kp1 >= NS) {
      BETA[0] = ALPHA[0] = SIGMA[0] = 1.0;
      GAMMA[0] = 0.0;
      double temp1 = H;
      for (int i = 2; i <= kp1; ++i) {
        const double temp2 = PSI[i - 2];
        PSI[i - 2] = temp1;
        BETA[i - 1] = BETA[i - 2] * PSI[i - 2] / temp2;
        temp1 = temp2 + H;
        ALPHA[i - 1] = H / temp1;
        SIGMA[i - 1] = (i - 1) * SIGMA[i - 2] * ALPHA[i - 1];
        GAMMA[i - 1] = GAMMA[i - 2] + ALPHA[i - 2] / H;
      }
      PSI[kp1 - 1] = temp1;
    }
    double alphas = 0.0, alpha0 = 0.0;
    for (int i = 1; i <= K; ++i) {
      alphas -= 1.0 / i;
      alpha0 -= ALPHA[i - 1];
    }
    const double cjlast = d.cj;
    d.cj = -alphas / H;
    r.dw(dumCj) = inlineFamily ? -H / alphas : d.cj;
    const double ck = std::max(std::fabs(ALPHA[kp1 - 1] + alphas - alpha0), ALPHA[kp1 - 1]);
    const double ratio = d.cj / d.cjold;
    if (ratio < matrixRatioLow || ratio > matrixRatioHigh) JCALC = -1;
    if (d.cj != cjlast) S = 100.0;
    for (int j = nsp1; j <= kp1; ++j) {
      double* phi = phiColumn(r, d, j);
      for (int i = 0; i < n; ++i) phi[i] *= BETA[j - 1];
    }
    *d.X += H;

    // predictor and corrector
    int result;
    if (r.family == familyOdassl) result = projectedCorrector(r, d);
    else if (inlineMode) result = inlineCorrector(r, d);
    else result = newtonCorrector(r, d);
    if (result == correctorFatal) {
      traceRoutine(r.family == familyOdassl ? "RPDAC2" : "RPDAZ5", 6);
      return 1;
    }
    bool converged = result == correctorConverged;
    if (converged && nonneg) {
      for (int i = 0; i < n; ++i) d.DELTA[i] = std::min(Y[i], 0.0);
      if (norm(r, d.DELTA) > convergenceLimit) converged = false;
      else for (int i = 0; i < n; ++i) d.E[i] -= d.DELTA[i];
    }
    if (r.family != familyOdassl) JCALC = 1;
    if (converged && inlineFamily && !inlineMode)
      for (int i = r.neqk; i < n; ++i) YPRIME[i] += d.E[i] * d.cj;

    // error estimates for the order kept, lowered and raised
    double est = 0.0, erk = 0.0, terk = 0.0, erkm1 = 0.0, terkm1 = 0.0;
    int knew = K;
    bool errorTestFailed = false;
    if (converged) {
      const double enorm = norm(r, d.E);
      const double err = ck * enorm;
      if (r.c.errorNorm != nullptr) {
        // the statistics weigh with reciprocal weights
        for (int i = 0; i < n; ++i) d.DELTA[i] = 1.0 / d.WT[i];
        r.c.errorNorm(n, d.DELTA, d.E, err, ck * std::sqrt(1.0 / n));
      }
      erk = SIGMA[K] * enorm;
      terk = (K + 1) * erk;
      est = erk;
      if (K > 1) {
        const double* phik1 = phiColumn(r, d, kp1);
        for (int i = 0; i < n; ++i) d.DELTA[i] = phik1[i] + d.E[i];
        erkm1 = SIGMA[K - 1] * norm(r, d.DELTA);
        terkm1 = K * erkm1;
        bool lower;
        if (K <= 2) {
          lower = terkm1 <= 0.5 * terk;
        } else {
          const double* phik = phiColumn(r, d, K);
          for (int i = 0; i < n; ++i) d.DELTA[i] += phik[i];
          const double erkm2 = SIGMA[K - 2] * norm(r, d.DELTA);
          const double terkm2 = (K - 1) * erkm2;
          lower = std::max(terkm1, terkm2) <= terk;
        }
        if (lower) {
          knew = K - 1;
          est = erkm1;
        }
      }
      errorTestFailed = err > 1.0;
    }

    if (converged && !errorTestFailed) {
      // the step is accepted: next order and step size, then the differences
      if (r.family == familyDassl && r.c.acceptedStep != nullptr) r.c.acceptedStep(d.X);
      r.idid = 1;
      r.iw(at.NST) += 1;
      const int kdiff = K - KOLD;
      KOLD = K;
      HOLD = H;
      r.hused = H;
      if (knew == km1 || K == maxord) IPHASE = 1;
      if (IPHASE == 0) {
        K = kp1;
        H = 2.0 * H;
      } else {
        if (knew == km1) {
          K = km1;
          est = erkm1;
        } else if (K != maxord && kp1 < NS && kdiff != 1) {
          const double* phik2 = phiColumn(r, d, kp2);
          for (int i = 0; i < n; ++i) d.DELTA[i] = d.E[i] - phik2[i];
          const double erkp1 = norm(r, d.DELTA) / (K + 2);
          const double terkp1 = (K + 2) * erkp1;
          if (K == 1) {
            if (terkp1 < 0.5 * terk) {
              K = kp1;
              est = erkp1;
            }
          } else if (terkm1 <= std::min(terk, terkp1)) {
            K = km1;
            est = erkm1;
          } else if (!(terkp1 >= terk || K == maxord)) {
            K = kp1;
            est = erkp1;
          }
        }
        const double rr = std::pow(2.0 * est + 0.0001, -1.0 / (K + 1));
        if (rr >= 2.0) H = 2.0 * H;
        else if (rr <= 1.0) H = H * std::max(0.5, std::min(0.9, rr));
      }
      if (KOLD != maxord) {
        double* phik2 = phiColumn(r, d, kp2);
        for (int i = 0; i < n; ++i) phik2[i] = d.E[i];
      }
      double* phik1 = phiColumn(r, d, kp1);
      for (int i = 0; i < n; ++i) phik1[i] += d.E[i];
      for (int j = kp1 - 1; j >= 1; --j) {
        double* phij = phiColumn(r, d, j);
        const double* next = phiColumn(r, d, j + 1);
        for (int i = 0; i < n; ++i) phij[i] += next[i];
      }
      return 0;
    }

    // the attempt failed: restore the history and retry with a smaller step
    IPHASE = 1;
    *d.X = xold;
    for (int j = nsp1; j <= kp1; ++j) {
      double* phi = phiColumn(r, d, j);
      const double temp = 1.0 / BETA[j - 1];
      for (int i = 0; i < n; ++i) phi[i] *= temp;
    }
    for (int i = 2; i <= kp1; ++i) PSI[i - 2] = PSI[i - 1] - H;
    if (!converged) {
      r.iw(at.NCFN) += 1;
      if (r.family == familyOdassl && (result == correctorSingular || result == correctorSingularThird)) {
        H *= 0.25;
        if (result == correctorSingularThird || std::fabs(H) < hmin) r.idid = ididSingularMatrix;
      } else if (r.family != familyOdassl && d.ier != 0) {
        nsf += 1;
        H *= 0.25;
        if (nsf >= 3 || std::fabs(H) < hmin) r.idid = ididSingularMatrix;
      } else if (d.ires <= -2) {
        r.idid = ididResidualFailed;
      } else {
        ncf += 1;
        H *= 0.25;
        if (ncf >= 10 || std::fabs(H) < hmin) {
          r.idid = ididCorrectorFailures;
          if (d.ires < 0) r.idid = ididResidualRetry;
          if (nef >= 3) r.idid = ididConvergenceAfterErrorTest;
        }
      }
    } else {
      nef += 1;
      r.iw(at.NETF) += 1;
      if (nef == 1) {
        K = knew;
        const double rr = 0.9 * std::pow(2.0 * est + 0.0001, -1.0 / (K + 1));
        H *= std::max(0.25, std::min(0.9, rr));
      } else if (nef == 2) {
        K = knew;
        H *= 0.25;
      } else {
        K = 1;
        H *= 0.25;
      }
      if (std::fabs(H) < hmin) r.idid = ididErrorTestFailures;
    }
    if (r.idid < 0) {
      int kk = K;
      DDATRP(d.X, d.X, Y, YPRIME, &r.neq, &kk, d.PHI, PSI);
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------
// RPDAZ3: consistent initial derivative

int RPDAZ3(DasslRun& r, double* Y, double* YPRIME, double& H, double hmin, int& idid) {
  const int n = r.neq;
  StepData d{};
  d.Y = Y;
  d.YPRIME = YPRIME;
  d.PHI = r.dv(r.at.PHI);
  d.DELTA = r.dv(r.at.DELTA);
  d.E = r.dv(r.at.E);
  d.WT = r.dv(r.at.WT);
  d.WM = r.dv(r.at.WM);
  d.pivots = &r.iw(r.at.PIVOTS);
  d.X = &r.dw(dumTn);
  idid = 1;
  int nef = 0, ncf = 0, nsf = 0;
  const double ynorm = norm(r, Y);
  double* y0 = d.PHI;
  double* yp0 = d.PHI + n;
  for (int i = 0; i < n; ++i) {
    y0[i] = Y[i];
    yp0[i] = YPRIME[i];
  }
  const double xold = *d.X;
  for (;;) {
    d.H = H;
    d.cj = 1.0 / H;
    d.cjold = d.cj;
    if (r.family == familyInline) r.dw(dumCj) = H;
    *d.X = xold + H;
    for (int i = 0; i < n; ++i) Y[i] = y0[i] + H * yp0[i];
    int jcalc = -1;
    int m = 0;
    double s = 1e6, oldnrm = 0.0;
    enum { converged, corrector, singular, residualStop } outcome = corrector;
    for (;;) {
      r.iw(r.at.NRE) += 1;
      if (residual(r, d, Y, YPRIME, d.DELTA, d.ires, "RPDAZ3")) return 1;
      if (d.ires < 0) break;
      if (jcalc == -1) {
        r.iw(r.at.NJE) += 1;
        jcalc = 0;
        if (formMatrix(r, d) != 0) {
          traceRoutine("RPDAZ3", 6);
          return 1;
        }
        s = 1e6;
        if (d.ires < 0) break;
        if (d.ier != 0) {
          outcome = singular;
          break;
        }
        nsf = 0;
      }
      for (int i = 0; i < n; ++i) d.DELTA[i] *= 0.75;
      if (r.family == familyInline)
        for (int i = 0; i < n; ++i) d.DELTA[i] *= d.cj;
      DDASLV(&r.neq, d.DELTA, d.WM, r.idum);
      const double delnrm = applyCorrection(r, d);
      bool done = delnrm <= 100.0 * dasslUround * ynorm;
      if (!done) {
        if (m > 0) {
          const double rate = std::pow(delnrm / oldnrm, 1.0 / m);
          if (rate > 0.9) break;
          s = rate / (1.0 - rate);
        } else {
          oldnrm = delnrm;
        }
        done = s * delnrm <= convergenceLimit;
      }
      if (done) {
        outcome = converged;
        break;
      }
      m += 1;
      if (m >= 10) break;
      if (m % 5 == 0) jcalc = -1;
    }
    if (outcome == corrector && d.ires <= -2) outcome = residualStop;
    if (outcome == converged && r.family == familyDassl && r.c.INFO[9] == 1) {
      for (int i = 0; i < n; ++i) d.DELTA[i] = std::min(Y[i], 0.0);
      if (norm(r, d.DELTA) > convergenceLimit) {
        outcome = corrector;
      } else {
        for (int i = 0; i < n; ++i) {
          Y[i] -= d.DELTA[i];
          YPRIME[i] -= d.cj * d.DELTA[i];
        }
      }
    }
    double err = 0.0;
    if (outcome == converged) {
      for (int i = 0; i < n; ++i) d.E[i] = Y[i] - y0[i];
      err = norm(r, d.E);
      if (r.c.errorNorm != nullptr) {
        for (int i = 0; i < n; ++i) d.DELTA[i] = 1.0 / d.WT[i];
        r.c.errorNorm(n, d.DELTA, d.E, err, std::sqrt(1.0 / n));
      }
      if (err <= 1.0) return 0;
    }
    // failed attempt: back to the start, smaller step
    *d.X = xold;
    for (int i = 0; i < n; ++i) {
      Y[i] = y0[i];
      YPRIME[i] = yp0[i];
    }
    bool giveUp;
    if (outcome == converged) {
      nef += 1;
      H *= std::max(0.1, std::min(0.5, 0.9 / (2.0 * err + 0.0001)));
      giveUp = !(std::fabs(H) >= hmin && nef < 10);
    } else if (outcome == singular) {
      nsf += 1;
      H *= 0.25;
      giveUp = !(nsf < 3 && std::fabs(H) >= hmin);
    } else if (outcome == residualStop) {
      giveUp = true;
    } else {
      ncf += 1;
      H *= 0.25;
      giveUp = !(ncf < 10 && std::fabs(H) >= hmin);
    }
    if (giveUp) {
      idid = ididNoConsistentStart;
      return 0;
    }
  }
}

// ---------------------------------------------------------------------------
// Small routines shared by the family

int DDAWTS(int* NEQ, int* IWT, double* RTOL, double* ATOL, double* Y, double* WT, double*,
           int*) {
  double rtoli = RTOL[0], atoli = ATOL[0];
  for (int i = 0; i < *NEQ; ++i) {
    if (*IWT != 0) {
      rtoli = RTOL[i];
      atoli = ATOL[i];
    }
    WT[i] = rtoli * std::fabs(Y[i]) + atoli;
  }
  return 0;
}

double DDANRM(int* NEQ, double* V, double* WT, double*, int*) {
  if (*NEQ < 1) return 0.0;
  double vmax = 0.0;
  for (int i = 0; i < *NEQ; ++i) vmax = std::max(vmax, std::fabs(V[i] / WT[i]));
  if (!(vmax > 0.0)) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < *NEQ; ++i) {
    const double q = (V[i] / WT[i]) / vmax;
    sum += q * q;
  }
  return vmax * std::sqrt(sum / *NEQ);
}

int DDATRP(double* TN, double* XOUT, double* YOUT, double* YPOUT, int* NEQ, int* KOLD,
           double* PHI, double* PSI) {
  const int n = *NEQ;
  const int koldp1 = *KOLD + 1;
  const double temp1 = *XOUT - *TN;
  for (int i = 0; i < n; ++i) {
    YOUT[i] = PHI[i];
    YPOUT[i] = 0.0;
  }
  double c = 1.0, d = 0.0, gamma = temp1 / PSI[0];
  for (int j = 2; j <= koldp1; ++j) {
    d = d * gamma + c / PSI[j - 2];
    c = c * gamma;
    gamma = (temp1 + PSI[j - 2]) / PSI[j - 1];
    const double* phi = PHI + static_cast<long long>(j - 1) * n;
    for (int i = 0; i < n; ++i) {
      YOUT[i] += c * phi[i];
      YPOUT[i] += d * phi[i];
    }
  }
  return 0;
}

int DDASLV(int* NEQ, double* DELTA, double* WM, int* IWM) {
  int job = 0;
  const int mtype = IWM[3];
  if (mtype == 3) return 0;
  if (mtype == 4 || mtype == 5) {
    int ml = IWM[0], mu = IWM[1];
    int lda = 2 * ml + mu + 1;
    DGBSL(WM, &lda, NEQ, &ml, &mu, IWM + 20, DELTA, &job);
    return 0;
  }
  DGESL(WM, NEQ, NEQ, IWM + 20, DELTA, &job);
  return 0;
}
