// The callbacks through which the kernels evaluate the model (see model_callbacks.h).
#include "integration/model_callbacks.h"

#include <cstring>

#include "datafiles/input_signals.h"
#include "integration/driver_vectors.h"
#include "integration/block_interface.h"
#include "common/error_texts.h"
#include "common/messages.h"

namespace {

using driver::state;

// Connects the integration kernels with the model: each evaluating callback turns the kernel's
// scaled states into model states, calls the block interface and brings the result back into the
// kernel's scaling and layout. The addresses of the vectors involved are cached in the integration
// state and resolved again when a position changes. Right-hand sides and residuals pass through a
// common entry that evaluates the inputs, counts the call and notes the time. The crossing and
// Jacobian callbacks compare their time with that note to decide whether earlier model results
// still count. Failures are reported through the return value, through IRES, or both.
constexpr int failedEvaluationStatus = 12345;

// Records the failure under the callback's name and returns 1, so that a callback can end with its
// result directly.
int failed(const char* name) {
  int code = failedEvaluationStatus;
  setErrorStatusText(&code, name, static_cast<int>(std::strlen(name)));
  traceRoutine(name, static_cast<int>(std::strlen(name)));
  return 1;
}

// Resolves the callbacks' addresses from the vector positions; out of line, as it runs
// rarely and the check before it on every call.
[[gnu::noinline]] void resolveCallbackVectors(IntegrationState& s, CallbackVectors& v,
                                              int xScaleIndex) {
  // Each value stored here is compared in callbackVectors. A new cached address needs its position
  // in both places, or it goes stale after the layout changes.
  v.valueIndex = s.valueIndex;
  v.preEventIndex = s.preEventIndex;
  v.posX = s.posX;
  v.posU = s.posU;
  v.posXD = s.posXD;
  v.posIteration = s.posIteration;
  v.xScaleIndex = xScaleIndex;
  v.derivativeWorkIndex = s.derivativeWork;
  v.nx = s.nx;
  // A vector not laid out yet gives null sections.
  double* values = driver::values();
  double* preEvent = driver::preEvent();
  v.X = values != nullptr ? values + s.posX : nullptr;
  v.U = values != nullptr ? values + s.posU : nullptr;
  v.XD = values != nullptr ? values + s.posXD : nullptr;
  v.iterationArea = values != nullptr ? values + s.posIteration : nullptr;
  // The pre-event vector has the same layout as the value vector, hence the same offset posXD.
  v.preXD = preEvent != nullptr ? preEvent + s.posXD : nullptr;
  v.xScale = driver::xScale();
  v.derivativeWork = driver::derivativeWork();
  // The scales are fixed before the integration starts: with every scale 1, the
  // multiplications and divisions by them change nothing and are skipped.
  v.unitScale = 1;
  // One scale other than 1 clears the flag. The scale values are looked at only here, so changing
  // one in place, without moving a vector, would not be noticed.
  for (int i = 0; i < s.nx && v.xScale != nullptr; ++i)
    if (v.xScale[i] != 1.0) v.unitScale = 0;
  v.resolved = 1;
}

// The callbacks' addresses, resolved again when a vector position changed.
inline const CallbackVectors& callbackVectors() {
  IntegrationState& s = state();
  CallbackVectors& v = s.callbackVectors;
  const int xScaleIndex = currentState().vectorPositions.xScale;
  // Positions are compared rather than addresses, and nx is included because the scan for unit
  // scales runs over nx states.
  if (v.resolved == 0 || v.valueIndex != s.valueIndex || v.preEventIndex != s.preEventIndex ||
      v.posX != s.posX || v.posU != s.posU || v.posXD != s.posXD ||
      v.posIteration != s.posIteration || v.xScaleIndex != xScaleIndex ||
      v.derivativeWorkIndex != s.derivativeWork || v.nx != s.nx)
    resolveCallbackVectors(s, v, xScaleIndex);
  return v;
}

// Common entry of the evaluating callbacks: inputs at t, the F count, the driver's
// call-status words from the kernel's.
void commonEntry(const int* callStatus, double* t, const CallbackVectors& v) {
  IntegrationState& s = state();
  if (s.nu > 0) evaluateInputSignals(nullptr, t, v.U);
  // A step-event query is no evaluation of F and must not enter the count.
  if (callStatus[callStepQuery] != 1) s.stats.fEvaluations += 1;
  // Lets the crossing callback see that the inputs already belong to this time and need no second
  // evaluation.
  s.lastInputTime = *t;
  // The states may be new even at an unchanged time, so the done level starts again from 0.
  s.callStatus[callDoneLevel] = 0;
  s.callStatus[callWantAuxiliary] = callStatus[callWantAuxiliary];
  s.callStatus[callStepQuery] = callStatus[callStepQuery];
  // Makes the next crossing call at this time reset the done level once, since it may bring other
  // states than this evaluation.
  s.crossingStatesSeen = 0;
}

// Returns the words the model may have set to the kernel's record. The callbacks call it before
// they test the status, so the kernel gets them after a failure too.
void copyBack(int* callStatus) {
  for (int k = 0; k < callStatusWords; ++k) callStatus[k] = state().callStatus[k];
}

// X := xScale * y (a plain copy with unit scales).
void scaleStates(const double* y, int n, const CallbackVectors& v) {
  double* X = v.X;
  if (v.unitScale != 0) {
    // With unit scales the product is left out; otherwise y 2.5 and scale 1000 give X 2500.
    for (int i = 0; i < n; ++i) X[i] = y[i];
    return;
  }
  const double* scale = v.xScale;
  for (int i = 0; i < n; ++i) X[i] = scale[i] * y[i];
}

// Model derivatives at t with the current X into out (the XD argument as given).
int derivatives(double* t, double* xd, double* out, const CallbackVectors& v) {
  IntegrationState& s = state();
  int status = 0;
  blockDerivatives(&s.blockNumber, s.callStatus, t, v.X, xd, v.U, out, &status);
  return status;
}

void copyValues(const double* from, double* to, int n) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}

// to := from / xScale (nothing to do in place with unit scales).
void unscale(const double* from, double* to, int n, const CallbackVectors& v) {
  if (v.unitScale != 0) {
    // In place with unit scales the values are already right, so the copy is skipped.
    if (from != to)
      for (int i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  const double* scale = v.xScale;
  for (int i = 0; i < n; ++i) to[i] = from[i] / scale[i];
}

// Reports a model class the callback cannot serve. IRES -2 tells a DASSL-type kernel to give up,
// in contrast to -1, which lets it try again.
int reportClass(int* ires, const char* name, const char* shortText) {
  int code = -99;
  int level = 1;
  int cls = state().modelClass;
  reportControlError(&code, shortText, &level, &cls, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, 0);
  int status = -99;
  setErrorStatusText(&status, name, static_cast<int>(std::strlen(name)));
  *ires = -2;
  return 1;
}

// Error 76: the iteration area of the inline residual is too small.
void reportIterationAreaOverflow(int nwiter, int limit) {
  const int ints[2] = {nwiter, limit};
  formatErrorText(messageError, "", ControlErrorTexts[76], nullptr, ints, nullptr, 0);
}

}  // namespace

// Right-hand side of the explicit methods: ydot := model derivatives / xScale. The query flag is
// read before the evaluation because copyBack overwrites the kernel's words afterwards.
int aatrff(int* callStatus, double* t, double* y, double* ydot, double*, int*) {
  IntegrationState& s = state();
  const CallbackVectors& v = callbackVectors();
  // A step-event query is answered without an evaluation: nothing to unscale then.
  const bool query = callStatus[callStepQuery] == 1;
  commonEntry(callStatus, t, v);
  scaleStates(y, s.neq, v);
  int status;
  // The null output argument below is possible only because the model offers a view of its
  // derivatives; without a view the next branch has them written into ydot.
  if (s.modelClass == classODE && s.nx > 0 && modelDerivativesView() != nullptr) {
    // The derivatives are taken from the model's F view as they are unscaled, without
    // a copy into YDOT first.
    status = derivatives(t, v.preXD, nullptr, v);
    copyBack(callStatus);
    // The view is fetched again after the evaluation and may be null, so each use below checks it.
    const double* F = modelDerivativesView();
    if (status != 0) {
      // YDOT holds the model's values, as after a copy.
      if (F != nullptr) copyValues(F, ydot, s.neq);
      return failed("aatrff");
    }
    if (!query && F != nullptr) unscale(F, ydot, s.neq, v);
  } else if (s.modelClass == classODE) {
    status = derivatives(t, v.preXD, ydot, v);
    copyBack(callStatus);
    if (status != 0) return failed("aatrff");
    if (!query) unscale(ydot, ydot, s.neq, v);
  } else {
    // Other classes go through the work vector, which has room for the HDAE parts behind the
    // first; ydot receives just the first neq values.
    status = derivatives(t, v.preXD, v.derivativeWork, v);
    copyBack(callStatus);
    if (status != 0) return failed("aatrff");
    if (!query) unscale(v.derivativeWork, ydot, s.neq, v);
  }
  return 0;
}

// Supplies MEXX with the parts it requests, packed one after another in f. An ODE model has a
// single part and goes through aatrff.
int mexxRhsCallback(int* callStatus, int* request, double* t, double* y, double* f) {
  IntegrationState& s = state();
  if (s.modelClass == classODE) return aatrff(callStatus, t, y, f, nullptr, nullptr);
  const CallbackVectors& v = callbackVectors();
  int* sw = s.callStatus + driverHdaeSwitch;
  // A request of 2 for the first part is passed to the model as 1. Parts 2 and 3 have no request
  // word and keep their switches.
  sw[0] = request[0] == 2 ? 1 : request[0];
  sw[3] = request[1];
  sw[4] = request[2];
  commonEntry(callStatus, t, v);
  scaleStates(y, s.neq, v);
  const int status = derivatives(t, v.preXD, v.derivativeWork, v);
  copyBack(callStatus);
  if (status != 0) return failed("aatrff");
  const double* dw = v.derivativeWork;
  const int* d = s.declaredHdae;
  // Reading uses the declared sizes and writing the active ones. With declared sizes 6, 2, 1, 2, 1
  // and parts 4 and 5 active, part 4 moves from dw[9] to f[6] and part 5 from dw[11] to f[8].
  const int nf1 = s.hdaeSizes[0], nf4 = s.hdaeSizes[3], nf5 = s.hdaeSizes[4];
  // Only the first part is divided by the state scales; the other two are passed on as the model
  // gives them.
  if (request[0] != 0) unscale(dw, f, nf1, v);
  if (request[1] != 0)
    for (int i = 0; i < nf4; ++i) f[nf1 + i] = dw[d[0] + d[1] + d[2] + i];
  if (request[2] != 0)
    for (int i = 0; i < nf5; ++i) f[nf1 + nf4 + i] = dw[d[0] + d[1] + d[2] + d[3] + i];
  return 0;
}

// Residual for the DASSL family. For an ODE model it is f / scale - yprime: f 500, scale 1000 and
// yprime 0.4 give 0.1. A DAE model delivers the residual itself, which is only unscaled.
int AATRFD(int* callStatus, double* t, double* y, double* yprime, double* delta, int* ires,
           double*, int*) {
  IntegrationState& s = state();
  const int cls = s.modelClass;
  if (cls < classODE || cls > classHDAE) return reportClass(ires, "AATRFD", "FTYPE wrong.");
  const CallbackVectors& v = callbackVectors();
  commonEntry(callStatus, t, v);
  scaleStates(y, s.neq, v);
  const double* scale = v.xScale;
  int status = 0;
  if (cls == classODE) {
    status = derivatives(t, v.preXD, delta, v);
  } else if (cls == classDAE) {
    double* XD = v.XD;
    // The DAE model needs the derivatives in its own units, so they are scaled like the states.
    // The other classes get the pre-event derivatives instead.
    for (int i = 0; i < s.neq; ++i) XD[i] = scale[i] * yprime[i];
    status = derivatives(t, XD, delta, v);
  } else {
    status = derivatives(t, v.preXD, v.derivativeWork, v);
  }
  copyBack(callStatus);
  if (status != 0) {
    // IRES -1 with return value 0 leaves the kernel free to retry, for example with a smaller
    // step, so this is reported as information and not as an error.
    printMessage(messageInformation, "Solver will attempt to handle this problem.\n");
    *ires = -1;
    return 0;
  }
  if (cls == classODE) {
    for (int i = 0; i < s.neq; ++i) delta[i] = delta[i] / scale[i] - yprime[i];
  } else if (cls == classDAE) {
    unscale(delta, delta, s.neq, v);
  } else {
    const double* dw = v.derivativeWork;
    const int* d = s.declaredHdae;
    const int nf1 = s.hdaeSizes[0];
    for (int i = 0; i < nf1; ++i) delta[i] = dw[i] / scale[i] - yprime[i];
    int out = nf1;
    int section = d[0];
    // out advances by the active size and section by the declared one. With declared sizes 6, 2,
    // 1, 2, 1 and part 3 switched off, part 4 is read from dw[9] and written to delta[8].
    for (int part = 1; part < 5; ++part) {
      for (int i = 0; i < s.hdaeSizes[part]; ++i) delta[out++] = dw[section + i];
      section += d[part];
    }
  }
  *ires = 0;
  return 0;
}

// Residual of an inline model, which works on y directly without scaling. yprime and witer are
// input and output: they are copied into the model's vectors, and the updated values are copied
// back.
int AATRFI(int* callStatus, double* t, double* y, double* yprime, double* witer, int* nwiter,
           int* ires) {
  IntegrationState& s = state();
  const CallbackVectors& v = callbackVectors();
  commonEntry(callStatus, t, v);
  if (s.modelClass != classInline) return reportClass(ires, "AATRFI", "FTYPE must be 3.");
  // The iteration area holds 5 * nx + 1 values, 51 for 10 states. The check must precede the copy
  // into it.
  const long long limit = 5LL * s.nx + 1;
  if (*nwiter > limit || *nwiter < 0) {
    reportIterationAreaOverflow(*nwiter, static_cast<int>(limit));
    *ires = -2;
    return 0;
  }
  double* XD = v.XD;
  double* area = v.iterationArea;
  for (int i = 0; i < s.neq; ++i) XD[i] = yprime[i];
  for (int i = 0; i < *nwiter; ++i) area[i] = witer[i];
  int status = 0;
  blockDerivatives(&s.blockNumber, s.callStatus, t, y, XD, v.U, v.derivativeWork, &status);
  copyBack(callStatus);
  if (status != 0) {
    failed("AATRFI");
    *ires = -2;
    return 1;
  }
  // Runs only after success, so a failed evaluation leaves the kernel's yprime and witer as they
  // were.
  for (int i = 0; i < s.neq; ++i) yprime[i] = XD[i];
  for (int i = 0; i < *nwiter; ++i) witer[i] = area[i];
  *ires = 0;
  return 0;
}

// Evaluates the crossing functions for the root finder. It uses the driver's call-status words,
// not the kernel's, and returns the values unscaled.
int AATRFH(int*, double* t, double* y, double* gout, double*, int*) {
  IntegrationState& s = state();
  const CallbackVectors& v = callbackVectors();
  // The exact comparison is intended: the time was stored from the kernel's own value. At the same
  // time the inputs are reused and the done level is reset for the first crossing call alone.
  if (*t == s.lastInputTime) {
    if (s.crossingStatesSeen == 0) {
      s.callStatus[callDoneLevel] = 0;
      s.crossingStatesSeen = 1;
    }
  } else {
    s.callStatus[callDoneLevel] = 0;
    s.crossingStatesSeen = 1;
    s.lastInputTime = *t;
    if (s.nu > 0) evaluateInputSignals(nullptr, t, v.U);
  }
  s.lastCrossingTime = *t;
  scaleStates(y, s.neq, v);
  int status = 0;
  blockCrossings(&s.blockNumber, s.callStatus, t, v.X, v.preXD, v.U, gout, &status);
  if (status != 0) return failed("AATRFH");
  if (currentState().output.lz == 1 && s.nz > 0) {
    double* Z = driver::Z();
    // gout may already be the driver's Z, in which case there is nothing to copy.
    if (Z != gout)
      for (int i = 0; i < s.nz; ++i) Z[i] = gout[i];
  }
  return 0;
}

namespace {

// Shared by both Jacobian callbacks. Mode 0 gives the matrix of the right-hand side; mode 1 gives
// the iteration matrix of a residual, which also needs yprime and cj.
int jacobian(int mode, double* t, double* y, double* yprime, double* pd, int* ld, double* cj) {
  IntegrationState& s = state();
  if (*t != s.lastInputTime) {
    s.callStatus[callDoneLevel] = 0;
    s.crossingStatesSeen = 0;
    s.lastInputTime = *t;
  }
  const int n = s.neq;
  const CallbackVectors& v = callbackVectors();
  const double* scale = v.xScale;
  scaleStates(y, n, v);
  double* xd = v.preXD;
  if (mode == 1) {
    xd = v.XD;
    // Mode 1 evaluates at the kernel's current derivatives, in model units; mode 0 uses the
    // pre-event ones.
    for (int i = 0; i < n; ++i) xd[i] = scale[i] * yprime[i];
  }
  double scratch = 0.0;
  int status = 0;
  // The matrix and its leading dimension travel in the dispatcher's column-data slots.
  blockJacobian(&s.blockNumber, s.callStatus, t, v.X, xd, v.U,
                mode == 1 ? cj : &scratch, reinterpret_cast<int*>(pd), ld, &status);
  if (status != 0) return failed(mode == 0 ? "AATRJ1" : "AATRJ2");
  // A 64-bit leading dimension keeps the element offsets below from overflowing an int for large
  // models.
  const long long lda = *ld;
  // The ODE residual is f - yprime, so its iteration matrix is the Jacobian of f less cj on the
  // diagonal.
  if (mode == 1 && s.modelClass == classODE)
    for (int i = 0; i < n; ++i) pd[i + i * lda] -= *cj;
  // Converts to scaled variables by the chain rule, column by column: an element 0.02 with column
  // scale 1000 and row scale 10 becomes 2.
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) pd[r + c * lda] = pd[r + c * lda] * scale[c] / scale[r];
  return 0;
}

}  // namespace

// Passes null for yprime and cj, which mode 0 does not read.
int AATRJ1(int*, double* t, double* y, double* pd, int* ld, double*, int*) {
  return jacobian(0, t, y, nullptr, pd, ld, nullptr);
}

int AATRJ2(int*, double* t, double* y, double* yprime, double* pd, int* ld, double* cj, double*,
           int*) {
  return jacobian(1, t, y, yprime, pd, ld, cj);
}

// Hands over the model's sections as they stand, without scaling or a new evaluation. The
// pre-event derivatives fill two arguments.
void acceptedStepCallback(double* time) {
  const CallbackVectors& v = callbackVectors();
  blockStoreAccepted(time, v.X, v.preXD, v.U, v.preXD);
}
