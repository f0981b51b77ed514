// A simulation run in-process as the main program runs -s, for the benchmarks: the model
// set up, the experiment given, the model started, the result file (binary, float rows)
// open and the integration started; then the driver called until the run ends, a result
// row written after each call; at the end the run's storage freed and the model reset.
#pragma once

#include <string>

#include "common/simulator_state.h"
#include "common/state_record.h"
#include "datafiles/result_file.h"
#include "integration/driver_vectors.h"
#include "integration/error_norm_statistics.h"
#include "integration/integration_driver.h"
#include "integration/method_table.h"
#include "model/model_interface.h"
#include "shell/result_description.h"
#include "shell/run_end.h"
#include "shell/signal_table.h"

inline int discardBenchMessage(int, const char*) { return 0; }

struct BenchSimulation {
  bool ok = false;   // set-up and start succeeded

  // method: a method code; fixedStep only for the fixed-step methods (else 0).
  BenchSimulation(int method, double stopTime, int outputIntervals, double fixedStep,
                  const std::string& resultPath) {
    resetSimulatorState();
    currentState().host.messageCallback = discardBenchMessage;
    currentState().messages.closed = 1;
    currentState().integration.blockNumber = 1;
    int block = 1, mode = -1, status = 0;
    setupSimulationModel(&block, &mode, "++++", &status, 4);
    if (status != 0) return;
    ExperimentSettings& e = currentState().experiment;
    e.method = method;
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
  ~BenchSimulation() {
    closeResultFile();
    terminateIntegration();
    methodFreeWork();
    freeIntegrationVectors();
    freeInitialVariables();
    freeErrorNormStatistics();
    resetModelState();
  }
  BenchSimulation(const BenchSimulation&) = delete;
  BenchSimulation& operator=(const BenchSimulation&) = delete;

  // Runs the driver to the end; true when it reached the stop time.
  bool run() {
    int status = 0;
    for (;;) {
      aatrbs(&status);
      if (status != 0) break;
      if (writePendingResultRow() != 0) return false;
    }
    return status == 1;
  }
  // The run's steps, Jacobian evaluations (the kernel's counts since the last restart
  // included) and f evaluations.
  static int steps() { return driver::state().stats.steps + driver::state().intData.steps; }
  static int jacobians() {
    return driver::state().stats.jacobianEvaluations + driver::state().intData.jacobianEvaluations;
  }
  static int fEvaluations() { return driver::state().stats.fEvaluations; }
};
