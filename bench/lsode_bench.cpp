// LSODE1, LSODE2 and LSODAR on the test models' equations (Robertson, van der Pol with
// mu = 1000, the harmonic oscillator, the bouncing ball), called through the kernels'
// callbacks as the integration driver calls them, with rtol = atol and finite-difference
// Jacobians. Reports per run the steps, the rejected steps (error-test and corrector
// failures), the f and Jacobian evaluations (iteration matrices), the crossing-function
// evaluations and the time per step, and next to them the counts of the classic ODEPACK
// codes on the same problem, tolerances and output (ref_steps, ref_f_evals,
// ref_jac_evals; absent where the reference code does not report them):
//  - LSODE1 and LSODE2: ODEPACK's LSODE run through GNU Octave 7.3's lsode ("non-stiff"
//    and "stiff"), f-evaluations counted in the callback less the one extra call Octave
//    makes at the start point; Octave reports neither steps nor Jacobians.
//  - LSODAR: ODEPACK's LSODA (LSODAR without its root finding) through scipy 1.10
//    odeint, its reported nst, nfe and nje.
// LSODE1 is not run on the stiff problems (its Adams steps stay inside the stability
// region: millions of steps), and the bouncing ball needs the root finding of LSODAR.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsode.h"
#include "common/simulator_state.h"
#include "tests/support/kernel_arguments.h"
#include "tests/models/common/test_problems.h"

namespace {

// The shared equations of the test problems in the kernels' callback convention.
int robertson(int*, double* t, double* y, double* yd, double*, int*) {
  robertsonDerivatives(*t, y, yd, robertsonRates);
  return 0;
}

int vanDerPol(int*, double* t, double* y, double* yd, double*, int*) {
  vanDerPolDerivatives(*t, y, yd, vanDerPolStiffMu);
  return 0;
}

int oscillator(int*, double* t, double* y, double* yd, double*, int*) {
  oscillatorDerivatives(*t, y, yd, 1.0);
  return 0;
}

int ball(int*, double* t, double* y, double* yd, double*, int*) {
  fallingBallDerivatives(*t, y, yd, standardGravity);
  return 0;
}

int ballHeight(int*, double*, double* y, double* g, double*, int*) {
  g[0] = y[0];
  return 0;
}

int noJacobian(int*, double*, double*, double*, int*, double*, int*) { return 1; }
int noRoots(int*, double*, double*, double*, double*, int*) { return 0; }

// Counts of a reference code; -1 where it reports none.
struct Reference {
  int steps, f, jac;
};
const Reference none = {-1, -1, -1};

struct Problem {
  OdeRhsCallback f;
  std::vector<double> y0;
  double tEnd;
  double tol;
  int ng;
  Reference lsode1, lsode2, lsodar;  // LSODE (Adams, BDF) and LSODA on this problem
};

const Problem problems[] = {
    {robertson, {1.0, 0.0, 0.0}, 4e5, 1e-8, 0, none, {-1, 1132, -1}, {605, 1143, 84}},
    {vanDerPol, {2.0, 0.0}, 3000.0, 1e-6, 0, none, {-1, 2388, -1}, {1305, 2549, 138}},
    {oscillator, {1.0, 0.0}, 2.0 * 3.141592653589793, 1e-10, 0, {-1, 146, -1}, {-1, 312, -1},
     {83, 169, 0}},
    {ball, {1.0, 0.0}, 3.0, 1e-10, 1, none, none, none},
};

struct Counts {
  int steps = 0, f = 0, jac = 0, roots = 0, rejected = 0;
};

// Integrates one problem with one method from start to end, going on after
// intermediate returns and restarting after each bounce of the ball.
Counts integrate(const Problem& p, int method) {
  currentState().kernels = KernelState{};
  KernelArguments a(p.y0, p.tol);
  a.info[infoVectorTolerance] = 1;
  if (method == 3) a.info[infoStiff] = 1;
  a.tout = p.tEnd;
  int ng = p.ng;
  a.sizeWork(method == 4 ? lsodarDoubleWorkLength(a.neq, ng, 0, 0)
                         : lsodeDoubleWorkLength(a.neq, method == 3, 0),
             method == 4 ? lsodarIntWorkLength(a.neq) : lsodeIntWorkLength(a.neq, method == 3));
  std::vector<int> jcross(ng > 0 ? ng : 1, -1), jroot(ng > 0 ? ng : 1, 0);
  Counts total;
  auto collect = [&]() {
    total.steps += a.idata.steps;
    total.f += a.idata.fEvaluations;
    total.jac += a.idata.jacobianEvaluations;
    total.roots += a.idata.rootEvaluations;
    total.rejected += a.idata.errorTestFailures + a.idata.convergenceFailures;
  };
  for (int k = 0; k < 1000000; ++k) {
    KernelCall c = a.call(currentState().kernels);
    c.f = p.f;
    c.jac = noJacobian;
    c.g = ng > 0 ? ballHeight : noRoots;
    c.NG = &ng;
    c.JCROSS = jcross.data();
    c.JROOT = jroot.data();
    const int r = method == 4 ? RPDOC1(c) : RPDOB1(c);
    if (r != 0) break;
    if (a.idid == -1) {
      a.info[infoStart] = 1;
      continue;
    }
    if (a.idid == 4) {
      // bounce: v := -0.8 v, restart
      collect();
      a.y[1] = -0.8 * a.y[1];
      a.info[infoStart] = 0;
      continue;
    }
    if (a.idid < 0 || a.idid == 3) break;
  }
  collect();
  return total;
}

void runMethod(benchmark::State& state) {
  const Problem& p = problems[state.range(0)];
  const int method = static_cast<int>(state.range(1));
  Counts c;
  for (auto _ : state) {
    c = integrate(p, method);
    benchmark::DoNotOptimize(c);
  }
  state.counters["steps"] = c.steps;
  state.counters["f_evals"] = c.f;
  state.counters["jac_evals"] = c.jac;
  state.counters["g_evals"] = c.roots;
  state.counters["rejected"] = c.rejected;
  const Reference& ref = method == 2 ? p.lsode1 : method == 3 ? p.lsode2 : p.lsodar;
  if (ref.steps >= 0) state.counters["ref_steps"] = ref.steps;
  if (ref.f >= 0) state.counters["ref_f_evals"] = ref.f;
  if (ref.jac >= 0) state.counters["ref_jac_evals"] = ref.jac;
  // time per step: iterations * steps per iteration, inverted
  state.counters["time_per_step"] = benchmark::Counter(
      static_cast<double>(c.steps) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Problems: 0 Robertson, 1 van der Pol, 2 oscillator, 3 bouncing ball.
// Methods: 2 LSODE1 (Adams; only on the non-stiff problems), 3 LSODE2, 4 LSODAR.
BENCHMARK(runMethod)
    ->ArgNames({"problem", "method"})
    ->Args({0, 3})
    ->Args({0, 4})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({2, 4})
    ->Args({3, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
