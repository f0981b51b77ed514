// The dense linear solver on the model's case: a 40 x 40 system solved through the named
// entry with mode 3 (equilibration, then QR with column pivoting). First solves with the
// factorisation, then repeated solves with the kept factorisation, beside LAPACK's dgesv
// (factorise and solve) and dgetrs (solve only) on the same system. Counters: the
// factorisations per solve and the largest difference from dgesv's solution.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "solvers/dense_linear_solver.h"
#include "solvers/lapack_blas.h"

namespace {

constexpr int order = 40;

// A regular system of the model's size: diagonally dominant with entries of mixed
// magnitudes by row, so that the equilibration has work to do.
struct System {
  std::vector<double> A, b, reference;
  System() : A(order * order), b(order), reference(order) {
    std::mt19937_64 random(40);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (int j = 0; j < order; ++j)
      for (int i = 0; i < order; ++i)
        A[i + j * order] = uniform(random) + (i == j ? order : 0.0);
    for (int i = 0; i < order; ++i) {
      const double rowScale = std::pow(10.0, (i % 7) - 3);
      for (int j = 0; j < order; ++j) A[i + j * order] *= rowScale;
      b[i] = uniform(random) * rowScale;
    }
    std::vector<double> lu = A;
    std::vector<int> ipiv(order);
    reference = b;
    int n = order, one = 1, info = 0;
    dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
    dgetrs_("N", &n, &one, lu.data(), &n, ipiv.data(), reference.data(), &n, &info, 1);
  }
};

// The solver's state for one system: work, iwork, the state word.
struct SolverState {
  std::vector<double> work = std::vector<double>(order * order + 6 * order);
  std::vector<int> iwork = std::vector<int>(2 * order + 1);
  int state = 0;
  int factorisations = 0;
};

void solve(System& s, SolverState& st, std::vector<double>& x, int mode) {
  int sysnum = 1, lda = order, n = order, printSwitch = 0, debugFlags = 0, failed = 0;
  double time = 0.0;
  if (st.state == 0) ++st.factorisations;
  solveLinearSystemNamed(&sysnum, &mode, s.A.data(), &lda, &n, x.data(), &time, &printSwitch,
                         &debugFlags, st.work.data(), st.iwork.data(), &st.state, nullptr,
                         &failed);
}

double difference(const std::vector<double>& x, const std::vector<double>& reference) {
  double d = 0.0;
  for (int i = 0; i < order; ++i) d = std::fmax(d, std::fabs(x[i] - reference[i]));
  return d;
}

// Mode 3 (the model's) or mode 2 (LU after equilibration); kept: only the first
// iteration factorises.
void denseSolve(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const bool kept = state.range(1) != 0;
  System s;
  SolverState st;
  std::vector<double> x(order);
  int64_t solves = 0;
  for (auto _ : state) {
    if (!kept) st.state = 0;
    x = s.b;
    solve(s, st, x, mode);
    benchmark::DoNotOptimize(x.data());
    ++solves;
  }
  state.SetLabel(kept ? "kept factorisation" : "factorise and solve");
  state.counters["factorisations_per_solve"] =
      static_cast<double>(st.factorisations) / static_cast<double>(solves);
  state.counters["difference_from_dgesv"] = difference(x, s.reference);
}
BENCHMARK(denseSolve)->ArgNames({"mode", "kept"})->Args({3, 0})->Args({3, 1})->Args({2, 0})->Args({2, 1});

// The reference: LAPACK's LU factorisation and solve, and the solve alone.
void lapackReference(benchmark::State& state) {
  const bool solveOnly = state.range(0) != 0;
  System s;
  std::vector<double> lu = s.A, x(order);
  std::vector<int> ipiv(order);
  int n = order, one = 1, info = 0;
  dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
  for (auto _ : state) {
    x = s.b;
    if (!solveOnly) {
      lu = s.A;
      dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
    }
    dgetrs_("N", &n, &one, lu.data(), &n, ipiv.data(), x.data(), &n, &info, 1);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetLabel(solveOnly ? "dgetrs" : "dgesv");
  state.counters["difference_from_dgesv"] = difference(x, s.reference);
}
BENCHMARK(lapackReference)->ArgNames({"solve_only"})->Arg(0)->Arg(1);

}  // namespace
