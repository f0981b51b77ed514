// Access to the integration driver's vectors in the typed work storage. Every accessor
// resolves the address afresh from the positions kept in the driver state, so nothing
// holds a pointer across an allocation. A vector that is not allocated gives null.
#pragma once

#include "integration/integration_state.h"
#include "common/model_control.h"
#include "common/simulator_state.h"
#include "common/work_storage.h"

namespace driver {

inline IntegrationState& state() { return currentState().integration; }

inline double* doublesAt(int index) { return index > 0 ? workDoubles(index) : nullptr; }
inline int* intsAt(int index) { return index > 0 ? workInts(storageInt4, index) : nullptr; }

// The current value vector: [0] the time, then X, U, Y, Z, W, XD, the iteration area.
inline double* values() { return doublesAt(state().valueIndex); }
// The pre-event vector (same layout without the iteration area).
inline double* preEvent() { return doublesAt(state().preEventIndex); }

// Sections of the current and the pre-event vector (element 0 of each section).
inline double* X() { return values() + state().posX; }
inline double* U() { return values() + state().posU; }
inline double* Y() { return values() + state().posY; }
inline double* Z() { return values() + state().posZ; }
inline double* W() { return values() + state().posW; }
inline double* XD() { return values() + state().posXD; }
inline double* iterationArea() { return values() + state().posIteration; }
inline double* preX() { return preEvent() + state().posX; }
inline double* preU() { return preEvent() + state().posU; }
inline double* preZ() { return preEvent() + state().posZ; }
inline double* preXD() { return preEvent() + state().posXD; }

inline double* kernelY() { return doublesAt(state().kernelY); }
inline double* yprime() { return doublesAt(state().yprime); }
inline double* derivativeWork() { return doublesAt(state().derivativeWork); }
inline double* rtol() { return doublesAt(state().rtol); }
inline double* atol() { return doublesAt(state().atol); }
inline int* jcross() { return intsAt(state().jcross); }
inline int* jroot() { return intsAt(state().jroot); }

inline double* x0() { return doublesAt(currentState().vectorPositions.startValues); }
inline double* xd0() { return doublesAt(currentState().vectorPositions.startDerivatives); }
inline double* xScale() { return doublesAt(currentState().vectorPositions.xScale); }

inline double* dum() { return doublesAt(state().dumIndex); }
inline int* idum() { return intsAt(state().idumIndex); }

inline int* modelControl() { return currentState().block.modelControl; }
inline double* duser() { return currentState().block.duser; }

// The current time (time slice of the state record).
inline double& T() { return currentState().clock.time; }

// The method name without its trailing blanks (into a buffer of at least 9 characters).
inline const char* trimmedMethodName(char* buffer) {
  int n = 0;
  for (; n < methodNameWidth && state().methodName[n] != '\0'; ++n) buffer[n] = state().methodName[n];
  while (n > 0 && buffer[n - 1] == ' ') --n;
  buffer[n] = '\0';
  return buffer;
}

// A fixed-step method (EULER, RKFIX2..4).
inline bool fixedStepMethod() { return state().properties.fixedStep != 0; }
// A DAE method (class 1): the kernel keeps the derivatives in YPRIME.
inline bool daeMethod() { return state().properties.methodClass == 1; }

}  // namespace driver
