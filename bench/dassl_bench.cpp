// DASSL on the test models' equations (Robertson as an ODE and as a DAE with the mass
// balance as its third equation, van der Pol with mu = 1000), called through the kernel's
// callbacks as the integration driver calls it, with rtol = atol, finite-difference
// iteration matrices and one output at the end; LSODAR on the ODE forms beside it for
// comparison. Reports per run the steps, the rejected steps (error-test and corrector
// failures), the residual or right-hand-side evaluations, the iteration matrices and the
// time per step.
#include <benchmark/benchmark.h>

#include <vector>

#include "integration/kernels/dassl.h"
#include "integration/kernels/lsodar.h"
#include "common/simulator_state.h"
#include "tests/support/kernel_arguments.h"
#include "tests/models/common/test_problems.h"

namespace {

int robertsonOde(int*, double* t, double* y, double* yp, double* delta, int*, double*, int*) {
  robertsonDerivatives(*t, y, delta, robertsonRates);
  for (int i = 0; i < 3; ++i) delta[i] -= yp[i];
  return 0;
}

int robertsonDae(int*, double* t, double* y, double* yp, double* delta, int*, double*, int*) {
  double f[3];
  robertsonDerivatives(*t, y, f, robertsonRates);
  delta[0] = f[0] - yp[0];
  delta[1] = f[1] - yp[1];
  delta[2] = y[0] + y[1] + y[2] - 1.0;
  return 0;
}

int vanDerPolOde(int*, double* t, double* y, double* yp, double* delta, int*, double*, int*) {
  vanDerPolDerivatives(*t, y, delta, vanDerPolStiffMu);
  for (int i = 0; i < 2; ++i) delta[i] -= yp[i];
  return 0;
}

int robertsonRhs(int*, double* t, double* y, double* yd, double*, int*) {
  robertsonDerivatives(*t, y, yd, robertsonRates);
  return 0;
}

int vanDerPolRhs(int*, double* t, double* y, double* yd, double*, int*) {
  vanDerPolDerivatives(*t, y, yd, vanDerPolStiffMu);
  return 0;
}

int noDaeJacobian(int*, double*, double*, double*, double*, int*, double*, double*, int*) {
  return 1;
}
int noJacobian(int*, double*, double*, double*, int*, double*, int*) { return 1; }

struct Problem {
  DaeResidualCallback res;  // DASSL
  OdeRhsCallback f;         // LSODAR (null: not an ODE)
  std::vector<double> y0, yp0;
  double tEnd;
  double tol;
};

const Problem problems[] = {
    {robertsonOde, robertsonRhs, {1.0, 0.0, 0.0}, {-0.04, 0.04, 0.0}, 4e5, 1e-8},
    {robertsonDae, nullptr, {1.0, 0.0, 0.0}, {-0.04, 0.04, 0.0}, 4e5, 1e-8},
    {vanDerPolOde, vanDerPolRhs, {2.0, 0.0}, {0.0, -2.0}, 3000.0, 1e-6},
};

struct Counts {
  int steps = 0, f = 0, jac = 0, rejected = 0;
};

Counts integrate(const Problem& p, bool lsodar) {
  currentState().kernels = KernelState{};
  KernelArguments a(p.y0, p.tol);
  std::vector<double> yp = p.yp0;
  a.info[infoVectorTolerance] = 1;
  a.tout = p.tEnd;
  a.sizeWork(lsodar ? lsodarDoubleWorkLength(a.neq, 0, 0, 0) : dasslDoubleWorkLength(a.neq, 0, 5),
             lsodar ? lsodarIntWorkLength(a.neq) : dasslIntWorkLength(a.neq));
  int ng = 0, jcross = 0, jroot = 0;
  for (int k = 0; k < 1000000; ++k) {
    KernelCall c = a.call(currentState().kernels);
    c.res = p.res;
    c.daeJac = noDaeJacobian;
    c.f = p.f;
    c.jac = noJacobian;
    c.YPRIME = yp.data();
    c.NG = &ng;
    c.JCROSS = &jcross;
    c.JROOT = &jroot;
    const int r = lsodar ? RPDOC1(c) : RPDAA1(c);
    if (r != 0) break;
    if (a.idid == -1) {
      a.info[infoStart] = 1;
      continue;
    }
    if (a.idid < 0 || a.idid == 3) break;
  }
  Counts total;
  total.steps = a.idata.steps;
  total.f = a.idata.fEvaluations;
  total.jac = a.idata.jacobianEvaluations;
  total.rejected = a.idata.errorTestFailures + a.idata.convergenceFailures;
  return total;
}

void runMethod(benchmark::State& state) {
  const Problem& p = problems[state.range(0)];
  const bool lsodar = state.range(1) == 4;
  Counts c;
  for (auto _ : state) {
    c = integrate(p, lsodar);
    benchmark::DoNotOptimize(c);
  }
  state.counters["steps"] = c.steps;
  state.counters["f_evals"] = c.f;
  state.counters["jac_evals"] = c.jac;
  state.counters["rejected"] = c.rejected;
  state.counters["time_per_step"] = benchmark::Counter(
      static_cast<double>(c.steps) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Problems: 0 Robertson (ODE), 1 Robertson (DAE), 2 van der Pol.
// Methods: 8 DASSL, 4 LSODAR (ODE forms only).
BENCHMARK(runMethod)
    ->ArgNames({"problem", "method"})
    ->Args({0, 8})
    ->Args({0, 4})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Args({2, 4})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
