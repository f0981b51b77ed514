// The model's processor-time timer, which a host can replace through the exported
// setTimerCounterCB.
#pragma once

extern "C" {
// A host timer: (mark, mode) -> value, as timerCounter.
typedef double (*TimerCallback)(double* mark, int mode);
// The program's one exported function: stores fn as the timer and returns it.
__attribute__((visibility("default"))) TimerCallback setTimerCounterCB(TimerCallback fn);
}

// With a host timer its result for (mark, mode). Otherwise mode 0 reads the processor
// clock (milliseconds), stores it in *mark when mark is not null and returns it; any
// other mode returns (clock - *mark) * 0.001 seconds.
double timerCounter(double* mark, int mode);
// timerCounter on the model's own mark: mode 0 on the first call (the raw clock
// value), mode 1 on every later call.
double modelElapsedTime();
// Forgets the host timer and the model's mark (for tests).
void resetModelTimer();
