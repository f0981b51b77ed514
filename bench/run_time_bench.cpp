// test-model: oscillator
// The run time around the numerics, on the harmonic oscillator (der(x) = v,
// der(v) = -omega^2 x; two multiplications per evaluation):
//  - modelCall/callback: one f evaluation through the kernels' callback aatrff (inputs,
//    count, scaling, block dispatcher, adapter, model) against modelCall/model, the model's
//    own evaluation entry called directly with its storage;
//  - resultRow/append: one row appended to the result file (MAT level 4, float rows, the
//    header rewritten) against resultRow/plainWrite, one write() of the same bytes to a
//    file in the same directory;
//  - rkfix4/simulator: RKFIX4 with a fixed step of 1e-3 to t = 100 (100000 steps, 500
//    result rows) through the integration driver as the main program runs it, against
//    rkfix4/kernel, the bare fixed-step kernel on a plain right-hand side with the same
//    output points, and rkfix4/kernelWithModelEntry, the bare kernel calling the model's own
//    evaluation entry as its right-hand side.
// resultRow/sideBySide and rkfix4/sideBySide time the two of a pair in turn within one
// benchmark and report their ratio (row_to_write, simulator_to_kernel), which a loaded
// machine disturbs less than two separate benchmarks.
// Counters: time_per_call, time_per_row or time_per_step, and the steps of a run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "integration/error_norm_statistics.h"
#include "datafiles/result_file.h"
#include "shell/result_description.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "integration/kernels/fixed_step.h"
#include "integration/model_callbacks.h"
#include "model/model_interface.h"
#include "common/messages.h"
#include "shell/run_end.h"
#include "shell/signal_table.h"
#include "common/simulator_state.h"
#include "common/state_record.h"

namespace {

constexpr double fixedStep = 1e-3;
constexpr double stopTime = 100.0;
constexpr int outputIntervals = 500;

int discardMessage(int, const char*) { return 0; }

// A temporary directory, removed with its files at the end.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/tarvrun-bench-XXXXXX";
    path = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~TempDir() {
    const std::string command = "rm -rf '" + path + "'";
    if (path != "/tmp") (void)std::system(command.c_str());
  }
  std::string file(const char* name) const { return path + "/" + name; }
};

// The oscillator set up as the main program sets it up for -s: RKFIX4, the model
// started, the result file (binary, float rows) open and the integration started.
struct Simulator {
  bool ok = false;
  explicit Simulator(const std::string& resultPath) {
    resetSimulatorState();
    currentState().host.messageCallback = discardMessage;
    currentState().messages.closed = 1;
    currentState().integration.blockNumber = 1;
    int block = 1, mode = -1, status = 0;
    setupSimulationModel(&block, &mode, "++++", &status, 4);
    if (status != 0) return;
    ExperimentSettings& e = currentState().experiment;
    e.method = methodRKFIX4;
    e.fixedStep = fixedStep;
    e.startTime = 0.0;
    e.stopTime = stopTime;
    e.nCom = outputIntervals;
    e.increment = 0.0;
    OutputFlags& o = currentState().output;
    o.lres = 1;
    o.lform = 1;
    checkIntegratorSettings(&status);
    if (status != 0) return;
    initialModelCall(&status);
    if (status != 0) return;
    if (openResultFile(resultPath.c_str(), 0, driver::values(), driver::state().valueLength) != 0)
      return;
    startIntegration(&status);
    ok = status == 0;
  }
  ~Simulator() {
    closeResultFile();
    terminateIntegration();
    methodFreeWork();
    freeIntegrationVectors();
    freeInitialVariables();
    freeErrorNormStatistics();
  }
  // Runs the driver to the end as the main program does; the steps taken, or -1.
  int run() {
    int status = 0;
    for (;;) {
      aatrbs(&status);
      if (status != 0) break;
      if (writePendingResultRow() != 0) return -1;
    }
    const IntegrationState& s = driver::state();
    return status == 1 ? s.stats.steps + s.intData.steps : -1;
  }
};

void modelCallThroughCallback(benchmark::State& state) {
  TempDir dir;
  Simulator sim(dir.file("trres.mat"));
  if (!sim.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  int callStatus[3] = {0, 0, 0};
  double t = 0.5, y[2] = {1.0, 0.25}, ydot[2], rpar = 0.0;
  int ipar = 0;
  for (auto _ : state) {
    aatrff(callStatus, &t, y, ydot, &rpar, &ipar);
    benchmark::DoNotOptimize(ydot);
  }
  state.counters["time_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(modelCallThroughCallback)->Name("modelCall/callback");

void modelCallDirect(benchmark::State& state) {
  // The model's own storage: DP (omega), the work area views and DUSER, ModelControl.
  double DP[1] = {2.0}, F[2], Y[1], W[1], Z[1], DUSER[4] = {}, t = 0.5;
  double X[2] = {1.0, 0.25}, XD[2] = {}, U[1] = {};
  int control[11] = {}, ierr = 0, level = requestDerivatives;
  for (auto _ : state) {
    int callStatus[3] = {0, 0, 0};
    modelEntry(&level, callStatus, &t, X, XD, U, DP, nullptr, nullptr, F, Y, W, Z, DUSER,
               control, nullptr, &ierr);
    benchmark::DoNotOptimize(F);
  }
  state.counters["time_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(modelCallDirect)->Name("modelCall/model");

void resultRowAppend(benchmark::State& state) {
  TempDir dir;
  Simulator sim(dir.file("trres.mat"));
  if (!sim.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  driver::state().pendingRow = 1;
  for (auto _ : state) {
    if (writePendingResultRow() != 0) {
      state.SkipWithError("row write failed");
      break;
    }
  }
  state.counters["row_bytes"] = currentState().resultFile.columns * static_cast<double>(sizeof(float));
  state.counters["time_per_row"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(resultRowAppend)->Name("resultRow/append");

void resultRowPlainWrite(benchmark::State& state) {
  TempDir dir;
  // The oscillator's row: time, x, der(x), v, der(v), y as floats.
  int columns = 0;
  {
    Simulator sim(dir.file("trres.mat"));
    if (!sim.ok) {
      state.SkipWithError("set-up failed");
      return;
    }
    columns = currentState().resultFile.columns;
  }
  std::vector<float> row(static_cast<size_t>(columns), 1.0f);
  const std::string path = dir.file("plain.bin");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const size_t bytes = row.size() * sizeof(float);
  for (auto _ : state) {
    if (write(fd, row.data(), bytes) != static_cast<ssize_t>(bytes)) {
      state.SkipWithError("write failed");
      break;
    }
  }
  close(fd);
  state.counters["row_bytes"] = static_cast<double>(bytes);
  state.counters["time_per_row"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(resultRowPlainWrite)->Name("resultRow/plainWrite");

void rkfix4Simulator(benchmark::State& state) {
  TempDir dir;
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Simulator sim(dir.file("trres.mat"));
      if (!sim.ok) {
        state.SkipWithError("set-up failed");
        break;
      }
      state.ResumeTiming();
      steps = sim.run();
      state.PauseTiming();
    }
    state.ResumeTiming();
    if (steps <= 0) {
      state.SkipWithError("run failed");
      break;
    }
  }
  state.counters["steps"] = steps;
  state.counters["time_per_step"] = benchmark::Counter(
      static_cast<double>(steps) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(rkfix4Simulator)->Name("rkfix4/simulator")->Unit(benchmark::kMillisecond);

int oscillator(int*, double*, double* y, double* yd, double*, int*) {
  const double omega = 2.0;
  yd[0] = y[1];
  yd[1] = -omega * omega * y[0];
  return 0;
}

// The oscillator's own evaluation entry on storage of its own, as a right-hand side.
int oscillatorModel(int*, double* t, double* y, double* yd, double*, int*) {
  static double DP[1] = {2.0}, Y[1], W[1], Z[1], DUSER[4], XD[2], U[1];
  static int control[11];
  int level = requestDerivatives, ierr = 0, callStatus[3] = {0, 0, 0};
  modelEntry(&level, callStatus, t, y, XD, U, DP, nullptr, nullptr, yd, Y, W, Z, DUSER, control,
             nullptr, &ierr);
  return ierr;
}

// RKFIX4 from 0 to stopTime with the driver's output points on a given right-hand side;
// the steps taken, or -1.
int runKernel(OdeRhsCallback f) {
  int neq = 2, info[kernelInfoWords] = {}, idid = 0, ipar = 0, ng = 0, crossings = 0;
  info[infoUseTstop] = 1;
  info[infoMaxStep] = 1;
  info[infoMaxOrder] = 1;
  KernelRealData rdata{};
  KernelIntData idata{};
  rdata.tstop = stopTime;
  rdata.hmax = fixedStep;
  idata.maxord = 4;
  double y[2] = {1.0, 0.0}, t = 0.0, rpar = 0.0, dum[7 * 2], z[1], zold[1];
  int ldum = 7 * 2;
  for (int k = 1; k <= outputIntervals; ++k) {
    double tout = stopTime * k / outputIntervals;
    KernelCall call{};
    call.f = f;
    call.NEQ = &neq;
    call.T = &t;
    call.Y = y;
    call.TOUT = &tout;
    call.INFO = info;
    call.rdata = &rdata;
    call.idata = &idata;
    call.IDID = &idid;
    call.DUM = dum;
    call.LDUM = &ldum;
    call.RPAR = &rpar;
    call.IPAR = &ipar;
    call.Z = z;
    call.ZOLD = zold;
    call.NG = &ng;
    call.crossingCount = &crossings;
    if (RPDOF1(call) != 0) return -1;
  }
  benchmark::DoNotOptimize(y);
  // The kernel counts its steps from its start call on.
  return idata.steps;
}

void rkfix4Kernel(benchmark::State& state, OdeRhsCallback f) {
  int steps = 0;
  for (auto _ : state) {
    steps = runKernel(f);
    if (steps <= 0) {
      state.SkipWithError("kernel failed");
      break;
    }
  }
  state.counters["steps"] = steps;
  state.counters["time_per_step"] = benchmark::Counter(
      static_cast<double>(steps) * state.iterations(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(rkfix4Kernel, plain, oscillator)
    ->Name("rkfix4/kernel")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rkfix4Kernel, model, oscillatorModel)
    ->Name("rkfix4/kernelWithModelEntry")
    ->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One appended row and one plain write() of the same bytes in turn, each timed on its
// own, so that both see the same load: the ratio is the cost of a row in plain writes.
void resultRowSideBySide(benchmark::State& state) {
  TempDir dir;
  Simulator sim(dir.file("trres.mat"));
  if (!sim.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  driver::state().pendingRow = 1;
  const size_t bytes = static_cast<size_t>(currentState().resultFile.columns) * sizeof(float);
  std::vector<float> row(bytes / sizeof(float), 1.0f);
  const std::string path = dir.file("plain.bin");
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double rowSeconds = 0.0, writeSeconds = 0.0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    const int failed = writePendingResultRow();
    rowSeconds += secondsSince(start);
    start = Clock::now();
    const bool written = write(fd, row.data(), bytes) == static_cast<ssize_t>(bytes);
    writeSeconds += secondsSince(start);
    if (failed != 0 || !written) {
      state.SkipWithError("write failed");
      break;
    }
  }
  close(fd);
  const double n = static_cast<double>(state.iterations());
  state.counters["row_bytes"] = static_cast<double>(bytes);
  state.counters["us_per_row"] = 1e6 * rowSeconds / n;
  state.counters["us_per_write"] = 1e6 * writeSeconds / n;
  state.counters["row_to_write"] = rowSeconds / writeSeconds;
}
BENCHMARK(resultRowSideBySide)->Name("resultRow/sideBySide");

// RKFIX4 through the driver (as rkfix4/simulator), the bare kernel (as rkfix4/kernel) and
// the bare kernel on the model's own entry (as rkfix4/kernelWithModelEntry) in turn, each
// timed on its own: the ratios of their times per step.
void rkfix4SideBySide(benchmark::State& state) {
  TempDir dir;
  double simulatorSeconds = 0.0, kernelSeconds = 0.0, kernelModelSeconds = 0.0;
  int steps = 0, kernelSteps = 0;
  for (auto _ : state) {
    {
      Simulator sim(dir.file("trres.mat"));
      if (!sim.ok) {
        state.SkipWithError("set-up failed");
        break;
      }
      const Clock::time_point start = Clock::now();
      steps = sim.run();
      simulatorSeconds += secondsSince(start);
    }
    Clock::time_point start = Clock::now();
    kernelSteps = runKernel(oscillator);
    kernelSeconds += secondsSince(start);
    start = Clock::now();
    const int modelEntrySteps = runKernel(oscillatorModel);
    kernelModelSeconds += secondsSince(start);
    if (steps <= 0 || kernelSteps != steps || modelEntrySteps != steps) {
      state.SkipWithError("runs failed or differ");
      break;
    }
  }
  const double stepsRun = static_cast<double>(steps) * static_cast<double>(state.iterations());
  state.counters["steps"] = steps;
  state.counters["ns_per_step_simulator"] = 1e9 * simulatorSeconds / stepsRun;
  state.counters["ns_per_step_kernel"] = 1e9 * kernelSeconds / stepsRun;
  state.counters["ns_per_step_kernel_model_entry"] = 1e9 * kernelModelSeconds / stepsRun;
  state.counters["simulator_to_kernel"] = simulatorSeconds / kernelSeconds;
  state.counters["simulator_to_kernel_model_entry"] = simulatorSeconds / kernelModelSeconds;
}
BENCHMARK(rkfix4SideBySide)->Name("rkfix4/sideBySide")->Unit(benchmark::kMillisecond);

}  // namespace
