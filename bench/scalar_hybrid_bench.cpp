// One-unknown systems through TrvNL as the water heater's blocks solve them (method 1,
// the residual and Jacobian given at the start, nominal 1, pivots, the work arrays kept
// from one solve to the next, each solve starting near the last root), with the
// one-unknown path and with the general iteration: time per solve and, as a counter, the
// solver calls each takes.
#include <benchmark/benchmark.h>

#include <cmath>

#include "solvers/hybrid_newton.h"

namespace {

// A wall's surface temperature from a heat balance with radiation, the kind of equation
// the blocks solve: the residual and its derivative at T (K).
void surfaceBalance(double T, double ambient, double* f, double* J) {
  const double sigma = 5.670374419e-8, emissivity = 0.9, h = 8.0, q = 400.0;
  const double t2 = T * T;
  *f = h * (T - ambient) + emissivity * sigma * (t2 * t2 - ambient * ambient * ambient * ambient) - q;
  *J = h + 4.0 * emissivity * sigma * t2 * T;
}

void solves(benchmark::State& state) {
  const bool scalarPath = state.range(0) != 0;
  static const char* const names[1] = {"wall.T"};
  const double nominal[1] = {1.0};
  double rwork[28] = {};
  int iwork[21] = {};
  double x = 330.0, f = 0, J = 0;
  double ambient = 290.0;
  long calls = 0, count = 0;
  ScalarHybridPathInUse = scalarPath;
  for (auto _ : state) {
    ambient = ambient > 300.0 ? 290.0 : ambient + 0.01;
    surfaceBalance(x, ambient, &f, &J);
    int ido = -11, info = 0;
    for (;;) {
      TrvNL(&ido, 1, 1, &x, &f, &J, 1e-8, 1e-10, &info, rwork, 28, iwork, nominal, names,
            iwork + 20, 0, 0);
      ++calls;
      if (ido <= 0) break;
      double unused = 0;
      surfaceBalance(x, ambient, &f, ido == hybridJacobian ? &J : &unused);
    }
    benchmark::DoNotOptimize(x);
    ++count;
  }
  ScalarHybridPathInUse = true;
  state.SetLabel(scalarPath ? "one-unknown path" : "general iteration");
  state.counters["calls_per_solve"] = static_cast<double>(calls) / static_cast<double>(count);
}

}  // namespace

BENCHMARK(solves)->Arg(0)->Arg(1);
