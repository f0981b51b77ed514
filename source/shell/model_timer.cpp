// The model's processor-time timer and the exported setTimerCounterCB.
#include "shell/model_timer.h"

#include "shell/run_end.h"

namespace {

// The host's timer, null unless set through setTimerCounterCB; stays once set.
TimerCallback hostTimer = nullptr;
// The model's own mark of modelElapsedTime, and whether it has been taken.
double modelMark = 0.0;
bool modelMarkTaken = false;

}  // namespace

extern "C" TimerCallback setTimerCounterCB(TimerCallback fn) {
  hostTimer = fn;
  return fn;
}

double timerCounter(double* mark, int mode) {
  if (hostTimer != nullptr) return hostTimer(mark, mode);
  if (mode == 0) {
    const double ticks = cpuClockTicks();
    if (mark != nullptr) *mark = ticks;
    return ticks;
  }
  const double since = mark != nullptr ? *mark : 0.0;
  return (cpuClockTicks() - since) * 0.001;
}

double modelElapsedTime() {
  if (!modelMarkTaken) {
    modelMarkTaken = true;
    return timerCounter(&modelMark, 0);
  }
  return timerCounter(&modelMark, 1);
}

void resetModelTimer() {
  hostTimer = nullptr;
  modelMark = 0.0;
  modelMarkTaken = false;
}
