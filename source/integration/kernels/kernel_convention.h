// The common calling convention of the integration kernels: the callback types through
// which a kernel reaches the model, the option vector INFO, the records KernelRealData and
// KernelIntData, the result codes IDID, the call-status words, and the call record
// KernelCall with which the driver calls every kernel entry of the method table.
//
// A kernel reaches the model only through the callbacks of its call record and keeps its
// state only in the record's saved state and work arrays. Every kernel routine and
// callback takes its arguments by address. Vectors hold their
// first element at [0] (element "1" of the kernel texts); INFO(k) is info[k - 1].
// A routine's function result is an int: 0 the call completed (IDID says how), 1 a fatal
// error already reported (or a failed model evaluation in a callback).
#pragma once

// Words of INFO (0-based positions; INFO(k) is info[k - 1]).
enum KernelInfoWord {
  infoStart = 0,          // INFO(1): 0 start afresh, 1 continue, -1 last call failed
  infoVectorTolerance = 1,  // INFO(2): RTOL and ATOL are vectors
  infoEveryStep = 2,      // INFO(3): return after every step
  infoUseTstop = 3,       // INFO(4): TSTOP given and must not be passed
  infoJacobian = 4,       // INFO(5): use the Jacobian callback
  infoBanded = 5,         // INFO(6): banded Jacobian (never set)
  infoMaxStep = 6,        // INFO(7): HMAX given (the fixed step of methods 11 to 14)
  infoInitialStep = 7,    // INFO(8): H0 given
  infoMaxOrder = 8,       // INFO(9): MAXORD given
  infoStiff = 15,         // INFO(16): stiff variant of LSODE
  infoStepEvents = 17,    // INFO(18): ask the model for step events after accepted steps
  infoMinStep = 18,       // INFO(19): HMIN given
  infoInline = 19,        // INFO(20): inline integration
  kernelInfoWords = 25,
};

// IDID as the driver reads it.
enum KernelIdid {
  ididIntermediate = 1,      // one step taken (one-step mode), no event
  ididTstopReached = 2,      // stopped at TSTOP (fixed-step methods: at TOUT or a time event)
  ididToutReached = 3,       // reached TOUT
  ididRoot = 4,              // a root of a crossing function (JROOT says which)
  ididStepEvent = 5,         // the model asked for a step event
  ididTooMuchWork = -1,      // 500 steps in this call
  ididToleranceTooSmall = -2,  // tolerances raised by the kernel
  ididErrorWeightZero = -3,  // an error weight became <= 0
  ididStiff = -4,            // problem judged stiff
  ididOutputIntervalTooSmall = -5,
  ididErrorTestFailures = -6,
  ididCorrectorFailures = -7,
  ididSingularMatrix = -8,
  ididConvergenceAfterErrorTest = -9,
  ididResidualRetry = -10,   // IRES = -1 repeatedly
  ididResidualFailed = -11,  // IRES = -2
  ididNoConsistentStart = -12,
};

// Real data handed between the driver and a kernel ("in": set by the driver).
struct KernelRealData {
  double tstop;            // in: stop time, not to be passed when INFO(4) = 1
  double hmax;             // in: maximum step (INFO(7)); the fixed step for methods 11 to 14
  double h0;               // in: initial step (INFO(8))
  double lastStep;         // out: size of the last step taken
  double nextStep;         // out: step to be tried next
  double toleranceScale;   // out: factor by which the tolerances were too small (IDID -2)
  double timeReached;      // out: time the kernel has integrated to
  double lastSwitchTime;   // out: LSODAR only, time of the last method switch
  double smallestStep;     // out: DASSL family, smallest step of the current call
  double largestStep;      // out: DASSL family, largest step of the current call
  double kernelSpecific[4];
  double hmin;             // in: minimum step (INFO(19))
};

// Integer data handed between the driver and a kernel.
struct KernelIntData {
  int ml, mu;                  // in: band widths (0)
  int maxord;                  // in: maximum order (INFO(9)); methods 11 to 14: code - 10
  int lsodarOrderLimit;        // in: OrdMax for LSODAR
  int lastOrder;               // out: order of the last step
  int nextOrder;               // out: order to be tried next
  int fEvaluations;            // out: the kernel's F count
  int rootEvaluations;         // out: crossing-function evaluations
  int jacobianEvaluations;     // out
  int luFactorisations;        // out: GRK4T only
  int steps;                   // out: number of steps
  int largestErrorComponent;   // out: LSODE family
  int errorTestFailures;       // out
  int convergenceFailures;     // out
  int lastFamily, nextFamily;  // out: LSODAR only, 1 Adams, 2 BDF
};

// The three HDAE part sizes passed in place of NEQ to MEXX and the inline DASSL.
struct HdaeDims {
  int n[3];
};

// Words of a CallStatus (3 ints; the driver's own record has 15, with the HDAE part
// switches F_1..F_5 at words 10 to 14).
enum CallStatusWord {
  callDoneLevel = 0,    // level the model has computed at the current time and states
  callWantAuxiliary = 1,  // the all-variables call wants the auxiliary variables
  callStepQuery = 2,    // step-event query: a kernel sets 1 before an accepted-step query;
                        // still 1 after the call: the model wants a step event
  callStatusWords = 3,
  driverCallStatusWords = 15,
  driverHdaeSwitch = 10,  // F_1 at word 10, ..., F_5 at word 14
};

// Callback types. RPAR and IPAR are scratch words of the driver passed through unchanged.
using OdeRhsCallback = int (*)(int* callStatus, double* t, double* y, double* ydot, double* rpar,
                               int* ipar);
using MexxRhsCallback = int (*)(int* callStatus, int* request, double* t, double* y, double* f);
using DaeResidualCallback = int (*)(int* callStatus, double* t, double* y, double* yprime,
                                    double* delta, int* ires, double* rpar, int* ipar);
using InlineResidualCallback = int (*)(int* callStatus, double* t, double* y, double* yprime,
                                       double* witer, int* nwiter, int* ires);
using RootCallback = int (*)(int* callStatus, double* t, double* y, double* gout, double* rpar,
                             int* ipar);
using OdeJacobianCallback = int (*)(int* callStatus, double* t, double* y, double* pd, int* ld,
                                    double* rpar, int* ipar);
using DaeJacobianCallback = int (*)(int* callStatus, double* t, double* y, double* yprime,
                                    double* pd, int* ld, double* cj, double* rpar, int* ipar);
using AcceptedStepCallback = void (*)(double* time);

// Services of the model a kernel may use besides its evaluating callbacks; the driver
// hands its instances over in the call record, a kernel uses what its method needs.
// Step-event query after an accepted step: word 2 of callStatus is 1 on entry and still 1
// on return when the model wants a step event. Result 0 (the query cannot fail).
using StepQueryCallback = int (*)(int* callStatus);
// keep 1: the model keeps its nonlinear start points while the kernel evaluates perturbed
// states for a difference Jacobian; keep 0: it takes them up again.
using KeepStartPointCallback = void (*)(int keep);
// Hands the components of a weighted error estimate to the error-norm statistics:
// component i counts |scale * acor_i * ewt_i| against the norm.
using ErrorNormCallback = void (*)(int n, double* ewt, double* acor, double norm, double scale);

// What the model asks of a fixed-step integration, read again before each use (the model
// may change it in any evaluation).
struct FixedStepHints {
  double eulerStepFactor;  // factor on the EULER step (event anticipation; 1: none)
  int hasTimeEvent;        // 1: nextTimeEvent holds the model's next time event
  double nextTimeEvent;    // the steps end at the first step end at or after it
  int crossingsEveryStep;  // 1: crossing functions after every step even with NG = 0
};
using FixedStepHintsCallback = void (*)(FixedStepHints* hints);

struct KernelState;  // saved variables of the kernels (kernels/kernel_state.h)

// One kernel call: every argument of the convention, each callback the driver offers and
// the state the kernels keep between calls. Fields a method does not use may be null.
// A kernel reads only this record; the driver fills the same record for every method.
struct KernelCall {
  // evaluating callbacks
  OdeRhsCallback f;                 // right-hand side (aatrff)
  OdeJacobianCallback jac;          // Jacobian of the right-hand side (AATRJ1)
  RootCallback g;                   // crossing functions (AATRFH)
  DaeResidualCallback res;          // DAE residual (AATRFD)
  DaeJacobianCallback daeJac;       // iteration matrix of the residual (AATRJ2)
  MexxRhsCallback mexxF;            // HDAE right-hand side (mexxRhsCallback)
  InlineResidualCallback inlineRes; // inline-integration residual (AATRFI)
  AcceptedStepCallback acceptedStep;  // after each accepted DASSL step
  // other services of the model
  StepQueryCallback stepQuery;          // LSODAR's step-event query
  KeepStartPointCallback keepStartPoint;  // around difference Jacobians
  ErrorNormCallback errorNorm;          // LSODAR's error-norm statistics
  FixedStepHintsCallback fixedStepHints;  // EULER, RKFIX2..4
  // arguments of the convention
  int* NEQ;              // number of states
  int* NEQO;             // ODASSL: size of the overdetermined system
  HdaeDims* hdaeDims;    // MEXX and the inline DASSL, in place of NEQ
  double* T;             // current time, advanced by the kernel
  double* Y;             // scaled states (kernelY)
  double* YPRIME;        // scaled derivatives (DAE methods)
  double* TOUT;          // time to reach
  int* INFO;
  double* RTOL;
  double* ATOL;
  KernelRealData* rdata;
  KernelIntData* idata;
  int* IDID;
  double* DUM;
  int* LDUM;
  int* IDUM;
  int* LIDUM;
  double* RPAR;          // scratch words passed through to the callbacks
  int* IPAR;
  int* NG;               // current number of crossing functions
  int* JCROSS;           // crossing directions (1 rising, -1 falling, 0 both)
  int* JROOT;            // functions with a root at the returned point
  double* Z;             // fixed step: crossing values of the last checked step
  double* ZOLD;          // fixed step: crossing values at the start of the request
  int* crossingCount;    // fixed step: the driver's crossing-evaluation counter
  // the model's Jacobian column groups (null: none)
  const int* jacobianGroups;
  int jacobianGroupsLength;
  // saved variables of the kernels from one call to the next
  KernelState* saved;
};

// A kernel entry: result 0, IDID says how the call ended; 1 a fatal error already printed
// or a failed callback.
using KernelEntry = int (*)(KernelCall& call);
