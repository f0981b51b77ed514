// Time events and the sample operators.
#include "shell/time_events.h"

#include <algorithm>
#include <cmath>

#include "model/model_interface.h"
#include "common/model_error.h"
#include "common/simulator_state.h"

double SampleCounters[sampleCapacity];
int SampleFirstCall[sampleCapacity];
int SampleInitialised[sampleCapacity];

namespace {

// A next time event of this size or more means none.
constexpr double noTimeEvent = 1e30;
// Merge tolerance of time events, relative to |t| + the largest sample time: six units
// of the double rounding 2^-52 (6 * 2.220446049250313e-16).
constexpr double eventMergeTolerance = 1.3322676295501878e-15;
// Relative tolerance by which a sample instant counts as reached.
constexpr double sampleTolerance = 5e-14;

// The earliest time registered since the next time event was last reset.
double candidateEvent = noTimeEvent;

double* modelDuser() { return currentState().block.duser; }

// The counter slots of a sample; any index outside the arrays is a model error.
void checkSampleIndex(int index) {
  if (index < 0 || index > sampleCapacity - 2) modelError("Sample index out of range");
}

// Steps from the counter in *counter until the next instant lies beyond t; registers
// that instant. Returns 1 when an instant was reached.
int advanceSample(double t, double start, double interval, double largestTime, double* counter) {
  int reached = 0;
  double next = start + interval * *counter;
  while (t + (std::fabs(t) + largestTime) * sampleTolerance >= next) {
    *counter += 1.0;
    next = start + interval * *counter;
    reached = 1;
  }
  registerTimeEvent(next);
  return reached;
}

}  // namespace

void registerTimeEvent(double t) {
  double* duser = modelDuser();
  if (duser == nullptr) return;
  double& next = duser[duserNextTimeEvent];
  const double eps = (std::fabs(t) + duser[duserLargestTime]) * eventMergeTolerance;
  if (next >= noTimeEvent) candidateEvent = next;
  if (!(t < next + eps)) return;   // not earlier than the one registered
  if (t < candidateEvent) {
    candidateEvent = t;
    if (t + eps < next) next = t;
  } else if (!(t > candidateEvent + eps) && next < t) {
    next = t;   // two nearly equal times merge to the later one
  }
}

double intervalCount(double t, double start, double interval) {
  return std::ceil((t - start) / interval);
}

int sampleOperator(double t, double start, double interval, int index, int init, int active) {
  checkSampleIndex(index);
  // An interval that is not positive would never let the instants move past t.
  if (!(interval > 0.0)) modelError("Sample did not have positive sample interval");
  double* duser = modelDuser();
  if (duser == nullptr) return 0;
  double& counter = SampleCounters[index];
  if (init != 0 || (active != 0 && SampleFirstCall[index] == 0)) {
    duser[duserLargestTime] = std::max(duser[duserLargestTime], std::fabs(start));
    const double h = intervalCount(std::max(t, start), start, interval);
    if (init != 0 || counter < h) counter = h;
  }
  if (active == 0) return 0;
  const int reached = advanceSample(t, start, interval, duser[duserLargestTime], &counter);
  SampleCounters[index + 1] = counter;
  SampleInitialised[index] = 1;
  // The counter is set up: later calls continue from it instead of recounting from t.
  SampleFirstCall[index] = 1;
  return reached;
}

int sampleOperatorMode(double t, double start, double interval, int index, int mode,
                       int active) {
  if (!(interval > 0.0)) modelError("Sample did not have positive sample interval");
  checkSampleIndex(index);
  double* duser = modelDuser();
  if (duser == nullptr) return 0;
  double& counter = SampleCounters[index];
  if (mode != 0 || (active != 0 && counter == 0.0)) {
    if (mode == 2) return 0;
    duser[duserLargestTime] = std::max(duser[duserLargestTime], std::fabs(start));
    const double h = intervalCount(std::max(t, start), start, interval);
    if (mode != 0 || counter < h) counter = h;
  }
  if (active == 0) return 0;
  double& stepped = SampleCounters[index + 1];
  stepped = counter;
  const int reached = advanceSample(t, start, interval, duser[duserLargestTime], &stepped);
  SampleInitialised[index] = 1;
  return reached;
}

void resetSampleOperators() {
  std::fill(SampleCounters, SampleCounters + sampleCapacity, 0.0);
  std::fill(SampleFirstCall, SampleFirstCall + sampleCapacity, 0);
  std::fill(SampleInitialised, SampleInitialised + sampleCapacity, 0);
  candidateEvent = noTimeEvent;
}
