// The inline Newton routine of the inline DASSL: the code of an inline-integrated model
// calls it while AATRFI evaluates the model, to solve the model's discretised equations
// for one step. It reads the inline context that the kernel published, keeps its own
// state in the same context, and answers by reverse communication: after each request
// the model evaluates its residuals at the current values and calls again.
#include <algorithm>
#include <cmath>

#include "integration/kernels/dassl.h"
#include "solvers/dense_lu.h"
#include "integration/kernels/kernel_state.h"

namespace {

// Element of the kernel's vectors that unknown j updates: +k Y(k), -k YPRIME(k).
double& unknown(const InlineNewtonWork& w, int j) {
  const int k = w.index[j];
  return k > 0 ? w.y[k - 1] : w.yprime[-k - 1];
}

// Weight of unknown j: the error weight of its Y element; a derivative moves Y by CJI
// times its own change.
double weightOf(const InlineDasslContext& ctx, const InlineNewtonWork& w, int j) {
  const int k = std::abs(w.index[j]);
  const double wt = w.area[ctx.weightPosition - 1 + k - 1];
  const double cji = w.area[ctx.scalarPosition - 1];
  return w.index[j] > 0 ? wt : wt / cji;
}

// Increment of unknown j for a difference column (the perturbation rule of RPDAZ8).
double increment(const InlineDasslContext& ctx, const InlineNewtonWork& w, int j) {
  const double v = unknown(w, j);
  double del = std::sqrt(ctx.uround) * std::max(std::fabs(v), std::fabs(weightOf(ctx, w, j)));
  if (v < 0.0) del = -del;
  return (v + del) - v;
}

int finish(InlineDasslContext& ctx, InlineNewtonResult& result, int status) {
  result.status = status;
  result.iterations = ctx.iterations;
  result.matrices = ctx.matrices;
  ctx.request = inlineRequestFinished;
  return inlineRequestFinished;
}

// Solves with the matrix, updates the unknowns and tests convergence.
int correct(InlineDasslContext& ctx, InlineNewtonWork& w, InlineNewtonResult& result) {
  int n = w.n, job = 0;
  DGESL(w.matrix, &n, &n, w.pivots, w.residual, &job);
  double vmax = 0.0, sum = 0.0;
  for (int j = 0; j < w.n; ++j) {
    unknown(w, j) -= w.residual[j];
    vmax = std::max(vmax, std::fabs(w.residual[j] / weightOf(ctx, w, j)));
  }
  for (int j = 0; j < w.n && vmax > 0.0; ++j) {
    const double q = w.residual[j] / weightOf(ctx, w, j) / vmax;
    sum += q * q;
  }
  const double delnrm = vmax > 0.0 ? vmax * std::sqrt(sum / w.n) : 0.0;
  ctx.iterations += 1;
  if (delnrm <= 100.0 * ctx.uround) return finish(ctx, result, inlineNewtonConverged);
  const int m = ctx.iterations - 1;
  if (m == 0) {
    ctx.oldNorm = delnrm;
  } else {
    const double rate = std::pow(delnrm / ctx.oldNorm, 1.0 / m);
    if (rate > 0.9) {
      ctx.status = 1;
      return finish(ctx, result, inlineNewtonFailed);
    }
    ctx.s = rate / (1.0 - rate);
  }
  if (ctx.s * delnrm <= 0.33) return finish(ctx, result, inlineNewtonConverged);
  if (ctx.iterations >= ctx.maxIterations) {
    ctx.status = 1;
    return finish(ctx, result, inlineNewtonFailed);
  }
  result.status = inlineNewtonContinue;
  ctx.request = inlineRequestIteration;
  return inlineRequestIteration;
}

}  // namespace

int inlineNewton(InlineDasslContext& ctx, InlineNewtonWork& w, InlineNewtonResult& result) {
  switch (ctx.request) {
    case inlineRequestFirst:
    case inlineRequestIteration:
      // residuals at the current values: a new matrix first when one is due
      if (ctx.jcalc == -1) {
        for (int j = 0; j < w.n; ++j) w.base[j] = w.residual[j];
        ctx.column = 1;
        ctx.savedValue = unknown(w, 0);
        ctx.perturbation = increment(ctx, w, 0);
        unknown(w, 0) += ctx.perturbation;
        ctx.request = inlineRequestColumn;
        return inlineRequestColumn;
      }
      return correct(ctx, w, result);
    case inlineRequestColumn: {
      const int j = ctx.column - 1;
      unknown(w, j) = ctx.savedValue;
      double* col = w.matrix + static_cast<long long>(j) * w.n;
      for (int i = 0; i < w.n; ++i) col[i] = (w.residual[i] - w.base[i]) / ctx.perturbation;
      if (ctx.column < w.n) {
        ctx.column += 1;
        ctx.savedValue = unknown(w, j + 1);
        ctx.perturbation = increment(ctx, w, j + 1);
        unknown(w, j + 1) += ctx.perturbation;
        return inlineRequestColumn;
      }
      ctx.column = 0;
      int n = w.n, info = 0;
      DGEFA(w.matrix, &n, &n, w.pivots, &info);
      ctx.matrices += 1;
      ctx.jcalc = 0;
      ctx.cjiold = w.area[ctx.scalarPosition - 1];
      ctx.s = 100.0;
      if (info != 0) {
        ctx.status = 3;
        return finish(ctx, result, inlineNewtonFailed);
      }
      for (int i = 0; i < w.n; ++i) w.residual[i] = w.base[i];
      return correct(ctx, w, result);
    }
    default:
      // a new solve: the model evaluates its residuals at the predicted values first
      ctx.iterations = 0;
      ctx.matrices = 0;
      ctx.column = 0;
      ctx.status = 0;
      result = InlineNewtonResult{inlineNewtonContinue, 0, 0};
      ctx.request = inlineRequestFirst;
      return inlineRequestFirst;
  }
}
