// The callbacks through which the kernels evaluate the model (see model_callbacks.h).
#include "integration/model_callbacks.h"

#include <cstring>

#include "integration/driver_vectors.h"
#include "shell/block_adapter.h"
#include "common/error_texts.h"
#include "shell/least_forms.h"
#include "common/messages.h"

namespace {

using driver::state;

constexpr int failedEvaluationStatus = 12345;

int failed(const char* name) {
  int code = failedEvaluationStatus;
  setErrorStatusText(&code, name, static_cast<int>(std::strlen(name)));
  traceRoutine(name, static_cast<int>(std::strlen(name)));
  return 1;
}

// Common entry of the evaluating callbacks: inputs at t, the F count, the driver's
// call-status words from the kernel's.
void commonEntry(const int* callStatus, double* t) {
  IntegrationState& s = state();
  if (s.nu > 0) evaluateInputSignals(nullptr, t, driver::U());
  if (callStatus[callStepQuery] != 1) s.stats.fEvaluations += 1;
  s.lastInputTime = *t;
  s.callStatus[callDoneLevel] = 0;
  s.callStatus[callWantAuxiliary] = callStatus[callWantAuxiliary];
  s.callStatus[callStepQuery] = callStatus[callStepQuery];
  s.crossingStatesSeen = 0;
}

void copyBack(int* callStatus) {
  for (int k = 0; k < callStatusWords; ++k) callStatus[k] = state().callStatus[k];
}

void scaleStates(const double* y, int n) {
  double* X = driver::X();
  const double* scale = driver::xScale();
  for (int i = 0; i < n; ++i) X[i] = scale[i] * y[i];
}

// Model derivatives at t with the current X into out (the XD argument as given).
int derivatives(double* t, double* xd, double* out) {
  IntegrationState& s = state();
  int status = 0;
  blockDerivatives(&s.blockNumber, s.callStatus, t, driver::X(), xd, driver::U(), out, &status);
  return status;
}

void unscale(const double* from, double* to, int n) {
  const double* scale = driver::xScale();
  for (int i = 0; i < n; ++i) to[i] = from[i] / scale[i];
}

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

int aatrff(int* callStatus, double* t, double* y, double* ydot, double*, int*) {
  IntegrationState& s = state();
  // A step-event query is answered without an evaluation: nothing to unscale then.
  const bool query = callStatus[callStepQuery] == 1;
  commonEntry(callStatus, t);
  scaleStates(y, s.neq);
  int status;
  if (s.modelClass == classODE) {
    status = derivatives(t, driver::preXD(), ydot);
    copyBack(callStatus);
    if (status != 0) return failed("aatrff");
    if (!query) unscale(ydot, ydot, s.neq);
  } else {
    status = derivatives(t, driver::preXD(), driver::derivativeWork());
    copyBack(callStatus);
    if (status != 0) return failed("aatrff");
    if (!query) unscale(driver::derivativeWork(), ydot, s.neq);
  }
  return 0;
}

int mexxRhsCallback(int* callStatus, int* request, double* t, double* y, double* f) {
  IntegrationState& s = state();
  if (s.modelClass == classODE) return aatrff(callStatus, t, y, f, nullptr, nullptr);
  int* sw = s.callStatus + driverHdaeSwitch;
  sw[0] = request[0] == 2 ? 1 : request[0];
  sw[3] = request[1];
  sw[4] = request[2];
  commonEntry(callStatus, t);
  scaleStates(y, s.neq);
  const int status = derivatives(t, driver::preXD(), driver::derivativeWork());
  copyBack(callStatus);
  if (status != 0) return failed("aatrff");
  const double* dw = driver::derivativeWork();
  const int* d = s.declaredHdae;
  const int nf1 = s.hdaeSizes[0], nf4 = s.hdaeSizes[3], nf5 = s.hdaeSizes[4];
  if (request[0] != 0) unscale(dw, f, nf1);
  if (request[1] != 0)
    for (int i = 0; i < nf4; ++i) f[nf1 + i] = dw[d[0] + d[1] + d[2] + i];
  if (request[2] != 0)
    for (int i = 0; i < nf5; ++i) f[nf1 + nf4 + i] = dw[d[0] + d[1] + d[2] + d[3] + i];
  return 0;
}

int AATRFD(int* callStatus, double* t, double* y, double* yprime, double* delta, int* ires,
           double*, int*) {
  IntegrationState& s = state();
  const int cls = s.modelClass;
  if (cls < classODE || cls > classHDAE) return reportClass(ires, "AATRFD", "FTYPE wrong.");
  commonEntry(callStatus, t);
  scaleStates(y, s.neq);
  const double* scale = driver::xScale();
  int status = 0;
  if (cls == classODE) {
    status = derivatives(t, driver::preXD(), delta);
  } else if (cls == classDAE) {
    double* XD = driver::XD();
    for (int i = 0; i < s.neq; ++i) XD[i] = scale[i] * yprime[i];
    status = derivatives(t, XD, delta);
  } else {
    status = derivatives(t, driver::preXD(), driver::derivativeWork());
  }
  copyBack(callStatus);
  if (status != 0) {
    printMessage(messageInformation, "Solver will attempt to handle this problem.\n");
    *ires = -1;
    return 0;
  }
  if (cls == classODE) {
    for (int i = 0; i < s.neq; ++i) delta[i] = delta[i] / scale[i] - yprime[i];
  } else if (cls == classDAE) {
    for (int i = 0; i < s.neq; ++i) delta[i] = delta[i] / scale[i];
  } else {
    const double* dw = driver::derivativeWork();
    const int* d = s.declaredHdae;
    const int nf1 = s.hdaeSizes[0];
    for (int i = 0; i < nf1; ++i) delta[i] = dw[i] / scale[i] - yprime[i];
    int out = nf1;
    int section = d[0];
    for (int part = 1; part < 5; ++part) {
      for (int i = 0; i < s.hdaeSizes[part]; ++i) delta[out++] = dw[section + i];
      section += d[part];
    }
  }
  *ires = 0;
  return 0;
}

int AATRFI(int* callStatus, double* t, double* y, double* yprime, double* witer, int* nwiter,
           int* ires) {
  IntegrationState& s = state();
  commonEntry(callStatus, t);
  if (s.modelClass != classInline) return reportClass(ires, "AATRFI", "FTYPE must be 3.");
  const long long limit = 5LL * s.nx + 1;
  if (*nwiter > limit || *nwiter < 0) {
    reportIterationAreaOverflow(*nwiter, static_cast<int>(limit));
    *ires = -2;
    return 0;
  }
  double* XD = driver::XD();
  double* area = driver::iterationArea();
  for (int i = 0; i < s.neq; ++i) XD[i] = yprime[i];
  for (int i = 0; i < *nwiter; ++i) area[i] = witer[i];
  int status = 0;
  blockDerivatives(&s.blockNumber, s.callStatus, t, y, XD, driver::U(), driver::derivativeWork(),
                   &status);
  copyBack(callStatus);
  if (status != 0) {
    failed("AATRFI");
    *ires = -2;
    return 1;
  }
  for (int i = 0; i < s.neq; ++i) yprime[i] = XD[i];
  for (int i = 0; i < *nwiter; ++i) witer[i] = area[i];
  *ires = 0;
  return 0;
}

int AATRFH(int*, double* t, double* y, double* gout, double*, int*) {
  IntegrationState& s = state();
  if (*t == s.lastInputTime) {
    if (s.crossingStatesSeen == 0) {
      s.callStatus[callDoneLevel] = 0;
      s.crossingStatesSeen = 1;
    }
  } else {
    s.callStatus[callDoneLevel] = 0;
    s.crossingStatesSeen = 1;
    s.lastInputTime = *t;
    if (s.nu > 0) evaluateInputSignals(nullptr, t, driver::U());
  }
  s.lastCrossingTime = *t;
  scaleStates(y, s.neq);
  int status = 0;
  blockCrossings(&s.blockNumber, s.callStatus, t, driver::X(), driver::preXD(), driver::U(), gout,
                 &status);
  if (status != 0) return failed("AATRFH");
  if (currentState().output.lz == 1 && s.nz > 0) {
    double* Z = driver::Z();
    if (Z != gout)
      for (int i = 0; i < s.nz; ++i) Z[i] = gout[i];
  }
  return 0;
}

namespace {

int jacobian(int mode, double* t, double* y, double* yprime, double* pd, int* ld, double* cj) {
  IntegrationState& s = state();
  if (*t != s.lastInputTime) {
    s.callStatus[callDoneLevel] = 0;
    s.crossingStatesSeen = 0;
    s.lastInputTime = *t;
  }
  const int n = s.neq;
  const double* scale = driver::xScale();
  scaleStates(y, n);
  double* xd = driver::preXD();
  if (mode == 1) {
    xd = driver::XD();
    for (int i = 0; i < n; ++i) xd[i] = scale[i] * yprime[i];
  }
  double scratch = 0.0;
  int status = 0;
  // The matrix and its leading dimension travel in the dispatcher's column-data slots.
  blockJacobian(&s.blockNumber, s.callStatus, t, driver::X(), xd, driver::U(),
                mode == 1 ? cj : &scratch, reinterpret_cast<int*>(pd), ld, &status);
  if (status != 0) return failed(mode == 0 ? "AATRJ1" : "AATRJ2");
  const long long lda = *ld;
  if (mode == 1 && s.modelClass == classODE)
    for (int i = 0; i < n; ++i) pd[i + i * lda] -= *cj;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) pd[r + c * lda] = pd[r + c * lda] * scale[c] / scale[r];
  return 0;
}

}  // namespace

int AATRJ1(int*, double* t, double* y, double* pd, int* ld, double*, int*) {
  return jacobian(0, t, y, nullptr, pd, ld, nullptr);
}

int AATRJ2(int*, double* t, double* y, double* yprime, double* pd, int* ld, double* cj, double*,
           int*) {
  return jacobian(1, t, y, yprime, pd, ld, cj);
}

void acceptedStepCallback(double* time) {
  blockStoreAccepted(time, driver::X(), driver::preXD(), driver::U(), driver::preXD());
}
