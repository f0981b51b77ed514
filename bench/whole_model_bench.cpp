// The built-in water heater's day in-process, with the main job's stop time and largest
// step but the input file's tolerance (1e-4) and output grid (100 intervals): the program's
// own driver (simulatorRun) writes the input file with -i, the stop time is set to 86400 s
// and the largest step to 10 s, and -s simulates with the model's default method (LSODAR), the
// shipped draw profile and the result file (MAT level 4, float rows, states, auxiliaries
// and aliases); the program's messages go to /dev/null. The -s run is timed as a whole
// (input file, initial values, integration, result rows, final state). The day runs
// twice: with the model's Jacobian column groups (groups:1) and with them withdrawn from
// the run time (groups:0, every difference Jacobian column by column). Reports
//  - steps, f evaluations (the Jacobian's difference columns included), Jacobian
//    evaluations and result rows of the run, and the model's evaluation calls (modelEntry,
//    every request level);
//  - cpu_s: the process's CPU time of the -s run;
//  - model_us_per_call: time inside modelEntry per call;
//  - share_waterBaseProp_ph, share_rho_ph_der, share_T_ph_der: the shares of the model's
//    time spent in these water-property functions, with their calls and time per call;
//  - share_outside_model: the share of the run spent outside modelEntry (driver, kernel,
//    callbacks, result rows, files).
// The four functions are timed, not counted and estimated: the link replaces every call of
// them from other object files by a wrapper of this file (ld --wrap, see CMakeLists.txt)
// that reads a steady clock around the real function. clock_pair_ns is the measured cost
// of one wrapper's clock reads; the figures have it taken out: half of it from each timed
// call (the part inside its interval), all of it from the time of the calls around it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/model_control.h"
#include "common/simulator_state.h"
#include "integration/driver_vectors.h"
#include "model/functions/if97_water_properties.h"
#include "shell/simulator_main.h"
#include "silent_run.h"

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

// groups:0 withdraws the column groups right after the block definition hands them to
// the run time (every call of blockB goes through this wrapper, as modelEntry's does).
namespace {
bool hideColumnGroups = false;
}  // namespace
extern "C" int __real__Z6blockBPiS_S_S_PdS0_S0_S0_S_S_S0_S_PPcS_(
    int* iopt, int* INFO, int* SIG, int* DIM, double* time, double* x0, double* xd0, double* DP,
    int* IP, int* LP, double* work, int* blockArea, char** stringParameters, int* IERR);
extern "C" int __wrap__Z6blockBPiS_S_S_PdS0_S0_S0_S_S_S0_S_PPcS_(
    int* iopt, int* INFO, int* SIG, int* DIM, double* time, double* x0, double* xd0, double* DP,
    int* IP, int* LP, double* work, int* blockArea, char** stringParameters, int* IERR) {
  const int result = __real__Z6blockBPiS_S_S_PdS0_S0_S0_S_S_S0_S_PPcS_(
      iopt, INFO, SIG, DIM, time, x0, xd0, DP, IP, LP, work, blockArea, stringParameters, IERR);
  if (hideColumnGroups) {
    JacobianColumnGroups = nullptr;
    JacobianColumnGroupsLength = 0;
  }
  return result;
}

namespace {

// The process's CPU time in seconds.
double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

// Sets in the input file that -i wrote two of the main job's settings: the stop time a
// day, the largest step 10 s. False when a setting's line was not found.
bool setMainJobSettings() {
  std::ifstream in("trin.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string edited = text.str();
  for (const auto& [name, value] : {std::pair{"StopTime", "86400"}, std::pair{"hmax", "10"}}) {
    const std::string before = edited;
    edited = std::regex_replace(before, std::regex(std::string("\n( *)0( +# ") + name + " )"),
                                std::string("\n$01") + value + "$2",
                                std::regex_constants::format_first_only);
    if (edited == before) return false;
  }
  std::ofstream("trin.txt") << edited;
  return true;
}

void waterHeaterDay(benchmark::State& state) {
  WorkingDirectory dir;
  if (runSilently({"tarvrun", "-i"}) != 0 || !setMainJobSettings()) {
    state.SkipWithError("writing the input file failed");
    return;
  }
  double runSeconds = 0.0, cpuSeconds = 0.0;
  hideColumnGroups = state.range(0) == 0;
  for (auto _ : state) {
    modelTiming = baseTiming = rhoTiming = temperatureTiming = Timing{};
    const Clock::time_point start = Clock::now();
    const double cpuStart = processSeconds();
    const int code = runSilently({"tarvrun", "-s"});
    cpuSeconds = processSeconds() - cpuStart;
    runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(runSeconds);
    if (code != 0) {
      state.SkipWithError("the simulation failed");
      return;
    }
  }
  // The run's counts, as the end report prints them.
  const IntegrationStatistics& stats = driver::state().stats;
  state.counters["steps"] = stats.steps;
  state.counters["f_evals"] = stats.fEvaluations;
  state.counters["jac_evals"] = stats.jacobianEvaluations;
  state.counters["rows"] = stats.outputPoints;
  state.counters["cpu_s"] = cpuSeconds;
  // The clock reads' cost taken out: a wrapped call's interval holds half of a pair, the
  // interval of the call around it and the run's total each whole pair.
  const double pair = clockPairSeconds();
  const Timing* inner[] = {&baseTiming, &rhoTiming, &temperatureTiming};
  double innerPairs = 0.0;
  for (const Timing* t : inner) innerPairs += static_cast<double>(t->calls);
  const double modelCalls = static_cast<double>(modelTiming.calls);
  const double model = modelTiming.seconds - 0.5 * pair * modelCalls - pair * innerPairs;
  const double total = runSeconds - pair * (modelCalls + innerPairs);
  state.counters["model_calls"] = modelCalls;
  state.counters["model_us_per_call"] = 1e6 * model / modelCalls;
  state.counters["share_outside_model"] = (total - model) / total;
  const struct {
    const char* name;
    const Timing& timing;
  } functions[] = {{"waterBaseProp_ph", baseTiming},
                   {"rho_ph_der", rhoTiming},
                   {"T_ph_der", temperatureTiming}};
  for (const auto& f : functions) {
    const std::string name = f.name;
    const double calls = static_cast<double>(f.timing.calls);
    const double seconds = f.timing.seconds - 0.5 * pair * calls;
    state.counters["calls_" + name] = calls;
    state.counters["share_" + name] = seconds / model;
    if (calls > 0) state.counters["us_per_" + name] = 1e6 * seconds / calls;
  }
  state.counters["clock_pair_ns"] = 1e9 * pair;
}
BENCHMARK(waterHeaterDay)
    ->Name("waterHeater/day")
    ->ArgName("groups")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
