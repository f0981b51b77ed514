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

struct IntegrationState {
  // --- slice 8: dimensions ---
  int nx, nu, ny, nz, nw;     // maximum numbers (DIM(1)..DIM(5))
  int neq;                    // current number of states
  int ng;                     // current number of crossing functions
  int modelClass;             // block INFO(1): 0 ODE, 1 DAE, 2 HDAE, 3 inline
  int stepEvents;             // block INFO(2): the model may ask for step events
  int analyticJacobian;       // block INFO(3) != 0
  int dim9, dim10, dim11;     // lengths of the model's double, integer and string areas
  int declaredHdae[9];        // DIM(12)..DIM(20) as declared
  int hdaeSizes[9];           // working NF_1..NF_5 (and the rest of DIM(17..20))
  int hdaeSum;                // DIM(12) + ... + DIM(16)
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
  int action;                 // 1 start, 2 after start, 3 after output, 4 after event, 5 resume
  int actionResult;           // 0 go on, 1 finished, 2 failed
  int runStatus;              // 1 finished, 2 failed
  int idid;
  double tout, previousTout, nextOutputTime;
  double gridStart, gridStop, stopThreshold, communicationStep;
  int gridIndex, tgridPosition;
  double nextTimeEvent[2];    // time and limit; "none" is a huge time (1e37 or above)
  int timeEventState;         // 0 none, 1 output first, 2 event first, 3 coincide
  int inputEventPending;
  double inputEventTime[2];
  int modelEventPending;
  double modelEventTime[2];
  int eventSource;            // 0 one source, 1 input first, 2 coincide, 3 model first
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
