// Delay records and counters kept in the simulator state.
#pragma once

struct DelayState {
  int lastDelayId;                 // -1 after a reset: the next delay id is 0
  int lastDelayedDerivativeId;     // -1 after a reset
  int phase;                       // delay table phase word
  int cursor;                      // delay table cursor
  int olderFamilyFlag;             // 1 after a reset
};
