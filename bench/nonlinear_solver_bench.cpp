// The hybrid Newton iteration (TrvNL, by reverse communication) on the standard test
// problems beside MINPACK's hybrj (analytic Jacobian) and hybrd (differences) from
// Debian's cminpack: time per solve and, as counters, the residual evaluations and
// analytic Jacobians each takes and the distance of its root from scipy's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "solvers/hybrid_newton.h"
#include "solvers/safe_norms.h"
#include "tests/solvers/nonlinear_problems.h"
#ifdef TARVRUN_HAVE_CMINPACK
#include <cminpack.h>
#endif

namespace {

struct Counts {
  int residuals = 0, jacobians = 0;
  std::vector<double> x;
};

// Largest componentwise distance from the known root: x = (1.001, 0.998) against root (1, 1) gives
// 0.002. An empty root stands for the origin, so the norm of x itself is the distance.
double rootError(const NonlinearProblem& p, const std::vector<double>& x) {
  if (p.root.empty()) return safeEnorm(static_cast<int>(x.size()), x.data());
  double e = 0;
  for (size_t i = 0; i < x.size(); ++i) e = std::fmax(e, std::fabs(x[i] - p.root[i]));
  return e;
}

// Reverse communication: TrvNL never calls the problem itself but returns with a request in ido,
// and the loop answers it at the current x and calls again until ido is 0. What it remembers
// between calls lives in rwork and iwork, so both must stay untouched inside the loop.
Counts solveTrvNL(const NonlinearProblem& p, int method) {
  const int n = static_cast<int>(p.start.size());
  Counts c;
  c.x = p.start;
  std::vector<double> f(n), J(n * n), rwork(hybridRealWorkLength(n));
  std::vector<int> iwork(hybridStateWords + n);
  int ido = -1, info = 0;
  for (;;) {
    TrvNL(&ido, method, n, c.x.data(), f.data(), J.data(), 1e-10, 1e-10, &info, rwork.data(),
          static_cast<int>(rwork.size()), iwork.data(), nullptr, nullptr,
          iwork.data() + hybridStateWords, 0, 0);
    if (ido == 0) break;
    p.residual(n, c.x.data(), f.data());
    ++c.residuals;
    // A Jacobian request gets the residual as well, so it counts in both counters; hybrj's nfev
    // leaves its Jacobian calls out.
    if (ido == hybridJacobian) {
      p.jacobian(n, c.x.data(), J.data());
      ++c.jacobians;
    }
  }
  return c;
}

void report(benchmark::State& state, const NonlinearProblem& p, const Counts& c) {
  state.SetLabel(p.name);
  state.counters["residuals"] = c.residuals;
  state.counters["jacobians"] = c.jacobians;
  state.counters["root_error"] = rootError(p, c.x);
}

void trvnl(benchmark::State& state) {
  const NonlinearProblem p = nonlinearProblems()[state.range(0)];
  const int method = static_cast<int>(state.range(1));
  Counts c;
  // Each solve begins again at p.start, so the counts reported from the last one hold for a single
  // solve and don't add up over the iterations.
  for (auto _ : state) benchmark::DoNotOptimize(c = solveTrvNL(p, method));
  report(state, p, c);
}

#ifdef TARVRUN_HAVE_CMINPACK
// hybrj asks for one thing per call, f with iflag 1 or J with iflag 2, and the other array must be
// left as it is. A negative return value would stop the solver.
int withJacobian(void* data, int n, const double* x, double* f, double* J, int, int iflag) {
  auto* p = static_cast<const NonlinearProblem*>(data);
  if (iflag == 1) p->residual(n, x, f);
  if (iflag == 2) p->jacobian(n, x, J);
  return 0;
}
int residualOnly(void* data, int n, const double* x, double* f, int) {
  static_cast<const NonlinearProblem*>(data)->residual(n, x, f);
  return 0;
}

void minpack(benchmark::State& state) {
  const NonlinearProblem p = nonlinearProblems()[state.range(0)];
  const bool analytic = state.range(1) == 1;
  const int n = static_cast<int>(p.start.size());
  // r holds a packed upper triangle: n = 3 needs 6 elements.
  std::vector<double> f(n), J(n * n), diag(n, 1.0), r(n * (n + 1) / 2), qtf(n), w1(n), w2(n),
      w3(n), w4(n);
  Counts c;
  for (auto _ : state) {
    // The solvers overwrite x with their result, so the start point is restored before each solve.
    c.x = p.start;
    int nfev = 0, njev = 0;
    if (analytic)
      hybrj(withJacobian, const_cast<NonlinearProblem*>(&p), n, c.x.data(), f.data(), J.data(), n,
            1e-10, 100 * (n + 1), diag.data(), 1, 100.0, 0, &nfev, &njev, r.data(),
            static_cast<int>(r.size()), qtf.data(), w1.data(), w2.data(), w3.data(), w4.data());
    else
      hybrd(residualOnly, const_cast<NonlinearProblem*>(&p), n, c.x.data(), f.data(), 1e-10,
            200 * (n + 1), n - 1, n - 1, 0.0, diag.data(), 1, 100.0, 0, &nfev, J.data(), n,
            r.data(), static_cast<int>(r.size()), qtf.data(), w1.data(), w2.data(), w3.data(),
            w4.data());
    c.residuals = nfev;
    // Stays 0 for hybrd, whose difference evaluations are part of nfev instead.
    c.jacobians = njev;
    benchmark::DoNotOptimize(c.x.data());
  }
  report(state, p, c);
}
// Problems 0 ... 5; method 1 analytic (hybrj), 2 differences (hybrd).
BENCHMARK(minpack)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2}});
#endif

// Outside the conditional block, so these 12 cases run without cminpack too.
BENCHMARK(trvnl)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 2}});

}  // namespace
