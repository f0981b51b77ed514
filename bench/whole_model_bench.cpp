// The built-in water heater's day as the main job runs it: LSODAR from 0 to 86400 s with
// 100 output intervals, the shipped draw profile, the result file written (MAT level 4,
// float rows, states, auxiliaries and aliases). Reports
//  - steps, f evaluations (the Jacobian's difference columns included) and Jacobian
//    evaluations of the run, and the model's evaluation calls (modelEntry, every level);
//  - model_us_per_call: time inside modelEntry per call;
//  - share_waterBaseProp_ph, share_rho_ph_der, share_T_ph_der: the shares of the model's
//    time spent in these water-property functions, with their calls and time per call;
//  - share_outside_model: the share of the run spent outside modelEntry (driver, kernel,
//    callbacks and result rows).
// The four functions are timed, not counted and estimated: the link replaces every call of
// them from other object files by a wrapper of this file (ld --wrap, see CMakeLists.txt)
// that reads a steady clock around the real function. clock_pair_ns is the cost of one
// such pair of clock reads, included in the times of the wrapped calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_simulation.h"
#include "model/functions/if97_water_properties.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Time and calls of one wrapped function.
struct Timing {
  long calls = 0;
  double seconds = 0.0;
};
Timing modelTiming, baseTiming, rhoTiming, temperatureTiming;

// Adds the time since start to a timing on leaving the scope (also when a model error
// unwinds through the wrapped function).
struct TimedScope {
  Timing& timing;
  Clock::time_point start = Clock::now();
  explicit TimedScope(Timing& t) : timing(t) {}
  ~TimedScope() {
    timing.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++timing.calls;
  }
};

}  // namespace

// The wrapper of one function: ld --wrap sends every call of the symbol from another
// object file to __wrap_<symbol>, which times the call of the real function,
// __real_<symbol>.
#define TIMED_WRAPPER(result, symbol, timing, parameters, arguments) \
  extern "C" result __real_##symbol parameters;                     \
  extern "C" result __wrap_##symbol parameters {                    \
    TimedScope scope(timing);                                       \
    return __real_##symbol arguments;                               \
  }

TIMED_WRAPPER(int, _Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_, modelTiming,
              (int* requestLevel, int* callStatus, double* time, double* X, double* XD,
               double* U, double* DP, int* IP, int* LP, double* F, double* Y, double* W,
               double* Z, double* DUSER, int* control, char** strings, int* IERR),
              (requestLevel, callStatus, time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER, control,
               strings, IERR))
TIMED_WRAPPER(IF97BaseTwoPhase*,
              _ZN8Modelica5Media5Water14IF97_Utilities16waterBaseProp_phEP16IF97BaseTwoPhaseddii,
              baseTiming, (IF97BaseTwoPhase * aux, double p, double h, int phase, int region),
              (aux, p, h, phase, region))
TIMED_WRAPPER(double, _ZN8Modelica5Media5Water14IF97_Utilities10rho_ph_derEdd16IF97BaseTwoPhasedd,
              rhoTiming, (double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der),
              (p, h, aux, p_der, h_der))
TIMED_WRAPPER(double, _ZN8Modelica5Media5Water14IF97_Utilities8T_ph_derEdd16IF97BaseTwoPhasedd,
              temperatureTiming,
              (double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der),
              (p, h, aux, p_der, h_der))

namespace {

constexpr double dayLength = 86400.0;   // s
constexpr int outputIntervals = 100;     // the input file's default nInterval

// A temporary working directory holding the shipped draw profile; the process works in
// it while the object lives, since the model opens the profile by its plain name.
struct WorkingDirectory {
  fs::path path;
  fs::path previous = fs::current_path();
  WorkingDirectory() {
    char pattern[] = "/tmp/tarvrun-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path = pattern;
    fs::copy_file(fs::path(TARVRUN_SOURCE_DIR) / "model/data/StorageTankDrawProfile.txt",
                  path / "StorageTankDrawProfile.txt");
    fs::current_path(path);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(previous, ignored);
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// The cost of one pair of clock reads, as a wrapper makes it.
double clockPairSeconds() {
  constexpr int pairs = 1000000;
  Timing t;
  const Clock::time_point start = Clock::now();
  for (int k = 0; k < pairs; ++k) {
    TimedScope scope(t);
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / pairs;
}

void waterHeaterDay(benchmark::State& state) {
  WorkingDirectory dir;
  double runSeconds = 0.0;
  for (auto _ : state) {
    BenchSimulation day(methodLSODAR, dayLength, outputIntervals, 0.0, "trres.mat");
    if (!day.ok) {
      state.SkipWithError("set-up failed");
      return;
    }
    modelTiming = baseTiming = rhoTiming = temperatureTiming = Timing{};
    const Clock::time_point start = Clock::now();
    const bool finished = day.run();
    runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(runSeconds);
    if (!finished) {
      state.SkipWithError("the day did not reach its stop time");
      return;
    }
    state.counters["steps"] = BenchSimulation::steps();
    state.counters["f_evals"] = BenchSimulation::fEvaluations();
    state.counters["jac_evals"] = BenchSimulation::jacobians();
    state.counters["rows"] = driver::state().stats.outputPoints;
  }
  const double model = modelTiming.seconds;
  state.counters["model_calls"] = static_cast<double>(modelTiming.calls);
  state.counters["model_us_per_call"] = 1e6 * model / static_cast<double>(modelTiming.calls);
  state.counters["share_outside_model"] = (runSeconds - model) / runSeconds;
  const struct {
    const char* name;
    const Timing& timing;
  } functions[] = {{"waterBaseProp_ph", baseTiming},
                   {"rho_ph_der", rhoTiming},
                   {"T_ph_der", temperatureTiming}};
  for (const auto& f : functions) {
    const std::string name = f.name;
    state.counters["calls_" + name] = static_cast<double>(f.timing.calls);
    state.counters["share_" + name] = f.timing.seconds / model;
    if (f.timing.calls > 0)
      state.counters["us_per_" + name] = 1e6 * f.timing.seconds / static_cast<double>(f.timing.calls);
  }
  state.counters["clock_pair_ns"] = 1e9 * clockPairSeconds();
}
BENCHMARK(waterHeaterDay)
    ->Name("waterHeater/day")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
