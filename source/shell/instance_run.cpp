// The run of an instance: its start, advancing it by or to a time, its current time and
// its linearisation.
#include <cmath>
#include <cstdlib>

#include "datafiles/result_file.h"
#include "integration/driver_vectors.h"
#include "integration/integration_driver.h"
#include "shell/initial_value_access.h"
#include "shell/instance_interface.h"
#include "shell/instance_support.h"
#include "shell/result_description.h"
#include "shell/run_end.h"
#include "shell/settings_copy.h"
#include "shell/settings_value_checks.h"
#include "solvers/solver_services.h"

namespace {

// How close to its target an advance counts as having reached it: by a step, 1e-9 of
// the step; to a time, ten times the run's relative time epsilon of that time. Both are
// taken of the target as cut to the stop time, so that a step or a time far beyond the
// stop time does not move the end threshold before the current time.
double stepMargin(const SimulatorState& s, double step, double target) {
  return std::fmin(step, target - s.clock.time) * 1e-9;
}
double timeMargin(const SimulatorState& s, double, double target) {
  return 10.0 * std::fabs(target) * s.integration.relativeTimeEpsilon;
}

// The time of the instance: the current time of its run, or before the start the start
// time of its settings copy, where the run will start.
double instanceNow(const SimulatorState& s) {
  return s.signals.runActive != 0 ? s.clock.time : s.instanceSettings.StartTime;
}

// Refuses (message, true) an advance by step (0 for an advance to a time) to target: a
// target that is not a finite number, a negative step, a time before the instance's
// time now (the run cannot go back in time). Asked before the run is started, so that
// a refused advance starts nothing and the settings stay open to change. A negative
// step is refused even where it vanishes against now; a time counts as behind now only
// beyond the margin within which it would count as reached, so that a target the run
// reached in round-off is not refused.
bool refusedTarget(const SimulatorState& s, double target, double step) {
  const double now = instanceNow(s);
  if (!std::isfinite(target) || !std::isfinite(step)) {
    printMessageFormat(messageError, "The time to advance to (%g) is not a finite number.\n",
                       target);
    return true;
  }
  if (step < 0.0) {
    printMessageFormat(messageError, "The step to advance by (%g) is negative.\n", step);
    return true;
  }
  if (target < now - timeMargin(s, step, now)) {
    printMessageFormat(messageError,
                       "The time to advance to (%.15g) is before the current time (%.15g).\n",
                       target, now);
    return true;
  }
  return false;
}

// Integrates the current instance, whose run has started, until target (cut to the stop
// time; refusedTarget passed it); the time counts as reached from target - margin(s,
// step, target) on. 2 reached, 1 the run ended by itself, 0 failed.
int advanceTo(SimulatorState& s, double target, double step,
              double (*margin)(const SimulatorState&, double, double)) {
  IntegrationState& in = s.integration;
  // A run that has ended stays ended: the driver is not called again.
  if (in.runStatus == 1) return 1;
  if (in.runStatus != 0) return 0;
  const double keptStop = in.gridStop;
  const double keptThreshold = in.stopThreshold;
  // The run's own stop time is reached: the run has ended.
  if (s.clock.time >= keptThreshold) return 1;
  if (target > keptStop) target = keptStop;
  // A target at the current time (or behind it within the margin) is reached already;
  // moving the driver's stop time behind it would end the whole run.
  if (target <= s.clock.time) return 2;
  in.gridStop = target;
  in.stopThreshold = target - margin(s, step, target);
  const int grid = s.experiment.grid;
  if ((grid == gridModelStep || grid == gridRealtime) && in.action >= actionAfterOutput)
    in.action = actionResume;
  int status = 0;
  bool reached = false;
  for (;;) {
    aatrbs(&status);
    if (status != 0) break;
    if (writePendingResultRow() != 0) {
      status = 2;
      break;
    }
    if (s.clock.time >= in.stopThreshold) {
      status = 1;
      reached = true;
      break;
    }
  }
  in.gridStop = keptStop;
  in.stopThreshold = keptThreshold;
  if (reached) return 2;
  return status == 1 ? 1 : 0;
}

}  // namespace

int startInstanceRun(SimulatorState& s) {
  if (s.signals.runActive != 0) return 1;
  if (checkSettingsValues(&s.instanceSettings) != 0) return 0;
  settingsToState(&s.instanceSettings);
  int status = 0;
  checkIntegratorSettings(&status);
  if (status != 0) return 0;
  if (calculateInitialValues(&s.instanceSettings, 0, runTimeInitialValueAccess()) > 0) return 0;
  const char* path = s.signals.resultFile;
  if (path[0] == '\0') {
    s.output.lres = 0;
    printMessage(messageInformation, "results will NOT be written since no file given.\n");
  } else if (s.output.lres == 1) {
    printMessageFormat(messageInformation, "... \"%s\" creating (simulation result file)\n",
                       path);
  } else {
    printMessageFormat(messageInformation,
                       "results will NOT be written to file \"%s\", because \"lres=0\".\n", path);
  }
  // With lres 0 nothing is written; the result-file state is still set to "no file".
  if (openResultFile(path, 0, driver::values(), s.integration.valueLength) != 0) return 0;
  elapsedSeconds(0);
  startIntegration(&status);
  if (status != 0) {
    closeResultFile();
    return 0;
  }
  int start = 0;
  integrationReport(&start);
  s.integration.runStatus = 0;
  s.signals.runActive = 1;
  return 1;
}

extern "C" {

int instanceStart(SimulatorInstance* instance) {
  return inInstance(instance, 0, [](SimulatorState& s) { return startInstanceRun(s); });
}

int instanceAdvanceBy(SimulatorInstance* instance, double dt) {
  return inInstance(instance, 0, [dt](SimulatorState& s) {
    if (refusedTarget(s, instanceNow(s) + dt, dt) || startInstanceRun(s) == 0) return 0;
    return advanceTo(s, s.clock.time + dt, dt, stepMargin);
  });
}

int instanceAdvanceTo(SimulatorInstance* instance, double t) {
  return inInstance(instance, 0, [t](SimulatorState& s) {
    if (refusedTarget(s, t, 0.0) || startInstanceRun(s) == 0) return 0;
    return advanceTo(s, t, 0.0, timeMargin);
  });
}

double instanceTime(SimulatorInstance* instance) {
  return inInstance(instance, 0.0, [](SimulatorState& s) { return instanceNow(s); });
}

int instanceLinearize(SimulatorInstance* instance, InstanceLinearSystem* system) {
  if (system == nullptr) return 0;
  *system = InstanceLinearSystem{};
  return inInstance(instance, 0, [system](SimulatorState& s) {
    if (startInstanceRun(s) == 0) return 0;
    refreshSettingsCopy(s, false);
    AlinearSystem linear{};
    if (linearize(&s.instanceSettings, &linear, runTimeInitialValueAccess()) != 0) {
      freeLinearSystem(&linear);
      return 0;
    }
    *system = InstanceLinearSystem{linear.nx, linear.nu, linear.ny, linear.names, linear.ABCD};
    return 1;
  });
}

void instanceFreeLinearSystem(InstanceLinearSystem* system) {
  if (system == nullptr) return;
  AlinearSystem linear{system->nx, system->nu, system->ny, system->names, system->ABCD};
  freeLinearSystem(&linear);
  *system = InstanceLinearSystem{};
}

}  // extern "C"
