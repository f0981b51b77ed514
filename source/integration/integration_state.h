// State of the integration driver kept in the simulator state: model dimensions (slice 8),
// the pending result row and the positions of the value vectors (9), statistics (10),
// driver words (11), method names and properties (12), Grid 4 and 5 state (28).
// Plain data only: a reset value-initialises it.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/method_table.h"

// Statistics read by the end report.
struct IntegrationStatistics {
  double smallestStep;        // starts as the span gridStop - gridStart
  double largestStep;
  double span;                // gridStop - gridStart (the start value of smallestStep)
  int outputPoints;
  int steps;
  int fEvaluations;
  int crossingEvaluations;
  int jacobianEvaluations;
  int timeEvents;
  int inputEvents;
  int stateEvents;
  int stepEvents;
  int highestOrder;
  int eventRows;
};

constexpr int kernelMessageCodes = 12;   // |IDID| 1..12

// ACTION: where the next call of the driver resumes.
enum DriverAction {
  actionStart = 1,        // start: start derivatives and the start point
  actionAfterStart = 2,   // after the start point
  actionAfterOutput = 3,  // after an output point
  actionAfterEvent = 4,   // after an event step
  actionResume = 5,       // resume after the stop time was moved
};

// actionResult: what the last output point or event step hands to the next call.
enum ActionResult {
  actionGoOn = 0,      // go on
  actionFinished = 1,  // the run is finished
  actionFailed = 2,    // the run failed
};

// timeEventState: how the next output point and the next time event lie.
enum TimeEventState {
  timeEventNone = 0,         // no time event pending
  timeEventOutputFirst = 1,  // the output point comes first
  timeEventFirst = 2,        // the time event comes first
  timeEventCoincide = 3,     // both coincide
};

// eventSource: the result of merging the input discontinuity with the model's time event.
enum EventSource {
  eventSourceSingle = 0,      // one source only
  eventSourceInputFirst = 1,  // the input discontinuity comes first
  eventSourceBoth = 2,        // both coincide
  eventSourceModelFirst = 3,  // the model's time event comes first
};

// Grid: how the communication points are chosen.
enum GridKind {
  gridEquidistant = 1,  // equal steps from the start time (the communication step)
  gridTimeGrid = 2,     // the elements of the time grid
  gridEveryStep = 3,    // after every step of the kernel (every nT-th one stored)
  gridModelStep = 4,    // the step the model asks for (its blosst step)
  gridRealtime = 5,     // the clock of the real-time link
};

// Addresses the model callbacks use on every call, resolved from the vector positions
// once per run (at the first callback after a reset) and again whenever a position
// changes.
struct CallbackVectors {
  int resolved;               // 0 until the first resolution (and after a reset)
  // Resolved from: the value and pre-event vectors with their section positions, the
  // x-scale vector and the derivative work vector, and nx.
  int valueIndex, preEventIndex, posX, posU, posXD, posIteration;
  int xScaleIndex, derivativeWorkIndex, nx;
  double* X;
  double* U;
  double* XD;
  double* preXD;
  double* iterationArea;
  double* xScale;
  double* derivativeWork;
  int unitScale;              // 1: every state scale is 1, scaling and unscaling are skipped
};

struct IntegrationState {
  // --- slice 8: dimensions ---
  int nx, nu, ny, nz, nw;     // maximum numbers (DIM(1)..DIM(5))
  int neq;                    // current number of states
  int ng;                     // current number of crossing functions
  int modelClass;             // block INFO(1): 0 ODE, 1 DAE, 2 HDAE, 3 inline
  int stepEvents;             // block INFO(2): the model may ask for step events
  int analyticJacobian;       // block INFO(3) != 0
  int dim9, dim10, dim11;     // lengths of the model's double, integer and string areas
  int declaredHdae[9];        // NF_1..NF_5 as declared (F_1, F_2 in DIM(12), DIM(13); the
                              // constraint parts F_3..F_5 of an HDAE model in DIM(17)..DIM(19),
                              // else 0), then DIM(17)..DIM(20)
  int hdaeSizes[9];           // working NF_1..NF_5 (and the rest of DIM(17..20))
  int hdaeSum;                // the sum of the declared NF_1..NF_5
  int neqOverdetermined;      // NEQo = NF_1 + ... + NF_5
  int inputSignalStatus;

  // --- slice 9: result row and value vectors ---
  int pendingRow;             // 0 none, 1 one row, 2 a pre-event and a post-event row
  int valueIndex;             // work-storage index of slot 0 (the time) of the value vector
  int preEventIndex;          // work-storage index of slot 0 of the pre-event vector
  int valueLength, preEventLength;  // lengths including slot 0
  // Positions of the sections within both vectors (slot 0 is the time, X at 1).
  int posX, posU, posY, posZ, posW, posXD, posIteration;
  // Work-storage indices (doubles) of the kernel vectors; 0 when not allocated.
  int derivativeWork, derivativeWorkLength;
  int kernelY, yprime, atol, rtol;
  // Work-storage indices (storageInt4) of JCROSS and JROOT; 0 when not allocated.
  int jcross, jroot;

  // --- slice 10: statistics ---
  IntegrationStatistics stats;

  // --- slice 11: driver state ---
  KernelRealData realData;
  KernelIntData intData;
  int info[kernelInfoWords];
  int action;                 // DriverAction
  int actionResult;           // ActionResult
  int runStatus;              // 1 finished, 2 failed
  int idid;
  double tout, previousTout, nextOutputTime;
  double gridStart, gridStop, stopThreshold, communicationStep;
  int gridIndex, tgridPosition;
  double nextTimeEvent[2];    // time and limit; "none" is a huge time (1e37 or above)
  int timeEventState;         // TimeEventState
  int inputEventPending;
  double inputEventTime[2];
  int modelEventPending;
  double modelEventTime[2];
  int eventSource;            // EventSource
  int isOutputPoint, isEvent, isTimeEvent, isStateEvent, isStepEvent, isInputEvent;
  int fmaxThreshold;
  int messageRepeatCounts[kernelMessageCodes + 1];   // [|IDID|], 1..12
  double lastInputTime, lastCrossingTime;
  int crossingStatesSeen;
  int eventPriority;
  double relativeTimeEpsilon; // 1e-14
  int callStatus[driverCallStatusWords];
  int blockNumber;
  double rpar;                // scratch words passed through the kernels
  int ipar;
  int warningRepeats;         // consecutive kernel warnings without progress in one call
  double fixedStepReciprocal; // 1 / fixed step for the status writer (0: none)
  CallbackVectors callbackVectors;  // addresses of the model callbacks

  // --- slice 12: method names and properties ---
  char methodName[methodNameWidth + 1];
  char methodDescription[methodDescriptionWidth + 1];
  char nodeName[9];
  MethodProperties properties;
  int idumIndex, lidum;       // int work array (storageInt4) and its length
  int dumIndex, ldum;         // double work array and its length
  HdaeDims hdaeDims;
  double performance[4];      // time, F increment, step size, order of the last step
  int performanceMark;        // F count at the last performance record

  // --- slice 28: Grid 4 and 5 ---
  double blosstOrigin;
  int blosstCount;
  double previousBlosstStep;
  double clockTime;
  int clockState;
};
