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
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "datafiles/result_file.h"
#include "integration/driver_vectors.h"
#include "integration/error_norm_statistics.h"
#include "integration/integration_driver.h"
#include "integration/method_table.h"
#include "model/functions/if97_water_properties.h"
#include "model/model_interface.h"
#include "shell/result_description.h"
#include "shell/run_end.h"
#include "shell/signal_table.h"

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


// The real functions and their wrappers under the names ld --wrap gives them.
int realModelEntry(int*, int*, double*, double*, double*, double*, double*, int*, int*, double*,
                   double*, double*, double*, double*, int*, char**, int*)
    asm("__real__Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_");
IF97BaseTwoPhase* realWaterBaseProp_ph(IF97BaseTwoPhase*, double, double, int, int)
    asm("__real__ZN8Modelica5Media5Water14IF97_Utilities16waterBaseProp_phEP16IF97BaseTwoPhaseddii");
double realRho_ph_der(double, double, IF97BaseTwoPhase, double, double)
    asm("__real__ZN8Modelica5Media5Water14IF97_Utilities10rho_ph_derEdd16IF97BaseTwoPhasedd");
double realT_ph_der(double, double, IF97BaseTwoPhase, double, double)
    asm("__real__ZN8Modelica5Media5Water14IF97_Utilities8T_ph_derEdd16IF97BaseTwoPhasedd");

int timedModelEntry(int*, int*, double*, double*, double*, double*, double*, int*, int*,
                    double*, double*, double*, double*, double*, int*, char**, int*)
    asm("__wrap__Z10modelEntryPiS_PdS0_S0_S0_S0_S_S_S0_S0_S0_S0_S0_S_PPcS_");
IF97BaseTwoPhase* timedWaterBaseProp_ph(IF97BaseTwoPhase*, double, double, int, int)
    asm("__wrap__ZN8Modelica5Media5Water14IF97_Utilities16waterBaseProp_phEP16IF97BaseTwoPhaseddii");
double timedRho_ph_der(double, double, IF97BaseTwoPhase, double, double)
    asm("__wrap__ZN8Modelica5Media5Water14IF97_Utilities10rho_ph_derEdd16IF97BaseTwoPhasedd");
double timedT_ph_der(double, double, IF97BaseTwoPhase, double, double)
    asm("__wrap__ZN8Modelica5Media5Water14IF97_Utilities8T_ph_derEdd16IF97BaseTwoPhasedd");

int timedModelEntry(int* requestLevel, int* callStatus, double* time, double* X, double* XD,
                    double* U, double* DP, int* IP, int* LP, double* F, double* Y, double* W,
                    double* Z, double* DUSER, int* control, char** strings, int* IERR) {
  TimedScope scope(modelTiming);
  return realModelEntry(requestLevel, callStatus, time, X, XD, U, DP, IP, LP, F, Y, W, Z, DUSER,
                        control, strings, IERR);
}

IF97BaseTwoPhase* timedWaterBaseProp_ph(IF97BaseTwoPhase* aux, double p, double h, int phase,
                                        int region) {
  TimedScope scope(baseTiming);
  return realWaterBaseProp_ph(aux, p, h, phase, region);
}

double timedRho_ph_der(double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der) {
  TimedScope scope(rhoTiming);
  return realRho_ph_der(p, h, aux, p_der, h_der);
}

double timedT_ph_der(double p, double h, IF97BaseTwoPhase aux, double p_der, double h_der) {
  TimedScope scope(temperatureTiming);
  return realT_ph_der(p, h, aux, p_der, h_der);
}

namespace {

constexpr double dayLength = 86400.0;   // s
constexpr int outputIntervals = 100;     // the input file's default nInterval

int discardMessage(int, const char*) { return 0; }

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

// The day set up as the main program sets up -s with the model's default settings:
// LSODAR, the model started, the result file open and the integration started.
struct Day {
  bool ok = false;
  Day() {
    resetSimulatorState();
    currentState().host.messageCallback = discardMessage;
    currentState().messages.closed = 1;
    currentState().integration.blockNumber = 1;
    int block = 1, mode = -1, status = 0;
    setupSimulationModel(&block, &mode, "++++", &status, 4);
    if (status != 0) return;
    ExperimentSettings& e = currentState().experiment;
    e.method = methodLSODAR;
    e.startTime = 0.0;
    e.stopTime = dayLength;
    e.nCom = outputIntervals;
    e.increment = 0.0;
    checkIntegratorSettings(&status);
    if (status != 0) return;
    initialModelCall(&status);
    if (status != 0) return;
    if (openResultFile("trres.mat", 0, driver::values(), driver::state().valueLength) != 0)
      return;
    startIntegration(&status);
    ok = status == 0;
  }
  ~Day() {
    closeResultFile();
    terminateIntegration();
    methodFreeWork();
    freeIntegrationVectors();
    freeInitialVariables();
    freeErrorNormStatistics();
    resetModelState();
  }
  // Runs the driver to the stop time as the main program does; false when it failed.
  bool run() {
    int status = 0;
    for (;;) {
      aatrbs(&status);
      if (status != 0) break;
      if (writePendingResultRow() != 0) return false;
    }
    return status == 1;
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
    Day day;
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
    const IntegrationState& s = driver::state();
    state.counters["steps"] = s.stats.steps + s.intData.steps;
    state.counters["f_evals"] = s.stats.fEvaluations;
    state.counters["jac_evals"] = s.stats.jacobianEvaluations + s.intData.jacobianEvaluations;
    state.counters["rows"] = s.stats.outputPoints;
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
