// Kernel drivers of the LSODE and LSODAR methods (Hindmarsh 1983, ODEPACK; LSODAR
// after Hindmarsh and Petzold): option checks, work-array partition, first step,
// stepping to TOUT or TSTOP with interpolation, root checks (LSODAR), step-event
// queries and the system's IDID codes. RPDOB1 (LSODE) is here, RPDOC1 (LSODAR) in
// lsodar_driver.cpp; both run multistepDriver.
//
// One call works in this order, one routine per phase:
//   1. readOptions: check INFO and write the optional inputs into the work arrays;
//   2. first call: checkFirstCall (the inputs), partitionWork (the work arrays),
//      initialise (the saved state), firstStep (f at the start, the first step size and
//      the first root check);
//      continuation: continuationStart (root check at the call's start for LSODAR, then
//      a return at once when TOUT or TSTOP was already reached);
//   3. stepLoop: loopHead (step-event query, step limit, error weights), loopChecks
//      (tolerance and step-size checks), one step, afterStep (family switch and root
//      check for LSODAR), taskDone (return when the task is done);
//   4. returnCases: values, IDID and the pending step-event query of each way out;
//      copyOutputs: the counters and step data for the caller.
#include <climits>
#include <cmath>
#include <initializer_list>

#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsodar_roots.h"
#include "integration/kernels/lsode.h"
#include "integration/kernels/lsode_common.h"
#include "integration/kernels/lsode_driver.h"
#include "integration/kernels/kernel_state.h"
#include "common/error_texts.h"
#include "common/messages.h"

namespace {

const double unitRoundoff = 1e-14;  // the kernels' unit roundoff, not the machine's
const int maxStepsPerCall = 500;

// Slots of the work arrays (1-based positions as in the published layout).
enum DumSlot {
  dumTstop = 1,           // in: TSTOP (INFO(4))
  dumH0 = 5,              // in: first step (0: computed)
  dumHmax = 6,            // in: largest step (0: none)
  dumHmin = 7,            // in: smallest step
  dumLastStep = 11,       // out: HU
  dumNextStep = 12,       // out: H
  dumTimeReached = 13,    // out: TCUR
  dumToleranceScale = 14, // out: factor by which the tolerances were too small
  dumSwitchTime = 15,     // out: LSODAR, time of the last method switch
};
enum IdumSlot {
  idumMl = 1,             // in: lower band width
  idumMu = 2,             // in: upper band width
  idumStepQuery = 3,      // pending step-event query
  idumMaxord = 5,         // in: order limit (LSODE)
  idumMxstep = 6,         // in: steps per call (0: 500)
  idumMxhnil = 7,         // in: too-small-step warnings
  idumAdamsOrder = 8,     // in: LSODAR Adams order limit
  idumBdfOrder = 9,       // in: LSODAR BDF order limit
  idumRootEvaluations = 10,  // out: LSODAR crossing-function evaluations
  idumSteps = 11,         // out
  idumFEvaluations = 12,  // out
  idumJEvaluations = 13,  // out
  idumLastOrder = 14,     // out
  idumNextOrder = 15,     // out
  idumLargestError = 16,  // out: component with the largest weighted local error
  idumDoubleLength = 17,  // out: double work length needed
  idumIntLength = 18,     // out: integer work length needed
  idumLastFamily = 19,    // out: LSODAR family of the last step
  idumNextFamily = 20,    // out: LSODAR family of the next step
};
const int fixedSlots = 20;

// How a call returns.
enum class Exit {
  atTout,        // interpolated at TOUT
  atTcur,        // at the end of the last step (or TSTOP when hit)
  atRoot,        // at a root of a crossing function (LSODAR)
  stepEvent,     // the model asked for a step event
  failure,       // negative IDID
};

int orderLimit(int requested, int maximum) {
  int limit = requested == 0 ? 100 : requested;
  return limit < maximum ? limit : maximum;
}

// Work lengths are computed in 64 bits: n * n overflows an int from n = 46341 on.
long long matrixLength(int miter, long long n, long long ml, long long mu) {
  if (miter == 1 || miter == 2) return n * n + 2;
  if (miter == 4 || miter == 5) return (2 * ml + mu + 1) * n + 2;
  return 0;
}

}  // namespace

long long lsodeDoubleWorkLength(int n, int stiff, int maxord) {
  const long long mo = orderLimit(maxord, stiff ? lsodeBdfMaxOrder : lsodeAdamsMaxOrder);
  const long long nn = n;
  return fixedSlots + (mo + 1) * nn + (stiff ? matrixLength(2, nn, 0, 0) : 0) + 3 * nn;
}

long long lsodeIntWorkLength(int n, int stiff) {
  return stiff ? fixedSlots + static_cast<long long>(n) : fixedSlots;
}

long long lsodarDoubleWorkLength(int n, int ng, int adamsOrder, int bdfOrder) {
  const long long mxordn = orderLimit(adamsOrder, lsodeAdamsMaxOrder);
  const long long mxords = orderLimit(bdfOrder, lsodeBdfMaxOrder);
  const long long nn = n;
  const long long adams = (mxordn + 1) * nn;
  const long long bdf = (mxords + 1) * nn + matrixLength(2, nn, 0, 0);
  return fixedSlots + 3LL * ng + (adams > bdf ? adams : bdf) + 3 * nn;
}

long long lsodarIntWorkLength(int n) { return fixedSlots + static_cast<long long>(n); }

int RPDOZ3(LsodeSavedState& s, double t, int k, const double* yh, int nyh, double* dky) {
  const int n = s.N;
  if (k < 0 || k > s.NQ) {
    const int ints[1] = {k};
    const int code = 48;
    rpderr_(&code, nullptr, ints);
    traceRoutine("RPDOZ3", 6);
    return 1;
  }
  const double fuzz = 100.0 * s.UROUND * (std::fabs(s.TCUR) + std::fabs(s.HU));
  const double tp = s.TCUR - s.HU - fuzz;
  const double tn1 = s.TCUR + fuzz;
  if ((t - tp) * (t - tn1) > 0.0) {
    const double reals[3] = {t, tp, s.TCUR};
    const int code = 49;
    rpderr_(&code, reals, nullptr);
    traceRoutine("RPDOZ3", 6);
    return 1;
  }
  // Horner's scheme over the history columns q+1 down to k+1
  const double sv = (t - s.TCUR) / s.H;
  auto column = [&](int j) { return yh + static_cast<long>(j - 1) * nyh; };
  const int l = s.NQ + 1;
  double c = 1.0;
  for (int jj = l - k; jj <= s.NQ; ++jj) c *= jj;
  const double* yl = column(l);
  for (int i = 0; i < n; ++i) dky[i] = c * yl[i];
  for (int j = s.NQ - 1; j >= k; --j) {
    const int jp1 = j + 1;
    c = 1.0;
    for (int jj = jp1 - k; jj <= j; ++jj) c *= jj;
    const double* yc = column(jp1);
    for (int i = 0; i < n; ++i) dky[i] = c * yc[i] + sv * dky[i];
  }
  if (k != 0) {
    const double r = std::pow(s.H, -k);
    for (int i = 0; i < n; ++i) dky[i] *= r;
  }
  return 0;
}


namespace {

// Everything one call of the LSODE or LSODAR kernel works with.
struct MultistepRun {
  KernelCall& c;
  bool lsodar;
  const char* routine;         // name for the trace hook
  LsodeSavedState& s;
  LsodarRootState& rs;
  LsodarSwitchState& sw;
  int callStatus[callStatusWords] = {0, 0, 0};
  int ng = 0;                  // crossing functions of this call (LSODAR)
  int itol = 1;                // 4: RTOL and ATOL are vectors
  int itask = 1;               // 1 to TOUT, 2 one step, 4 to TOUT not past TSTOP, 5 one step not past TSTOP
  int chordKind = 1;           // iteration kind of the chord iteration (1, 2, 4 or 5)
  int lsodeMeth = 1;           // LSODE: formula family
  int lsodeMiter = 0;          // LSODE: iteration kind
  double tout = 0.0;
  double* y = nullptr;
  MultistepWork w{};
  double* g0 = nullptr;        // crossing values at the left end, the right end, the trial point
  double* g1 = nullptr;
  double* gx = nullptr;
  Exit exit = Exit::failure;
  int idid = 0;
  bool stopTimeHit = false;
  bool historyLoaded = false;  // the history's first column holds the point at TCUR

  MultistepRun(KernelCall& call, bool isLsodar)
      : c(call),
        lsodar(isLsodar),
        routine(isLsodar ? "RPDOC1" : "RPDOB1"),
        s(call.saved->lsode),
        rs(call.saved->lsodarRoot),
        sw(call.saved->lsodarSwitch) {}

  double& DUM(int k) { return c.DUM[k - 1]; }
  int& IDUM(int k) { return c.IDUM[k - 1]; }
  double* yhColumn(int j) { return c.DUM + s.LYH - 1 + static_cast<long>(j - 1) * s.NYH; }
  double norm(int n, const double* v) { return lsodar ? VMNORM(n, v, w.ewt) : VNORM(n, v, w.ewt); }
};

// A phase that does not end the call answers goOn; otherwise the call's result.
constexpr int goOn = -1;

// Fatal exits: an illegal input (printed; the fifth in a row prints text 22 instead), or
// a failed callback (already reported).
int illegalInput(MultistepRun& r, int code, const double* reals, const int* ints) {
  r.s.ILLIN += 1;
  if (r.s.ILLIN >= 5) {
    const int repeated = 22;
    rpderr_(&repeated, nullptr, nullptr);
  } else {
    rpderr_(&code, reals, ints);
  }
  traceRoutine(r.routine, 6);
  r.c.INFO[infoStart] = -1;
  return 1;
}

void copyHistoryToY(MultistepRun& r) {
  const double* yh1 = r.yhColumn(1);
  for (int i = 0; i < r.s.N; ++i) r.y[i] = yh1[i];
}

// A failed callback returns the last accepted point (T, Y) once the history holds one:
// the values the failed evaluation was given (a prediction, a trial point of the root
// search) may be ones the model rejects, and the caller keeps the returned point as the
// run's last state.
int callbackFailed(MultistepRun& r) {
  if (r.historyLoaded) {
    copyHistoryToY(r);
    *r.c.T = r.s.TCUR;
  }
  traceRoutine(r.routine, 6);
  r.c.INFO[infoStart] = -1;
  return 1;
}

// Text 4 (double work array, code 4) or 5 (integer work array) for a needed length
// that exceeds the actual one; a needed length beyond the int range cannot be shown by
// the numbered text and is named in words.
int workTooShort(MultistepRun& r, int code, long long needed, int actual) {
  if (needed <= INT_MAX) {
    const int ints[2] = {static_cast<int>(needed), actual};
    return illegalInput(r, code, nullptr, ints);
  }
  r.s.ILLIN += 1;
  if (r.s.ILLIN >= 5) {
    const int repeated = 22;
    rpderr_(&repeated, nullptr, nullptr);
  } else {
    printMessageFormat(messageError,
                       "Length needed for %s work array %s is %lld,\n"
                       "exceeds the largest possible length = %d.\n",
                       code == 4 ? "double precision" : "integer", code == 4 ? "DUM" : "IDUM",
                       needed, INT_MAX);
  }
  traceRoutine(r.routine, 6);
  r.c.INFO[infoStart] = -1;
  return 1;
}

void bindWork(MultistepRun& r) {
  LsodeSavedState& s = r.s;
  double* const dum = r.c.DUM;
  MultistepWork& w = r.w;
  w.neq = r.c.NEQ;
  w.y = r.y;
  w.yh = dum + s.LYH - 1;
  w.ewt = dum + s.LEWT - 1;
  w.savf = dum + s.LSAVF - 1;
  w.acor = dum + s.LACOR - 1;
  w.wm = dum + s.LWM - 1;
  w.iwm = r.c.IDUM;
  w.callStatus = r.callStatus;
  w.f = r.c.f;
  w.jac = r.c.jac;
  w.rpar = r.c.RPAR;
  w.ipar = r.c.IPAR;
  w.keepStartPoint = r.c.keepStartPoint;
  w.errorNorm = r.c.errorNorm;
  w.jacobianGroups = r.c.jacobianGroups;
  w.jacobianGroupsLength = r.c.jacobianGroupsLength;
}

void bindRoots(MultistepRun& r) {
  double* const dum = r.c.DUM;
  r.g0 = dum + r.rs.LG0 - 1;
  r.g1 = dum + r.rs.LG1 - 1;
  r.gx = dum + r.rs.LGX - 1;
}

// Step-event query at (tq, yq): LSODAR asks through its step-query callback, LSODE
// through the right-hand side with word 2 set. Returns 1 when the model wants a step
// event, -1 when the evaluation failed, 0 otherwise.
int stepQuery(MultistepRun& r, double tq, double* yq) {
  r.IDUM(idumStepQuery) = 0;
  if (r.c.INFO[infoStepEvents] != 1) return 0;
  int* callStatus = r.callStatus;
  callStatus[callStepQuery] = 1;
  if (r.lsodar) {
    // without a query service the model never asks for a step event
    if (r.c.stepQuery == nullptr)
      callStatus[callStepQuery] = 0;
    else if (r.c.stepQuery(callStatus) != 0)
      return -1;
  } else if (r.c.f(callStatus, &tq, yq, r.w.savf, r.c.RPAR, r.c.IPAR) != 0) {
    return -1;
  }
  if (callStatus[callStepQuery] == 1) return 1;
  callStatus[callWantAuxiliary] = 0;
  callStatus[callStepQuery] = 0;
  return 0;
}

// Root check after a step or at the start of a call; returns -1 on failure, 1 when a
// root ends the call.
int rootCheck(MultistepRun& r, int job) {
  if (r.ng <= 0) return 0;
  int irt = 0;
  if (RPDOC4(job, r.s, r.rs, r.callStatus, r.c.g, r.y, r.yhColumn(1), r.s.NYH, r.g0, r.g1, r.gx,
             r.c.JCROSS, r.c.JROOT, &irt, r.c.RPAR, r.c.IPAR) != 0) {
    return -1;
  }
  if (irt != 1) return 0;
  r.rs.IRFND = 1;
  *r.c.T = r.rs.T0;
  return 1;
}

// 1. INFO and the optional inputs.
int readOptions(MultistepRun& r) {
  KernelCall& c = r.c;
  int* const info = c.INFO;
  const bool lsodar = r.lsodar;
  if (*c.LDUM < fixedSlots || *c.LIDUM < fixedSlots) {
    const int n = *c.NEQ > 0 ? *c.NEQ : 0;
    const long long neededD = lsodar ? lsodarDoubleWorkLength(n, r.ng > 0 ? r.ng : 0, 0, 0)
                                     : lsodeDoubleWorkLength(n, info[infoStiff], 0);
    const long long neededI = lsodar ? lsodarIntWorkLength(n) : lsodeIntWorkLength(n, info[infoStiff]);
    if (*c.LDUM < fixedSlots) return workTooShort(r, 4, neededD, *c.LDUM);
    return workTooShort(r, 5, neededI, *c.LIDUM);
  }
  if (info[infoStart] == -1) {
    const double reals[1] = {*c.T};
    return illegalInput(r, 21, reals, nullptr);
  }
  {
    const int words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19};
    for (int word : words) {
      if (lsodar && (word == 16 || word == 17)) continue;
      const int v = info[word - 1];
      if (v != 0 && v != 1) return illegalInput(r, 1, nullptr, nullptr);
    }
  }
  r.itol = info[infoVectorTolerance] ? 4 : 1;
  r.itask = info[infoEveryStep] ? (info[infoUseTstop] ? 5 : 2) : (info[infoUseTstop] ? 4 : 1);
  r.chordKind = info[infoBanded] ? (info[infoJacobian] ? 4 : 5) : (info[infoJacobian] ? 1 : 2);
  if (!lsodar) {
    const bool stiff = info[infoStiff] == 1;
    const bool other = info[16] == 1;
    r.lsodeMeth = stiff ? 2 : 1;
    r.lsodeMiter = stiff != other ? r.chordKind : 0;
  }
  r.DUM(dumTstop) = info[infoUseTstop] ? c.rdata->tstop : 0.0;
  r.DUM(dumH0) = info[infoInitialStep] ? c.rdata->h0 : 0.0;
  r.DUM(dumHmax) = info[infoMaxStep] ? c.rdata->hmax : 0.0;
  r.DUM(dumHmin) = info[infoMinStep] ? c.rdata->hmin : 0.0;
  r.IDUM(idumMl) = info[infoBanded] ? c.idata->ml : 0;
  r.IDUM(idumMu) = info[infoBanded] ? c.idata->mu : 0;
  r.IDUM(idumMaxord) = info[infoMaxOrder] ? c.idata->maxord : 0;
  if (lsodar) {
    r.IDUM(idumAdamsOrder) = info[infoMaxOrder] ? c.idata->maxord : 0;
    r.IDUM(idumBdfOrder) = info[infoMaxOrder] ? c.idata->lsodarOrderLimit : 0;
  }
  r.IDUM(idumMxstep) = 0;
  if (info[infoStart] == 0) {
    r.IDUM(idumMxhnil) = lsodar ? 5 : 0;
    if (lsodar) r.DUM(dumToleranceScale) = 0.0;
  }
  return goOn;
}

// What the checks of a first call hand to the partition and the initialisation.
struct FirstCallInputs {
  int ml = 0, mu = 0;             // band widths
  int maxord = 0;                 // LSODE: order limit of its family
  int mxordn = 0, mxords = 0;     // LSODAR: order limits of the Adams and BDF formulae
  double h0 = 0.0, hmax = 0.0, hmin = 0.0;
};

// 2. First call: the checks of the inputs. A TOUT equal to T returns 0 at once (up to
// four times in a row).
int checkFirstCall(MultistepRun& r, FirstCallInputs& in) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  s.INIT = 0;
  r.DUM(dumToleranceScale) = 0.0;
  if (r.tout == *c.T) {
    s.NTREP += 1;
    if (s.NTREP < 5) return 0;
    const double reals[1] = {*c.T};
    return illegalInput(r, 24, reals, nullptr);
  }
  s.NTREP = 0;
  const int neq = *c.NEQ;
  if (neq <= 0) {
    const int ints[1] = {neq};
    return illegalInput(r, 2, nullptr, ints);
  }
  if (r.lsodar) {
    if (r.ng < 0) {
      const int ints[1] = {r.ng};
      return illegalInput(r, 19, nullptr, ints);
    }
    for (int i = 1; i <= r.ng; ++i) {
      const int v = c.JCROSS[i - 1];
      if (v < -1 || v > 1) {
        const int ints[1] = {i};
        const double reals[1] = {static_cast<double>(v)};
        return illegalInput(r, 23, reals, ints);
      }
    }
  }
  const int miterForBand = r.lsodar ? r.chordKind : r.lsodeMiter;
  in.ml = r.IDUM(idumMl);
  in.mu = r.IDUM(idumMu);
  if (miterForBand == 4 || miterForBand == 5) {
    if (in.ml < 0 || in.ml >= neq) {
      const int ints[1] = {in.ml};
      return illegalInput(r, 16, nullptr, ints);
    }
    if (in.mu < 0 || in.mu >= neq) {
      const int ints[1] = {in.mu};
      return illegalInput(r, 17, nullptr, ints);
    }
  }
  if (r.lsodar) {
    for (int slot : {idumAdamsOrder, idumBdfOrder}) {
      if (r.IDUM(slot) < 0) {
        const int ints[1] = {r.IDUM(slot)};
        return illegalInput(r, 3, nullptr, ints);
      }
    }
    in.mxordn = orderLimit(r.IDUM(idumAdamsOrder), lsodeAdamsMaxOrder);
    in.mxords = orderLimit(r.IDUM(idumBdfOrder), lsodeBdfMaxOrder);
  } else {
    if (r.IDUM(idumMaxord) < 0) {
      const int ints[1] = {r.IDUM(idumMaxord)};
      return illegalInput(r, 3, nullptr, ints);
    }
    in.maxord = orderLimit(r.IDUM(idumMaxord), r.lsodeMeth == 2 ? lsodeBdfMaxOrder : lsodeAdamsMaxOrder);
  }
  in.h0 = r.DUM(dumH0);
  if ((r.tout - *c.T) * in.h0 < 0.0) {
    const double reals[2] = {r.tout, *c.T};
    return illegalInput(r, 11, reals, nullptr);
  }
  in.hmax = r.DUM(dumHmax);
  if (in.hmax < 0.0) {
    const double reals[1] = {in.hmax};
    return illegalInput(r, 10, reals, nullptr);
  }
  in.hmin = r.DUM(dumHmin);
  if (in.hmin < 0.0) {
    const double reals[1] = {in.hmin};
    return illegalInput(r, 42, reals, nullptr);
  }
  return goOn;
}

// 2. First call: the partition of the work arrays (positions in 64 bits; a length
// beyond the int range is refused) and the tolerance checks.
int partitionWork(MultistepRun& r, const FirstCallInputs& in, long long& lyh, long long& lwm,
                  long long& lewt) {
  KernelCall& c = r.c;
  const long long neq = *c.NEQ;
  long long leniw;
  const long long lg0 = fixedSlots + 1, lg1 = lg0 + r.ng, lgx = lg1 + r.ng;
  if (r.lsodar) {
    lyh = lgx + r.ng;
    lwm = lyh + (in.mxords + 1) * neq;
    const long long adams = (in.mxordn + 1) * neq;
    const long long bdf = (in.mxords + 1) * neq + matrixLength(r.chordKind, neq, in.ml, in.mu);
    lewt = lyh + (adams > bdf ? adams : bdf);
    leniw = fixedSlots + neq;
  } else {
    lyh = fixedSlots + 1;
    lwm = lyh + (in.maxord + 1) * neq;
    lewt = lwm + matrixLength(r.lsodeMiter, neq, in.ml, in.mu);
    leniw = r.lsodeMiter == 0 ? fixedSlots : fixedSlots + neq;
  }
  const long long lenrw = lewt + 3 * neq - 1;
  r.IDUM(idumDoubleLength) = lenrw <= INT_MAX ? static_cast<int>(lenrw) : INT_MAX;
  r.IDUM(idumIntLength) = leniw <= INT_MAX ? static_cast<int>(leniw) : INT_MAX;
  if (lenrw > *c.LDUM) return workTooShort(r, 4, lenrw, *c.LDUM);
  if (leniw > *c.LIDUM) return workTooShort(r, 5, leniw, *c.LIDUM);
  if (r.lsodar) {
    r.rs.LG0 = static_cast<int>(lg0);
    r.rs.LG1 = static_cast<int>(lg1);
    r.rs.LGX = static_cast<int>(lgx);
  }
  const int ntol = r.itol == 4 ? *c.NEQ : 1;
  for (int i = 0; i < ntol; ++i) {
    if (c.RTOL[i] < 0.0) return illegalInput(r, 6, nullptr, nullptr);
  }
  for (int i = 0; i < ntol; ++i) {
    if (c.ATOL[i] < 0.0) return illegalInput(r, 7, nullptr, nullptr);
  }
  return goOn;
}

// 2. First call: the saved state of a new integration. The positions fit an int: they
// lie within LDUM.
int initialise(MultistepRun& r, FirstCallInputs& in, int lyh, int lwm, int lewt) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  s.UROUND = unitRoundoff;
  r.IDUM(idumStepQuery) = 0;
  s.TCUR = *c.T;
  if (r.itask == 4 || r.itask == 5) {
    const double tstop = r.DUM(dumTstop);
    if ((tstop - r.tout) * (r.tout - *c.T) < 0.0) {
      const double reals[2] = {tstop, r.tout};
      return illegalInput(r, 9, reals, nullptr);
    }
    if (in.h0 != 0.0 && (*c.T + in.h0 - tstop) * in.h0 > 0.0) in.h0 = tstop - *c.T;
  }
  const int neq = *c.NEQ;
  s.N = neq;
  s.NYH = neq;
  s.LYH = lyh;
  s.LWM = lwm;
  s.LEWT = lewt;
  s.LSAVF = lewt + neq;
  s.LACOR = s.LSAVF + neq;
  s.LIWM = 1;
  s.JSTART = 0;
  s.HMIN = in.hmin;
  s.HMXI = in.hmax > 0.0 ? 1.0 / in.hmax : 0.0;
  s.MXSTEP = maxStepsPerCall;
  s.MXHNIL = r.lsodar ? 5 : 10;
  s.NHNIL = 0;
  s.NST = 0;
  s.NJE = 0;
  s.NSLAST = 0;
  s.HU = 0.0;
  s.NQU = 0;
  s.NETF = 0;
  s.NCFN = 0;
  s.CCMAX = 0.3;
  s.MAXCOR = 3;
  s.MSBP = 20;
  s.MXNCF = 10;
  s.ILLIN = 0;
  if (r.lsodar) {
    LsodarSwitchState& sw = r.sw;
    s.METH = 1;
    s.MITER = 0;
    s.MAXORD = in.mxordn;
    sw.JTYP = r.chordKind;
    sw.MXORDN = in.mxordn;
    sw.MXORDS = in.mxords;
    sw.MUSED = 0;
    sw.TSW = *c.T;
    sw.INSUFR = 0;
    sw.INSUFI = 0;
    sw.IXPR = 0;
    sw.PDNORM = 0.0;
    r.DUM(lwm) = std::sqrt(unitRoundoff);
    r.rs.NGC = r.ng;
    r.rs.NGE = 0;
    r.rs.ITASKC = r.itask;
  } else {
    s.METH = r.lsodeMeth;
    s.MITER = r.lsodeMiter;
    s.MAXORD = in.maxord;
    if (s.MITER != 0) r.DUM(lwm) = std::sqrt(unitRoundoff);
  }
  bindWork(r);
  if (r.lsodar) bindRoots(r);
  return goOn;
}

// 2. First call: f at the start into the second history column, the error weights, the
// first step size and, for LSODAR, the root check at the start.
int firstStep(MultistepRun& r, double h0) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  MultistepWork& w = r.w;
  const int neq = *c.NEQ;
  double* const y = r.y;
  double t = *c.T;
  if (c.f(r.callStatus, &t, y, r.yhColumn(2), c.RPAR, c.IPAR) != 0) return callbackFailed(r);
  s.NFE = 1;
  {
    double* yh1 = r.yhColumn(1);
    for (int i = 0; i < neq; ++i) yh1[i] = y[i];
  }
  r.historyLoaded = true;
  s.NQ = 1;
  s.H = 1.0;
  EWSET(neq, r.itol, c.RTOL, c.ATOL, r.yhColumn(1), w.ewt);
  for (int i = 1; i <= neq; ++i) {
    if (w.ewt[i - 1] <= 0.0) {
      const int ints[1] = {i};
      const double reals[1] = {w.ewt[i - 1]};
      return illegalInput(r, 43, reals, ints);
    }
    w.ewt[i - 1] = 1.0 / w.ewt[i - 1];
  }

  // first step size (Hindmarsh 1983): from the tolerance and the size of y'
  if (h0 == 0.0) {
    const double tdist = std::fabs(r.tout - *c.T);
    const double w0 = std::fmax(std::fabs(*c.T), std::fabs(r.tout));
    if (tdist < 2.0 * s.UROUND * w0) {
      const double reals[2] = {r.tout, *c.T};
      return illegalInput(r, 14, reals, nullptr);
    }
    double tol = c.RTOL[0];
    if (r.itol > 2) {
      for (int i = 1; i < neq; ++i) tol = std::fmax(tol, c.RTOL[i]);
    }
    if (tol <= 0.0) {
      for (int i = 0; i < neq; ++i) {
        const double atoli = r.itol == 2 || r.itol == 4 ? c.ATOL[i] : c.ATOL[0];
        const double ayi = std::fabs(y[i]);
        if (ayi != 0.0) tol = std::fmax(tol, atoli / ayi);
      }
    }
    tol = std::fmax(tol, 100.0 * s.UROUND);
    tol = std::fmin(tol, 0.001);
    const double size = r.norm(neq, r.yhColumn(2));
    const double sum = 1.0 / (tol * w0 * w0) + tol * size * size;
    h0 = 1.0 / std::sqrt(sum);
    h0 = std::fmin(h0, tdist);
    h0 = std::copysign(h0, r.tout - *c.T);
  }
  const double rh = std::fabs(h0) * s.HMXI;
  if (rh > 1.0) h0 /= rh;
  s.H = h0;
  {
    double* yh2 = r.yhColumn(2);
    for (int i = 0; i < neq; ++i) yh2[i] *= h0;
  }

  if (r.lsodar) {
    r.rs.IRFND = 0;
    r.rs.TOUTC = r.tout;
    if (r.ng > 0) {
      int irt = 0;
      if (RPDOC4(1, s, r.rs, r.callStatus, c.g, y, r.yhColumn(1), s.NYH, r.g0, r.g1, r.gx,
                 c.JCROSS, c.JROOT, &irt, c.RPAR, c.IPAR) != 0) {
        return callbackFailed(r);
      }
      if (irt < 0) return illegalInput(r, 20, nullptr, nullptr);
    }
  }
  return goOn;
}

// Moves H so that the next step ends on TSTOP when it would pass it.
void holdAtTstop(MultistepRun& r, double tstop) {
  LsodeSavedState& s = r.s;
  const double tnext = s.TCUR + s.H * (1.0 + 4.0 * s.UROUND);
  if ((tnext - tstop) * s.H > 0.0) {
    s.H = (tstop - s.TCUR) * (1.0 - 4.0 * s.UROUND);
    if (s.JSTART >= 0) s.JSTART = -2;  // a family switch (-1) also takes the new h
  }
}

// 2. Continuation call: the root check at the call's start (LSODAR), then the stop
// conditions of the task. decided: the call returns without a step (r.exit says how).
int continuationStart(MultistepRun& r, bool& decided) {
  LsodeSavedState& s = r.s;
  decided = false;
  // INIT 0 with a tolerance scale factor: the first call loaded the start point into the
  // history and ended before its first step with the tolerances raised (IDID -2); the
  // loop takes that step, with the error weights of the raised tolerances. Without one,
  // no first call set up the integration: there is nothing to continue from.
  if (s.INIT == 0 && !(r.DUM(dumToleranceScale) > 0.0))
    return illegalInput(r, 28, nullptr, nullptr);
  bindWork(r);
  if (r.lsodar) bindRoots(r);
  r.historyLoaded = true;
  s.NSLAST = s.NST;
  const int itask = r.itask;
  if (r.lsodar) {
    r.rs.ITASKC = itask;
    const int irfp = r.rs.IRFND;
    if (r.ng > 0) {
      if (itask == 1 || itask == 4) r.rs.TOUTC = r.tout;
      const int found = rootCheck(r, 2);
      if (found < 0) return callbackFailed(r);
      if (found > 0) {
        r.exit = Exit::atRoot;
        decided = true;
      }
    }
    if (!decided) {
      r.rs.IRFND = 0;
      if (irfp == 1 && r.rs.TLAST != s.TCUR && (itask == 2 || itask == 5)) {
        r.exit = Exit::atTcur;
        decided = true;
      }
    }
  }
  if (!decided) {
    const double tstop = r.DUM(dumTstop);
    switch (itask) {
      case 1:
        if ((s.TCUR - r.tout) * s.H >= 0.0) {
          r.exit = Exit::atTout;
          decided = true;
        }
        break;
      case 4:
      case 5: {
        if ((s.TCUR - tstop) * s.H > 0.0) {
          const double reals[2] = {tstop, s.TCUR};
          return illegalInput(r, 15, reals, nullptr);
        }
        if (itask == 4) {
          if ((tstop - r.tout) * s.H < 0.0) {
            const double reals[2] = {tstop, r.tout};
            return illegalInput(r, 9, reals, nullptr);
          }
          if ((s.TCUR - r.tout) * s.H >= 0.0) {
            r.exit = Exit::atTout;
            decided = true;
            break;
          }
        }
        const double hmx = std::fabs(s.TCUR) + std::fabs(s.H);
        if (std::fabs(s.TCUR - tstop) <= 100.0 * s.UROUND * hmx) {
          r.stopTimeHit = true;
          r.exit = Exit::atTcur;
          decided = true;
          break;
        }
        holdAtTstop(r, tstop);
        break;
      }
      default:
        break;
    }
  }
  if (!decided && r.lsodar && itask != 2) r.IDUM(idumStepQuery) = 0;
  return goOn;
}

// 3. Loop head after a step: the pending step-event query, the step limit and the new
// error weights. leave: the loop ends (r.exit says how).
int loopHead(MultistepRun& r, bool& leave) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  MultistepWork& w = r.w;
  leave = false;
  if (r.IDUM(idumStepQuery) == 1) {
    copyHistoryToY(r);
    const int q = stepQuery(r, s.TCUR, r.y);
    if (q < 0) return callbackFailed(r);
    if (q > 0) {
      r.exit = Exit::stepEvent;
      leave = true;
      return goOn;
    }
  }
  if (s.NST - s.NSLAST >= s.MXSTEP) {
    r.idid = ididTooMuchWork;
    r.exit = Exit::failure;
    leave = true;
    return goOn;
  }
  EWSET(s.N, r.itol, c.RTOL, c.ATOL, r.yhColumn(1), w.ewt);
  for (int i = 1; i <= s.N; ++i) {
    if (w.ewt[i - 1] <= 0.0) {
      const int code = 34;
      const int ints[1] = {i};
      const double reals[2] = {s.TCUR, w.ewt[i - 1]};
      rpderr_(&code, reals, ints);
      copyHistoryToY(r);
      *c.T = s.TCUR;
      return callbackFailed(r);
    }
    w.ewt[i - 1] = 1.0 / w.ewt[i - 1];
  }
  return goOn;
}

// Multiplies the tolerances (the one pair, or every element with vector tolerances) by
// factor.
void raiseTolerances(MultistepRun& r, double factor) {
  const int count = r.itol == 4 ? r.s.N : 1;
  for (int i = 0; i < count; ++i) {
    r.c.RTOL[i] *= factor;
    r.c.ATOL[i] *= factor;
  }
}

// 3. Before each step: the tolerances against the unit roundoff (too small: they are
// raised by the scale factor and the call returns IDID -2, so that the next call goes on
// with them: unit roundoff times the weighted norm is then half the limit) and the step
// size against T (too small: warning 36, at most MXHNIL times, then 50).
// Returns false when the loop ends.
bool loopChecks(MultistepRun& r) {
  LsodeSavedState& s = r.s;
  const double tolsf = s.UROUND * r.norm(s.N, r.yhColumn(1));
  const double limit = r.lsodar ? 0.01 : 1.0;
  if (tolsf > limit) {
    r.DUM(dumToleranceScale) = (r.lsodar ? 200.0 : 2.0) * tolsf;
    raiseTolerances(r, r.DUM(dumToleranceScale));
    r.idid = ididToleranceTooSmall;
    r.exit = Exit::failure;
    return false;
  }
  if (s.TCUR + s.H == s.TCUR) {
    s.NHNIL += 1;
    if (s.NHNIL <= s.MXHNIL) {
      // LSODE names the time of its call, LSODAR the time reached
      const int code = 36;
      const double reals[2] = {r.lsodar ? s.TCUR : *r.c.T, s.H};
      rpderr_(&code, reals, nullptr);
      if (s.NHNIL == s.MXHNIL) {
        const int code50 = 50;
        const int ints[1] = {s.MXHNIL};
        rpderr_(&code50, nullptr, ints);
      }
    }
  }
  return true;
}

// 3. A failed step (KFLAG -1 error test, -2 corrector): the component with the largest
// weighted local error, and IDID -6 or -7.
void stepFailed(MultistepRun& r) {
  LsodeSavedState& s = r.s;
  double big = 0.0;
  int imxer = 1;
  for (int i = 1; i <= s.N; ++i) {
    const double size = std::fabs(r.w.acor[i - 1] * r.w.ewt[i - 1]);
    if (big < size) {
      big = size;
      imxer = i;
    }
  }
  r.IDUM(idumLargestError) = imxer;
  r.idid = s.KFLAG == -1 ? ididErrorTestFailures : ididCorrectorFailures;
  r.exit = Exit::failure;
}

// 3. After an accepted LSODAR step: the family switch and the root check.
int afterStep(MultistepRun& r, bool& leave) {
  LsodeSavedState& s = r.s;
  LsodarSwitchState& sw = r.sw;
  leave = false;
  if (s.METH != sw.MUSED) {
    // the step switched the formula family
    sw.TSW = s.TCUR;
    s.MAXORD = s.METH == 2 ? sw.MXORDS : sw.MXORDN;
    if (s.METH == 2) r.DUM(s.LWM) = std::sqrt(s.UROUND);
    s.JSTART = -1;
  }
  const int found = rootCheck(r, 3);
  if (found < 0) return callbackFailed(r);
  if (found > 0) {
    r.exit = Exit::atRoot;
    leave = true;
  }
  return goOn;
}

// 3. Is the task done after an accepted step? leave: the loop ends (r.exit says how).
// In task mode 4 a step that ends neither at TOUT nor TSTOP asks the step-event query
// and keeps the next step from passing TSTOP.
int taskDone(MultistepRun& r, bool& leave) {
  LsodeSavedState& s = r.s;
  leave = true;
  const int itask = r.itask;
  if (itask == 1) {
    if ((s.TCUR - r.tout) * s.H >= 0.0) {
      r.exit = Exit::atTout;
      return goOn;
    }
    leave = false;
    return goOn;
  }
  if (itask == 2) {
    r.exit = Exit::atTcur;
    return goOn;
  }
  const double tstop = r.DUM(dumTstop);
  const double hmx = std::fabs(s.TCUR) + std::fabs(s.H);
  const bool hit = std::fabs(s.TCUR - tstop) <= 100.0 * s.UROUND * hmx;
  if (itask == 5) {
    r.stopTimeHit = hit;
    r.exit = Exit::atTcur;
    return goOn;
  }
  // task mode 4
  if ((s.TCUR - r.tout) * s.H >= 0.0) {
    r.exit = Exit::atTout;
    return goOn;
  }
  if (hit) {
    r.stopTimeHit = true;
    r.exit = Exit::atTcur;
    return goOn;
  }
  copyHistoryToY(r);
  const int q = stepQuery(r, s.TCUR, r.y);
  if (q < 0) return callbackFailed(r);
  if (q > 0) {
    r.exit = Exit::stepEvent;
    return goOn;
  }
  holdAtTstop(r, tstop);
  leave = false;
  return goOn;
}

// 3. The step loop; the first call goes straight to its first step (skipFirstHead).
int stepLoop(MultistepRun& r, bool skipFirstHead) {
  LsodeSavedState& s = r.s;
  for (;;) {
    bool leave = false;
    if (!skipFirstHead) {
      const int head = loopHead(r, leave);
      if (head != goOn) return head;
      if (leave) return goOn;
    }
    skipFirstHead = false;
    if (!loopChecks(r)) return goOn;

    // one step
    const int stepResult = r.lsodar ? STODA(s, r.sw, r.w) : STODE(s, r.w);
    if (stepResult != 0) return callbackFailed(r);
    if (s.KFLAG != 0) {
      stepFailed(r);
      return goOn;
    }
    s.INIT = 1;
    r.IDUM(idumStepQuery) = 1;

    if (r.lsodar) {
      const int after = afterStep(r, leave);
      if (after != goOn) return after;
      if (leave) return goOn;
    }
    const int done = taskDone(r, leave);
    if (done != goOn) return done;
    if (leave) return goOn;
  }
}

// 4. The return cases: the values at the returned point, IDID and the step-event query
// due at this return.
int returnCases(MultistepRun& r) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  bool askStepQuery = false;
  switch (r.exit) {
    case Exit::atTout:
      if (RPDOZ3(s, r.tout, 0, r.yhColumn(1), s.NYH, r.y) != 0) return callbackFailed(r);
      *c.T = r.tout;
      r.idid = ididToutReached;
      // a return inside the step leaves the query for the step's end
      askStepQuery = !(r.itask == 1 && r.tout != s.TCUR);
      break;
    case Exit::atTcur:
      copyHistoryToY(r);
      *c.T = s.TCUR;
      r.idid = ididIntermediate;
      if (r.stopTimeHit) {
        *c.T = r.DUM(dumTstop);
        r.idid = ididTstopReached;
      }
      askStepQuery = true;
      break;
    case Exit::atRoot:
      // T and Y hold the root
      r.idid = ididRoot;
      askStepQuery = true;
      break;
    case Exit::stepEvent:
      copyHistoryToY(r);
      *c.T = s.TCUR;
      r.idid = ididStepEvent;
      break;
    case Exit::failure:
      copyHistoryToY(r);
      *c.T = s.TCUR;
      break;
  }
  if (askStepQuery && r.IDUM(idumStepQuery) == 1) {
    const int q = stepQuery(r, *c.T, r.y);
    if (q < 0) return callbackFailed(r);
    if (q > 0) r.idid = ididStepEvent;
  }
  return goOn;
}

// 4. The outputs of every return: IDID, INFO(1), the counters and the step data.
void copyOutputs(MultistepRun& r) {
  KernelCall& c = r.c;
  LsodeSavedState& s = r.s;
  s.ILLIN = 0;
  if (r.lsodar) r.rs.TLAST = *c.T;
  *c.IDID = r.idid;
  c.INFO[infoStart] = r.idid > 0 ? 1 : -1;

  r.DUM(dumLastStep) = s.HU;
  r.DUM(dumNextStep) = s.H;
  r.DUM(dumTimeReached) = s.TCUR;
  r.IDUM(idumSteps) = s.NST;
  r.IDUM(idumFEvaluations) = s.NFE;
  r.IDUM(idumJEvaluations) = s.NJE;
  r.IDUM(idumLastOrder) = s.NQU;
  r.IDUM(idumNextOrder) = s.NQ;
  c.rdata->lastStep = s.HU;
  c.rdata->nextStep = s.H;
  c.rdata->toleranceScale = r.DUM(dumToleranceScale);
  c.rdata->timeReached = s.TCUR;
  c.idata->lastOrder = s.NQU;
  c.idata->nextOrder = s.NQ;
  c.idata->fEvaluations = s.NFE;
  c.idata->jacobianEvaluations = s.NJE;
  c.idata->steps = s.NST;
  c.idata->largestErrorComponent = r.IDUM(idumLargestError);
  c.idata->errorTestFailures = s.NETF;
  c.idata->convergenceFailures = s.NCFN;
  if (r.lsodar) {
    LsodarSwitchState& sw = r.sw;
    r.DUM(dumSwitchTime) = sw.TSW;
    r.IDUM(idumRootEvaluations) = r.rs.NGE;
    r.IDUM(idumLastFamily) = sw.MUSED;
    r.IDUM(idumNextFamily) = s.METH;
    c.rdata->lastSwitchTime = sw.TSW;
    c.idata->rootEvaluations = r.rs.NGE;
    c.idata->lastFamily = sw.MUSED;
    c.idata->nextFamily = s.METH;
  }
}

}  // namespace

int multistepDriver(KernelCall& c, bool lsodar) {
  MultistepRun r(c, lsodar);
  r.ng = lsodar && c.NG != nullptr ? *c.NG : 0;
  r.tout = *c.TOUT;
  r.y = c.Y;

  int result = readOptions(r);
  if (result != goOn) return result;
  if (c.INFO[infoStart] == 0) {
    FirstCallInputs in;
    result = checkFirstCall(r, in);
    if (result != goOn) return result;
    long long lyh = 0, lwm = 0, lewt = 0;
    result = partitionWork(r, in, lyh, lwm, lewt);
    if (result != goOn) return result;
    result = initialise(r, in, static_cast<int>(lyh), static_cast<int>(lwm), static_cast<int>(lewt));
    if (result != goOn) return result;
    result = firstStep(r, in.h0);
    if (result != goOn) return result;
    result = stepLoop(r, true);
  } else {
    bool decided = false;
    result = continuationStart(r, decided);
    if (result != goOn) return result;
    if (!decided) result = stepLoop(r, false);
  }
  if (result != goOn) return result;
  result = returnCases(r);
  if (result != goOn) return result;
  copyOutputs(r);
  return 0;
}

int RPDOB1(KernelCall& call) { return multistepDriver(call, false); }
