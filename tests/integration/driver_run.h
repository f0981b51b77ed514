// Runs the integration driver in-process on the linked test model, as the main program
// does (set-up, settings, checks, model start, start-up, requests), and records the
// point of every request that returned.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "integration/error_norm_statistics.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/signal_table.h"
#include "common/state_record.h"
#include "support/test_fixtures.h"

struct DriverPoint {
  double t;
  std::vector<double> x;     // current states
  std::vector<double> preX;  // states of the pre-event vector
  std::vector<double> z, preZ;  // indicators of the current and the pre-event vector
  int pendingRow;
  int status;
  int timeEvent, stateEvent;
};

struct DriverRun {
  int setupStatus = -1, checkStatus = -1, startCallStatus = -1, startStatus = -1;
  int finalStatus = -1;
  std::vector<DriverPoint> points;
  std::string messages;
};

// settings: changes the experiment settings after the model's defaults.
// beforeRequest (optional) is called with the number of each request before it is made.
inline DriverRun runDriver(const std::function<void(ExperimentSettings&, OutputFlags&)>& settings,
                           int maxRequests = 100000,
                           const std::function<void(int)>& beforeRequest = nullptr) {
  DriverRun run;
  resetSimulatorState();
  PendingErrorCode = 0;   // a model error of an earlier run in this process
  captureMessages();
  auto finish = [&run]() -> DriverRun {
    run.messages = capturedMessages();
    currentState().host.messageCallback = nullptr;
    return run;
  };
  int block = 1, mode = -1;
  setupSimulationModel(&block, &mode, "++++", &run.setupStatus, 4);
  if (run.setupStatus != 0) return finish();
  struct Release {
    ~Release() {
      freeIntegrationVectors();
      freeInitialVariables();
      freeErrorNormStatistics();
    }
  } release;
  settings(currentState().experiment, currentState().output);
  checkIntegratorSettings(&run.checkStatus);
  if (run.checkStatus != 0) return finish();
  initialModelCall(&run.startCallStatus);
  if (run.startCallStatus != 0) return finish();
  startIntegration(&run.startStatus);
  if (run.startStatus != 0) return finish();
  IntegrationState& s = driver::state();
  for (int k = 0; k < maxRequests; ++k) {
    int status = 0;
    if (beforeRequest) beforeRequest(k);
    aatrbs(&status);
    DriverPoint p;
    p.t = driver::T();
    p.x.assign(driver::X(), driver::X() + s.nx);
    p.preX.assign(driver::preX(), driver::preX() + s.nx);
    p.z.assign(driver::Z(), driver::Z() + s.ng);
    p.preZ.assign(driver::preZ(), driver::preZ() + s.ng);
    p.pendingRow = s.pendingRow;
    p.status = status;
    p.timeEvent = s.isTimeEvent;
    p.stateEvent = s.isStateEvent;
    run.points.push_back(p);
    if (status != 0) {
      run.finalStatus = status;
      break;
    }
  }
  terminateIntegration();
  methodFreeWork();
  return finish();
}

