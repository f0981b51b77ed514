// Delay buffers and their counters kept in the simulator state.
#pragma once

// One ring buffer of time-value points. Indices move forward modulo size.
struct DelayBuffer {
  double* times;    // point times (transport buffers: positions); one allocation holds
                    // times[size] followed by values[size]
  double* values;   // point values (inside the allocation of times)
  double delay;     // delay time of the buffer [s]
  int size;         // number of points the ring holds
  int oldest;       // index of the oldest point
  int read;         // index found by the last read (start of the next search)
  int newest;       // index of the newest point
};

constexpr int maxDelays = 2000;                           // records 0..1999: delays
constexpr int firstDerivativeBuffer = maxDelays;          // records 2000..3999: derivatives
constexpr int maxDelayedDerivatives = 2000;
constexpr int delayBufferCount = maxDelays + maxDelayedDerivatives;
constexpr int maxOlderDelays = 1000;                      // the older family: records 0..999

struct DelayState {
  DelayBuffer buffers[delayBufferCount];   // every delay buffer of the run
  int lastDelayId;                 // last delay id in use; -1 after a reset
  int lastDelayedDerivativeId;     // last delayed-derivative id in use; -1 after a reset
  int olderCursor;                 // older family: next record to create or revisit; 0
  int olderCount;                  // older family: records created; 0
  int olderFamilyFlag;             // older family phase: 1 create (after a reset), 0 revisit
};
