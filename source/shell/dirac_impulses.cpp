// Dirac impulses: the set-up, the impulse functions the model calls in its evaluations,
// and the putting in force of pending edges. The handler is in dirac_handler.cpp.
#include "shell/dirac_impulses.h"

#include <cstdio>

#include "common/messages.h"
#include "common/model_error.h"
#include "common/simulator_state.h"
#include "model/model_interface.h"

namespace {

// Keeps the record of a model's impulses in the current simulator state, which these functions
// share with the code that sets its mode flags. diracSetup has to come first, because it carves
// the per-impulse arrays out of the model's storage. The impulse functions then write what each
// evaluation finds into condition, v1 and v2, and return the term the model adds. DiracUpdateState
// finally copies pending edges from condition to active, after which the edge functions treat them
// as settled.
DiracImpulseState& impulses() { return currentState().impulses; }

void debugLine(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  printMessageLine(text);
}

// True when the impulse function is to record: inside the start or an event evaluation,
// with a legal impulse number and storage taken. Outside, the function does nothing.
bool recording(int impulse) {
  DiracImpulseState& d = impulses();
  // Tested before the assertions, so outside those evaluations even an illegal number passes
  // without a model error.
  if (d.inModel == 0) return false;
  modelAssert(impulse >= 0 && impulse < d.count,
              "Assertion failed: impulseNr>=0 && impulseNr<Tarvik_totalImpulses",
              "Legal impulseNr");
  modelAssert(d.condition != nullptr, "Assertion failed: condv!=0", "Initialized Impulses");
  return true;
}

// The answer of an impulse-type function: 0.001 for the impulse being perturbed.
double perturbationAnswer(int impulse) {
  DiracImpulseState& d = impulses();
  if (d.perturbed != impulse) return 0.0;
  // Tells the caller that the perturbed impulse was reached in this evaluation; the factor 1000 in
  // diracMatrixM undoes the 0.001.
  d.touched = 1;
  return 0.001;
}

int edgeCode(int flag) { return flag != 0 ? diracEnteringEdge : diracLeavingEdge; }

}  // namespace

void diracSetup(int n, int debug, double* doubleStorage, int* intStorage) {
  DiracImpulseState& d = impulses();
  d.debug = debug;
  if (n <= 0) return;
  ++d.setupCount;
  d.count = n;
  // A null v1 marks storage not yet taken; later calls keep the views and the values in them.
  if (d.v1 == nullptr) {
    if (debug != 0) printMessageLine("Allocating memory for impulse");
    int dims[11] = {};
    getModelDimensions(&dims[0], &dims[1], &dims[2], &dims[3], &dims[4], &dims[5], &dims[6],
                       &dims[7], &dims[8], &dims[9], &dims[10]);
    modelAssert(doubleStorage != nullptr, "Assertion failed: Impulsev1!=0",
                "Memory for Impulses");
    modelAssert(intStorage != nullptr, "Assertion failed: condv!=0", "Memory for Impulses");
    const int nx = dims[0];
    d.nx = nx;
    double* p = doubleStorage;
    // Hands out consecutive slices without checking the end, so the block must have
    // diracDoubleStorage(n, nx) elements: for n = 2 and nx = 3 that is 10 + 12 + 18 + 8 = 48.
    auto take = [&p](int length) {
      double* view = p;
      p += length;
      return view;
    };
    d.v1 = take(n);
    d.v2 = take(n);
    d.compactV1 = take(n);
    d.compactV2 = take(n);
    d.lambda = take(n);
    d.F0 = take(nx);
    d.dF = take(nx);
    d.previousX = take(nx);
    d.savedX = take(nx);
    d.M = take(nx * n);
    d.N1 = take(n * nx);
    d.N1M = take(n * n);
    d.N2 = take(n * nx);
    d.N2M = take(n * n);
    d.condition = intStorage;
    d.active = intStorage + n;
    d.symmetric = intStorage + 2 * n;
    d.pivots = intStorage + 3 * n;
    // Done only when storage is taken: active must outlast later set-up calls, since edges are
    // detected by comparing with it.
    for (int i = 0; i < n; ++i) d.active[i] = diracInactive;
  }
  if (d.statePerturbation == 0) {
    for (int i = 0; i < n; ++i) d.condition[i] = diracInactive;
  }
}

double diracPositiveImpulse(int flag, double value, double size, int impulse) {
  if (!recording(impulse)) return 0.0;
  DiracImpulseState& d = impulses();
  // While states are perturbed the flag is ignored and the earlier condition stands, so a small
  // state change cannot alter which impulses take part; v1 and v2 are still refreshed below.
  if (d.statePerturbation == 0) d.condition[impulse] = flag != 0 ? diracPositive : diracInactive;
  if (d.condition[impulse] != diracInactive) {
    d.active[impulse] = diracPositive;
    d.v1[impulse] = value;
    d.v2[impulse] = size;
  }
  return perturbationAnswer(impulse);
}

double diracSymmetricImpulse(int flag, double value, int impulse) {
  if (!recording(impulse)) return 0.0;
  DiracImpulseState& d = impulses();
  if (d.statePerturbation == 0) d.condition[impulse] = flag != 0 ? diracSymmetric : diracInactive;
  if (d.condition[impulse] != diracInactive) {
    d.active[impulse] = diracSymmetric;
    d.v1[impulse] = value;
    d.v2[impulse] = 0.0;
  }
  return perturbationAnswer(impulse);
}

double diracEdgeSize(int flag, double sizeIfSet, double sizeIfClear, int impulse) {
  if (!recording(impulse)) return 0.0;
  DiracImpulseState& d = impulses();
  const int code = edgeCode(flag);
  const double size = flag != 0 ? sizeIfSet : sizeIfClear;
  // An edge is pending while the flag's code differs from the one in force. Initially active is
  // inactive, so either flag value starts one.
  if (d.active[impulse] != code) {
    d.condition[impulse] = code;
    d.v2[impulse] = size;
  }
  if (d.edgePerturbation == 0) return 0.0;
  d.touched = 1;
  return size * 0.001;
}

double diracEdgeRamp(int flag, double valueIfSet, double valueIfClear, int impulse) {
  if (!recording(impulse)) return 0.0;
  DiracImpulseState& d = impulses();
  const int code = edgeCode(flag);
  if (d.active[impulse] == code) return 0.0;
  d.condition[impulse] = code;
  // Falls linearly with the fraction: a value of 8 at fraction 0.25 gives 6.
  return (flag != 0 ? valueIfSet : valueIfClear) * (1.0 - d.fraction);
}

double diracEdgeIntegral(int flag, double first, double second, int impulse) {
  if (!recording(impulse)) return 0.0;
  DiracImpulseState& d = impulses();
  const int code = edgeCode(flag);
  if (d.active[impulse] == code) return flag != 0 ? first : second;
  d.condition[impulse] = code;
  // The value being left (h) fades out over the edge while the one entered (e) fades in.
  const double h = flag != 0 ? second : first;
  // With flag set, first = 10, second = 2 and fraction 0.25, the result is 2 * 0.75 + 10 * 0.25 =
  // 4.
  const double e = flag != 0 ? first : second;
  if (d.debug != 0) debugLine("Dirac Integral %d PreVal %g fraction %g", impulse, h, d.fraction);
  return h * (1.0 - d.fraction) + e * d.fraction;
}

void DiracUpdateState() {
  DiracImpulseState& d = impulses();
  if (d.debug != 0) printMessageLine("Called DiracUpdateState");
  for (int i = 0; i < d.count && d.condition != nullptr; ++i) {
    const int c = d.condition[i];
    if (c != diracLeavingEdge && c != diracEnteringEdge) continue;
    // From here diracEdgeRamp returns 0.0 and diracEdgeIntegral the entered value, the same as
    // their blends give at fraction 1.
    d.active[i] = c;
    if (d.debug != 0) debugLine("Updating Dirac %d to %d", i, c);
  }
  d.fraction = 0.0;
}
