// DEABM, DOPRI5 and DOPRI8 on the Arenstorf orbit (one period) and the harmonic
// oscillator (omega 2, t = 0 .. 10), called through the kernels' callbacks in interval
// mode with a single output point at the end and rtol = atol. Reports per run the steps,
// the f evaluations, the error at the end (Arenstorf: the largest deviation of the end
// state from the start; oscillator: |x(10) - cos 20|) and the time per step, and next to
// them the same counts of scipy 1.10's solve_ivp on the same problem and tolerances with
// the peer method (DOPRI5: RK45, DOPRI8: DOP853, DEABM: LSODA): ref_steps, ref_f_evals,
// ref_error. Compare accuracy for accuracy: a method that reaches a smaller error with a
// few more evaluations is not behind.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "integration/kernels/deabm.h"
#include "integration/kernels/dopri.h"
#include "integration/kernels/kernel_state.h"
#include "tests/support/kernel_arguments.h"

namespace {

int evaluations = 0;

constexpr double mu = 0.012277471;
const double arenstorfStart[4] = {0.994, 0.0, 0.0, -2.00158510637908252240537862224};
constexpr double arenstorfPeriod = 17.0652165601579625588917206249;

int arenstorf(int*, double*, double* u, double* ud, double*, int*) {
  ++evaluations;
  const double mp = 1.0 - mu;
  const double d1 = std::pow((u[0] + mu) * (u[0] + mu) + u[1] * u[1], 1.5);
  const double d2 = std::pow((u[0] - mp) * (u[0] - mp) + u[1] * u[1], 1.5);
  ud[0] = u[2];
  ud[1] = u[3];
  ud[2] = u[0] + 2.0 * u[3] - mp * (u[0] + mu) / d1 - mu * (u[0] - mp) / d2;
  ud[3] = u[1] - 2.0 * u[2] - mp * u[1] / d1 - mu * u[1] / d2;
  return 0;
}

int oscillator(int*, double*, double* y, double* yd, double*, int*) {
  ++evaluations;
  yd[0] = y[1];
  yd[1] = -4.0 * y[0];
  return 0;
}

enum Problem { problemArenstorf, problemOscillator };
enum Method { methodDeabm = 1, methodDopri5 = 5, methodDopri8 = 6 };

// scipy solve_ivp counts: {steps, f evaluations, error} per problem, peer method and
// tolerance 1e-6, 1e-8, 1e-10.
struct Reference {
  double steps, fEvals, error;
};
const Reference references[2][3][3] = {
    {// Arenstorf
     {{397, 881, 0.04296686276677228}, {634, 1365, 0.0018606336926825734},
      {891, 1881, 4.052732562160863e-06}},  // LSODA
     {{132, 1004, 0.01626601002381095}, {320, 2114, 0.00014753051782316617},
      {794, 4772, 3.271449762684564e-06}},  // RK45
     {{66, 1070, 0.006908896934027076}, {106, 1778, 8.433697150694863e-05},
      {176, 2870, 1.2838125627162578e-06}}},  // DOP853
    {// oscillator
     {{119, 241, 4.642500337270761e-06}, {184, 373, 2.8879746033494413e-07},
      {226, 455, 1.0495099789231688e-09}},  // LSODA
     {{78, 470, 5.590310447500801e-06}, {195, 1172, 3.8126400425664286e-08},
      {491, 2948, 3.1091168528618596e-10}},  // RK45
     {{20, 242, 1.9628529936976946e-06}, {34, 410, 2.352520350745735e-08},
      {59, 710, 2.460122661140929e-10}}},  // DOP853
};

struct Outcome {
  int steps = 0;
  int fEvals = 0;
  double error = 0.0;
};

Outcome integrate(Problem problem, Method method, double tol) {
  const int n = problem == problemArenstorf ? 4 : 2;
  std::vector<double> y = problem == problemArenstorf
                              ? std::vector<double>(arenstorfStart, arenstorfStart + 4)
                              : std::vector<double>{1.0, 0.0};
  const double end = problem == problemArenstorf ? arenstorfPeriod : 10.0;
  KernelArguments a(y, tol, true);
  a.tout = end;
  a.sizeWork(std::max<long long>(deabmRealWork(n), 12 * n + 3), deabmIntWork);
  KernelState saved{};
  saved.dopri5FirstCall = saved.dopri8FirstCall = 1;
  KernelCall c = a.call(saved);
  c.f = problem == problemArenstorf ? arenstorf : oscillator;
  evaluations = 0;
  for (int k = 0; k < 1000 && a.t != end; ++k) {
    const int result = method == methodDeabm    ? RPDOA1(c)
                       : method == methodDopri5 ? RPDOL1(c)
                                                : RPDOM1(c);
    if (result != 0) break;
    if (a.idid < 0) a.info[infoStart] = 1;  // go on after warnings, as the driver does
  }
  y = a.y;
  Outcome o;
  o.steps = a.idata.steps;
  o.fEvals = evaluations;
  if (problem == problemArenstorf) {
    for (int i = 0; i < 4; ++i) o.error = std::max(o.error, std::fabs(y[i] - arenstorfStart[i]));
  } else {
    o.error = std::fabs(y[0] - std::cos(20.0));
  }
  return o;
}

void runCase(benchmark::State& state, Problem problem, Method method) {
  const int tolIndex = static_cast<int>(state.range(0));
  const double tol = std::pow(10.0, -6 - 2 * tolIndex);
  Outcome o;
  for (auto _ : state) {
    o = integrate(problem, method, tol);
    benchmark::DoNotOptimize(o);
  }
  const int peer = method == methodDeabm ? 0 : method == methodDopri5 ? 1 : 2;
  const Reference& ref = references[problem][peer][tolIndex];
  state.counters["tol"] = tol;
  state.counters["steps"] = o.steps;
  state.counters["f_evals"] = o.fEvals;
  state.counters["error"] = o.error;
  state.counters["ref_steps"] = ref.steps;
  state.counters["ref_f_evals"] = ref.fEvals;
  state.counters["ref_error"] = ref.error;
  state.counters["time_per_step"] = benchmark::Counter(
      static_cast<double>(o.steps) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ArenstorfDeabm(benchmark::State& s) { runCase(s, problemArenstorf, methodDeabm); }
void BM_ArenstorfDopri5(benchmark::State& s) { runCase(s, problemArenstorf, methodDopri5); }
void BM_ArenstorfDopri8(benchmark::State& s) { runCase(s, problemArenstorf, methodDopri8); }
void BM_OscillatorDeabm(benchmark::State& s) { runCase(s, problemOscillator, methodDeabm); }
void BM_OscillatorDopri5(benchmark::State& s) { runCase(s, problemOscillator, methodDopri5); }
void BM_OscillatorDopri8(benchmark::State& s) { runCase(s, problemOscillator, methodDopri8); }

// Argument: tolerance index 0, 1, 2 for 1e-6, 1e-8, 1e-10.
BENCHMARK(BM_ArenstorfDeabm)->DenseRange(0, 2);
BENCHMARK(BM_ArenstorfDopri5)->DenseRange(0, 2);
BENCHMARK(BM_ArenstorfDopri8)->DenseRange(0, 2);
BENCHMARK(BM_OscillatorDeabm)->DenseRange(0, 2);
BENCHMARK(BM_OscillatorDopri5)->DenseRange(0, 2);
BENCHMARK(BM_OscillatorDopri8)->DenseRange(0, 2);

}  // namespace
