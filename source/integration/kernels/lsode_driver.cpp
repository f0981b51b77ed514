// Kernel drivers of the LSODE and LSODAR methods (Hindmarsh 1983, ODEPACK; LSODAR
// after Hindmarsh and Petzold): option checks, work-array partition, first step,
// stepping to TOUT or TSTOP with interpolation, root checks (LSODAR), step-event
// queries and the system's IDID codes. RPDOB1 (LSODE) is here, RPDOC1 (LSODAR) in
// lsodar_driver.cpp; both run multistepDriver.
//
// One call works in this order:
//   1. check INFO and write the optional inputs into the work arrays;
//   2. first call: check the inputs, partition the work arrays, evaluate f at the
//      start, compute the first step (and the first root check);
//      continuation: root check at the call's start (LSODAR), then return at once when
//      TOUT or TSTOP was already reached;
//   3. loop: step-event query, step limit, error weights, tolerance and step-size
//      checks, one step, root check (LSODAR), return when the task is done.
#include <cmath>
#include <initializer_list>

#include "integration/kernels/lsodar.h"
#include "integration/kernels/lsodar_roots.h"
#include "integration/kernels/lsode.h"
#include "integration/kernels/lsode_common.h"
#include "integration/kernels/lsode_driver.h"
#include "shell/block_adapter.h"
#include "common/error_texts.h"
#include "common/messages.h"
#include "common/simulator_state.h"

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

int matrixLength(int miter, int n, int ml, int mu) {
  if (miter == 1 || miter == 2) return n * n + 2;
  if (miter == 4 || miter == 5) return (2 * ml + mu + 1) * n + 2;
  return 0;
}

}  // namespace

int lsodeDoubleWorkLength(int n, int stiff, int maxord) {
  const int mo = orderLimit(maxord, stiff ? lsodeBdfMaxOrder : lsodeAdamsMaxOrder);
  return fixedSlots + (mo + 1) * n + (stiff ? matrixLength(2, n, 0, 0) : 0) + 3 * n;
}

int lsodeIntWorkLength(int n, int stiff) { return stiff ? fixedSlots + n : fixedSlots; }

int lsodarDoubleWorkLength(int n, int ng, int adamsOrder, int bdfOrder) {
  const int mxordn = orderLimit(adamsOrder, lsodeAdamsMaxOrder);
  const int mxords = orderLimit(bdfOrder, lsodeBdfMaxOrder);
  const int adams = (mxordn + 1) * n;
  const int bdf = (mxords + 1) * n + matrixLength(2, n, 0, 0);
  return fixedSlots + 3 * ng + (adams > bdf ? adams : bdf) + 3 * n;
}

int lsodarIntWorkLength(int n) { return fixedSlots + n; }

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

int multistepDriver(MultistepDriverCall& c) {
  SimulatorState& state = currentState();
  LsodeSavedState& s = state.kernels.lsode;
  LsodarRootState& rs = state.kernels.lsodarRoot;
  LsodarSwitchState& sw = state.kernels.lsodarSwitch;
  const bool lsodar = c.lsodar;
  const char* routine = lsodar ? "RPDOC1" : "RPDOB1";
  int* const info = c.INFO;
  double* const dum = c.DUM;
  int* const idum = c.IDUM;
  auto DUM = [&](int k) -> double& { return dum[k - 1]; };
  auto IDUM = [&](int k) -> int& { return idum[k - 1]; };
  int callStatus[callStatusWords] = {0, 0, 0};
  int ng = lsodar && c.NG != nullptr ? *c.NG : 0;

  // fatal exits: an illegal input (printed), or a failed callback (already reported)
  auto illegalInput = [&](int code, const double* reals, const int* ints) {
    s.ILLIN += 1;
    if (s.ILLIN >= 5) {
      const int repeated = 22;
      rpderr_(&repeated, nullptr, nullptr);
    } else {
      rpderr_(&code, reals, ints);
    }
    traceRoutine(routine, 6);
    info[infoStart] = -1;
    return 1;
  };
  auto callbackFailed = [&]() {
    traceRoutine(routine, 6);
    info[infoStart] = -1;
    return 1;
  };

  // 1. INFO and the optional inputs
  if (*c.LDUM < fixedSlots || *c.LIDUM < fixedSlots) {
    const int n = *c.NEQ > 0 ? *c.NEQ : 0;
    const int neededD = lsodar ? lsodarDoubleWorkLength(n, ng > 0 ? ng : 0, 0, 0)
                               : lsodeDoubleWorkLength(n, info[infoStiff], 0);
    const int neededI = lsodar ? lsodarIntWorkLength(n) : lsodeIntWorkLength(n, info[infoStiff]);
    if (*c.LDUM < fixedSlots) {
      const int ints[2] = {neededD, *c.LDUM};
      return illegalInput(4, nullptr, ints);
    }
    const int ints[2] = {neededI, *c.LIDUM};
    return illegalInput(5, nullptr, ints);
  }
  if (info[infoStart] == -1) {
    const double reals[1] = {*c.T};
    return illegalInput(21, reals, nullptr);
  }
  {
    const int words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19};
    for (int word : words) {
      if (lsodar && (word == 16 || word == 17)) continue;
      const int v = info[word - 1];
      if (v != 0 && v != 1) return illegalInput(1, nullptr, nullptr);
    }
  }
  const int itol = info[infoVectorTolerance] ? 4 : 1;
  const int itask = info[infoEveryStep] ? (info[infoUseTstop] ? 5 : 2) : (info[infoUseTstop] ? 4 : 1);
  const int chordKind = info[infoBanded] ? (info[infoJacobian] ? 4 : 5) : (info[infoJacobian] ? 1 : 2);
  int lsodeMeth = 1;
  int lsodeMiter = 0;
  if (!lsodar) {
    const bool stiff = info[infoStiff] == 1;
    const bool other = info[16] == 1;
    lsodeMeth = stiff ? 2 : 1;
    lsodeMiter = stiff != other ? chordKind : 0;
  }
  DUM(dumTstop) = info[infoUseTstop] ? c.rdata->tstop : 0.0;
  DUM(dumH0) = info[infoInitialStep] ? c.rdata->h0 : 0.0;
  DUM(dumHmax) = info[infoMaxStep] ? c.rdata->hmax : 0.0;
  DUM(dumHmin) = info[infoMinStep] ? c.rdata->hmin : 0.0;
  IDUM(idumMl) = info[infoBanded] ? c.idata->ml : 0;
  IDUM(idumMu) = info[infoBanded] ? c.idata->mu : 0;
  IDUM(idumMaxord) = info[infoMaxOrder] ? c.idata->maxord : 0;
  if (lsodar) {
    IDUM(idumAdamsOrder) = info[infoMaxOrder] ? c.idata->maxord : 0;
    IDUM(idumBdfOrder) = info[infoMaxOrder] ? c.idata->lsodarOrderLimit : 0;
  }
  IDUM(idumMxstep) = 0;
  if (info[infoStart] == 0) {
    IDUM(idumMxhnil) = lsodar ? 5 : 0;
    if (lsodar) DUM(dumToleranceScale) = 0.0;
  }

  const double tout = *c.TOUT;
  double* const y = c.Y;
  Exit exit = Exit::failure;
  int idid = 0;
  bool stopTimeHit = false;
  bool skipFirstQuery = false;  // the first call goes straight to its first step

  MultistepWork w{};
  auto bindWork = [&]() {
    w.neq = c.NEQ;
    w.y = y;
    w.yh = dum + s.LYH - 1;
    w.ewt = dum + s.LEWT - 1;
    w.savf = dum + s.LSAVF - 1;
    w.acor = dum + s.LACOR - 1;
    w.wm = dum + s.LWM - 1;
    w.iwm = idum;
    w.callStatus = callStatus;
    w.f = c.f;
    w.jac = c.jac;
    w.rpar = c.RPAR;
    w.ipar = c.IPAR;
  };
  auto yhColumn = [&](int j) { return dum + s.LYH - 1 + static_cast<long>(j - 1) * s.NYH; };
  double* g0 = nullptr;
  double* g1 = nullptr;
  double* gx = nullptr;
  auto bindRoots = [&]() {
    g0 = dum + rs.LG0 - 1;
    g1 = dum + rs.LG1 - 1;
    gx = dum + rs.LGX - 1;
  };

  // Step-event query at (tq, yq): returns 1 when the model wants a step event, -1 when
  // the evaluation failed, 0 otherwise.
  auto stepQuery = [&](double tq, double* yq) {
    IDUM(idumStepQuery) = 0;
    if (info[infoStepEvents] != 1) return 0;
    callStatus[callStepQuery] = 1;
    if (lsodar) {
      blockStepAccepted(callStatus);
    } else if (c.f(callStatus, &tq, yq, w.savf, c.RPAR, c.IPAR) != 0) {
      return -1;
    }
    if (callStatus[callStepQuery] == 1) return 1;
    callStatus[callWantAuxiliary] = 0;
    callStatus[callStepQuery] = 0;
    return 0;
  };
  auto copyHistoryToY = [&]() {
    const double* yh1 = yhColumn(1);
    for (int i = 0; i < s.N; ++i) y[i] = yh1[i];
  };
  // root check after a step or at the start of a call; returns -1 on failure,
  // 1 when a root ends the call
  auto rootCheck = [&](int job) {
    if (ng <= 0) return 0;
    int irt = 0;
    if (RPDOC4(job, s, rs, callStatus, c.g, y, yhColumn(1), s.NYH, g0, g1, gx, c.JCROSS,
               c.JROOT, &irt, c.RPAR, c.IPAR) != 0) {
      return -1;
    }
    if (irt != 1) return 0;
    rs.IRFND = 1;
    *c.T = rs.T0;
    return 1;
  };

  if (info[infoStart] == 0) {
    // 2. first call: checks
    s.INIT = 0;
    if (tout == *c.T) {
      s.NTREP += 1;
      if (s.NTREP < 5) return 0;
      const double reals[1] = {*c.T};
      return illegalInput(24, reals, nullptr);
    }
    s.NTREP = 0;
    const int neq = *c.NEQ;
    if (neq <= 0) {
      const int ints[1] = {neq};
      return illegalInput(2, nullptr, ints);
    }
    if (lsodar) {
      if (ng < 0) {
        const int ints[1] = {ng};
        return illegalInput(19, nullptr, ints);
      }
      for (int i = 1; i <= ng; ++i) {
        const int v = c.JCROSS[i - 1];
        if (v < -1 || v > 1) {
          const int ints[1] = {i};
          const double reals[1] = {static_cast<double>(v)};
          return illegalInput(23, reals, ints);
        }
      }
    }
    const int miterForBand = lsodar ? chordKind : lsodeMiter;
    const int ml = IDUM(idumMl);
    const int mu = IDUM(idumMu);
    if (miterForBand == 4 || miterForBand == 5) {
      if (ml < 0 || ml >= neq) {
        const int ints[1] = {ml};
        return illegalInput(16, nullptr, ints);
      }
      if (mu < 0 || mu >= neq) {
        const int ints[1] = {mu};
        return illegalInput(17, nullptr, ints);
      }
    }
    int maxord = 0, mxordn = 0, mxords = 0;
    if (lsodar) {
      for (int slot : {idumAdamsOrder, idumBdfOrder}) {
        if (IDUM(slot) < 0) {
          const int ints[1] = {IDUM(slot)};
          return illegalInput(3, nullptr, ints);
        }
      }
      mxordn = orderLimit(IDUM(idumAdamsOrder), lsodeAdamsMaxOrder);
      mxords = orderLimit(IDUM(idumBdfOrder), lsodeBdfMaxOrder);
    } else {
      if (IDUM(idumMaxord) < 0) {
        const int ints[1] = {IDUM(idumMaxord)};
        return illegalInput(3, nullptr, ints);
      }
      maxord = orderLimit(IDUM(idumMaxord), lsodeMeth == 2 ? lsodeBdfMaxOrder : lsodeAdamsMaxOrder);
    }
    double h0 = DUM(dumH0);
    if ((tout - *c.T) * h0 < 0.0) {
      const double reals[2] = {tout, *c.T};
      return illegalInput(11, reals, nullptr);
    }
    const double hmax = DUM(dumHmax);
    if (hmax < 0.0) {
      const double reals[1] = {hmax};
      return illegalInput(10, reals, nullptr);
    }
    const double hmin = DUM(dumHmin);
    if (hmin < 0.0) {
      const double reals[1] = {hmin};
      return illegalInput(42, reals, nullptr);
    }

    // partition of the work arrays
    int lyh, lwm, lewt, lenrw, leniw;
    if (lsodar) {
      rs.LG0 = fixedSlots + 1;
      rs.LG1 = rs.LG0 + ng;
      rs.LGX = rs.LG1 + ng;
      lyh = rs.LGX + ng;
      lwm = lyh + (mxords + 1) * neq;
      const int adams = (mxordn + 1) * neq;
      const int bdf = (mxords + 1) * neq + matrixLength(chordKind, neq, ml, mu);
      lewt = lyh + (adams > bdf ? adams : bdf);
      leniw = fixedSlots + neq;
    } else {
      lyh = fixedSlots + 1;
      lwm = lyh + (maxord + 1) * neq;
      lewt = lwm + matrixLength(lsodeMiter, neq, ml, mu);
      leniw = lsodeMiter == 0 ? fixedSlots : fixedSlots + neq;
    }
    lenrw = lewt + 3 * neq - 1;
    IDUM(idumDoubleLength) = lenrw;
    IDUM(idumIntLength) = leniw;
    if (lenrw > *c.LDUM) {
      const int ints[2] = {lenrw, *c.LDUM};
      return illegalInput(4, nullptr, ints);
    }
    if (leniw > *c.LIDUM) {
      const int ints[2] = {leniw, *c.LIDUM};
      return illegalInput(5, nullptr, ints);
    }
    const int ntol = itol == 4 ? neq : 1;
    for (int i = 0; i < ntol; ++i) {
      if (c.RTOL[i] < 0.0) return illegalInput(6, nullptr, nullptr);
    }
    for (int i = 0; i < ntol; ++i) {
      if (c.ATOL[i] < 0.0) return illegalInput(7, nullptr, nullptr);
    }

    // initialisation
    s.UROUND = unitRoundoff;
    IDUM(idumStepQuery) = 0;
    s.TCUR = *c.T;
    if (itask == 4 || itask == 5) {
      const double tstop = DUM(dumTstop);
      if ((tstop - tout) * (tout - *c.T) < 0.0) {
        const double reals[2] = {tstop, tout};
        return illegalInput(9, reals, nullptr);
      }
      if (h0 != 0.0 && (*c.T + h0 - tstop) * h0 > 0.0) h0 = tstop - *c.T;
    }
    s.N = neq;
    s.NYH = neq;
    s.LYH = lyh;
    s.LWM = lwm;
    s.LEWT = lewt;
    s.LSAVF = lewt + neq;
    s.LACOR = s.LSAVF + neq;
    s.LIWM = 1;
    s.JSTART = 0;
    s.HMIN = hmin;
    s.HMXI = hmax > 0.0 ? 1.0 / hmax : 0.0;
    s.MXSTEP = maxStepsPerCall;
    s.MXHNIL = lsodar ? 5 : 10;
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
    if (lsodar) {
      s.METH = 1;
      s.MITER = 0;
      s.MAXORD = mxordn;
      sw.JTYP = chordKind;
      sw.MXORDN = mxordn;
      sw.MXORDS = mxords;
      sw.MUSED = 0;
      sw.TSW = *c.T;
      sw.INSUFR = 0;
      sw.INSUFI = 0;
      sw.IXPR = 0;
      sw.PDNORM = 0.0;
      DUM(lwm) = std::sqrt(unitRoundoff);
      rs.NGC = ng;
      rs.NGE = 0;
      rs.ITASKC = itask;
    } else {
      s.METH = lsodeMeth;
      s.MITER = lsodeMiter;
      s.MAXORD = maxord;
      if (s.MITER != 0) DUM(lwm) = std::sqrt(unitRoundoff);
    }
    bindWork();
    if (lsodar) bindRoots();

    // initial derivatives into the second history column
    double t = *c.T;
    if (c.f(callStatus, &t, y, yhColumn(2), c.RPAR, c.IPAR) != 0) return callbackFailed();
    s.NFE = 1;
    {
      double* yh1 = yhColumn(1);
      for (int i = 0; i < neq; ++i) yh1[i] = y[i];
    }
    s.NQ = 1;
    s.H = 1.0;
    EWSET(neq, itol, c.RTOL, c.ATOL, yhColumn(1), w.ewt);
    for (int i = 1; i <= neq; ++i) {
      if (w.ewt[i - 1] <= 0.0) {
        const int ints[1] = {i};
        const double reals[1] = {w.ewt[i - 1]};
        return illegalInput(43, reals, ints);
      }
      w.ewt[i - 1] = 1.0 / w.ewt[i - 1];
    }

    // first step size (Hindmarsh 1983): from the tolerance and the size of y'
    if (h0 == 0.0) {
      const double tdist = std::fabs(tout - *c.T);
      const double w0 = std::fmax(std::fabs(*c.T), std::fabs(tout));
      if (tdist < 2.0 * s.UROUND * w0) {
        const double reals[2] = {tout, *c.T};
        return illegalInput(14, reals, nullptr);
      }
      double tol = c.RTOL[0];
      if (itol > 2) {
        for (int i = 1; i < neq; ++i) tol = std::fmax(tol, c.RTOL[i]);
      }
      if (tol <= 0.0) {
        for (int i = 0; i < neq; ++i) {
          const double atoli = itol == 2 || itol == 4 ? c.ATOL[i] : c.ATOL[0];
          const double ayi = std::fabs(y[i]);
          if (ayi != 0.0) tol = std::fmax(tol, atoli / ayi);
        }
      }
      tol = std::fmax(tol, 100.0 * s.UROUND);
      tol = std::fmin(tol, 0.001);
      const double size = lsodar ? VMNORM(neq, yhColumn(2), w.ewt) : VNORM(neq, yhColumn(2), w.ewt);
      const double sum = 1.0 / (tol * w0 * w0) + tol * size * size;
      h0 = 1.0 / std::sqrt(sum);
      h0 = std::fmin(h0, tdist);
      h0 = std::copysign(h0, tout - *c.T);
    }
    const double rh = std::fabs(h0) * s.HMXI;
    if (rh > 1.0) h0 /= rh;
    s.H = h0;
    {
      double* yh2 = yhColumn(2);
      for (int i = 0; i < neq; ++i) yh2[i] *= h0;
    }

    if (lsodar) {
      rs.IRFND = 0;
      rs.TOUTC = tout;
      if (ng > 0) {
        int irt = 0;
        if (RPDOC4(1, s, rs, callStatus, c.g, y, yhColumn(1), s.NYH, g0, g1, gx, c.JCROSS,
                   c.JROOT, &irt, c.RPAR, c.IPAR) != 0) {
          return callbackFailed();
        }
        if (irt < 0) return illegalInput(20, nullptr, nullptr);
      }
    }
    skipFirstQuery = true;
  } else {
    // 2. continuation call
    if (s.INIT == 0) {
      // no step was ever taken (the first call ended before its first step, e.g. with
      // tolerances too small): there is nothing to continue from
      return illegalInput(28, nullptr, nullptr);
    }
    bindWork();
    if (lsodar) bindRoots();
    s.NSLAST = s.NST;
    bool decided = false;
    if (lsodar) {
      rs.ITASKC = itask;
      const int irfp = rs.IRFND;
      if (ng > 0) {
        if (itask == 1 || itask == 4) rs.TOUTC = tout;
        const int r = rootCheck(2);
        if (r < 0) return callbackFailed();
        if (r > 0) {
          exit = Exit::atRoot;
          decided = true;
        }
      }
      if (!decided) {
        rs.IRFND = 0;
        if (irfp == 1 && rs.TLAST != s.TCUR && (itask == 2 || itask == 5)) {
          exit = Exit::atTcur;
          decided = true;
        }
      }
    }
    if (!decided) {
      const double tstop = DUM(dumTstop);
      switch (itask) {
        case 1:
          if ((s.TCUR - tout) * s.H >= 0.0) {
            exit = Exit::atTout;
            decided = true;
          }
          break;
        case 4:
        case 5: {
          if ((s.TCUR - tstop) * s.H > 0.0) {
            const double reals[2] = {tstop, s.TCUR};
            return illegalInput(15, reals, nullptr);
          }
          if (itask == 4) {
            if ((tstop - tout) * s.H < 0.0) {
              const double reals[2] = {tstop, tout};
              return illegalInput(9, reals, nullptr);
            }
            if ((s.TCUR - tout) * s.H >= 0.0) {
              exit = Exit::atTout;
              decided = true;
              break;
            }
          }
          const double hmx = std::fabs(s.TCUR) + std::fabs(s.H);
          if (std::fabs(s.TCUR - tstop) <= 100.0 * s.UROUND * hmx) {
            stopTimeHit = true;
            exit = Exit::atTcur;
            decided = true;
            break;
          }
          const double tnext = s.TCUR + s.H * (1.0 + 4.0 * s.UROUND);
          if ((tnext - tstop) * s.H > 0.0) {
            s.H = (tstop - s.TCUR) * (1.0 - 4.0 * s.UROUND);
            if (s.JSTART >= 0) s.JSTART = -2;  // a family switch (-1) also takes the new h
          }
          break;
        }
        default:
          break;
      }
    }
    if (!decided && lsodar && itask != 2) IDUM(idumStepQuery) = 0;
    if (decided) goto finish;
  }

  // 3. step loop
  for (;;) {
    if (!skipFirstQuery) {
      if (IDUM(idumStepQuery) == 1) {
        copyHistoryToY();
        const int q = stepQuery(s.TCUR, y);
        if (q < 0) return callbackFailed();
        if (q > 0) {
          exit = Exit::stepEvent;
          break;
        }
      }
      if (s.NST - s.NSLAST >= s.MXSTEP) {
        idid = ididTooMuchWork;
        exit = Exit::failure;
        break;
      }
      EWSET(s.N, itol, c.RTOL, c.ATOL, yhColumn(1), w.ewt);
      for (int i = 1; i <= s.N; ++i) {
        if (w.ewt[i - 1] <= 0.0) {
          const int code = 34;
          const int ints[1] = {i};
          const double reals[2] = {s.TCUR, w.ewt[i - 1]};
          rpderr_(&code, reals, ints);
          copyHistoryToY();
          *c.T = s.TCUR;
          return callbackFailed();
        }
        w.ewt[i - 1] = 1.0 / w.ewt[i - 1];
      }
    }
    skipFirstQuery = false;

    // loop head: tolerances against the unit roundoff, step size against T
    {
      double tolsf = s.UROUND * (lsodar ? VMNORM(s.N, yhColumn(1), w.ewt) : VNORM(s.N, yhColumn(1), w.ewt));
      const double limit = lsodar ? 0.01 : 1.0;
      if (tolsf > limit) {
        DUM(dumToleranceScale) = (lsodar ? 200.0 : 2.0) * tolsf;
        idid = ididToleranceTooSmall;
        exit = Exit::failure;
        break;
      }
    }
    if (s.TCUR + s.H == s.TCUR) {
      s.NHNIL += 1;
      if (s.NHNIL <= s.MXHNIL) {
        // LSODE names the time of its call, LSODAR the time reached
        const int code = 36;
        const double reals[2] = {lsodar ? s.TCUR : *c.T, s.H};
        rpderr_(&code, reals, nullptr);
        if (s.NHNIL == s.MXHNIL) {
          const int code50 = 50;
          const int ints[1] = {s.MXHNIL};
          rpderr_(&code50, nullptr, ints);
        }
      }
    }

    // one step
    const int stepResult = lsodar ? STODA(s, sw, w) : STODE(s, w);
    if (stepResult != 0) return callbackFailed();
    if (s.KFLAG != 0) {
      // the component with the largest weighted local error
      double big = 0.0;
      int imxer = 1;
      for (int i = 1; i <= s.N; ++i) {
        const double size = std::fabs(w.acor[i - 1] * w.ewt[i - 1]);
        if (big < size) {
          big = size;
          imxer = i;
        }
      }
      IDUM(idumLargestError) = imxer;
      idid = s.KFLAG == -1 ? ididErrorTestFailures : ididCorrectorFailures;
      exit = Exit::failure;
      break;
    }
    s.INIT = 1;
    IDUM(idumStepQuery) = 1;

    if (lsodar) {
      if (s.METH != sw.MUSED) {
        // the step switched the formula family
        sw.TSW = s.TCUR;
        s.MAXORD = s.METH == 2 ? sw.MXORDS : sw.MXORDN;
        if (s.METH == 2) DUM(s.LWM) = std::sqrt(s.UROUND);
        s.JSTART = -1;
      }
      const int r = rootCheck(3);
      if (r < 0) return callbackFailed();
      if (r > 0) {
        exit = Exit::atRoot;
        break;
      }
    }

    // is the task done?
    if (itask == 1) {
      if ((s.TCUR - tout) * s.H >= 0.0) {
        exit = Exit::atTout;
        break;
      }
      continue;
    }
    if (itask == 2) {
      exit = Exit::atTcur;
      break;
    }
    const double tstop = DUM(dumTstop);
    const double hmx = std::fabs(s.TCUR) + std::fabs(s.H);
    const bool hit = std::fabs(s.TCUR - tstop) <= 100.0 * s.UROUND * hmx;
    if (itask == 5) {
      stopTimeHit = hit;
      exit = Exit::atTcur;
      break;
    }
    // task mode 4
    if ((s.TCUR - tout) * s.H >= 0.0) {
      exit = Exit::atTout;
      break;
    }
    if (hit) {
      stopTimeHit = true;
      exit = Exit::atTcur;
      break;
    }
    {
      copyHistoryToY();
      const int q = stepQuery(s.TCUR, y);
      if (q < 0) return callbackFailed();
      if (q > 0) {
        exit = Exit::stepEvent;
        break;
      }
    }
    const double tnext = s.TCUR + s.H * (1.0 + 4.0 * s.UROUND);
    if ((tnext - tstop) * s.H > 0.0) {
      s.H = (tstop - s.TCUR) * (1.0 - 4.0 * s.UROUND);
      if (s.JSTART >= 0) s.JSTART = -2;  // a family switch (-1) also takes the new h
    }
  }

finish:
  // returns: values, IDID, the pending step-event query, the outputs
  bool askStepQuery = false;  // the model's step-event query is due at this return
  switch (exit) {
    case Exit::atTout:
      if (RPDOZ3(s, tout, 0, yhColumn(1), s.NYH, y) != 0) return callbackFailed();
      *c.T = tout;
      idid = ididToutReached;
      // a return inside the step leaves the query for the step's end
      askStepQuery = !(itask == 1 && tout != s.TCUR);
      break;
    case Exit::atTcur:
      copyHistoryToY();
      *c.T = s.TCUR;
      idid = ididIntermediate;
      if (stopTimeHit) {
        *c.T = DUM(dumTstop);
        idid = ididTstopReached;
      }
      askStepQuery = true;
      break;
    case Exit::atRoot:
      // T and Y hold the root
      idid = ididRoot;
      askStepQuery = true;
      break;
    case Exit::stepEvent:
      copyHistoryToY();
      *c.T = s.TCUR;
      idid = ididStepEvent;
      break;
    case Exit::failure:
      copyHistoryToY();
      *c.T = s.TCUR;
      break;
  }
  if (askStepQuery && IDUM(idumStepQuery) == 1) {
    const int q = stepQuery(*c.T, y);
    if (q < 0) return callbackFailed();
    if (q > 0) idid = ididStepEvent;
  }

  s.ILLIN = 0;
  if (lsodar) rs.TLAST = *c.T;
  *c.IDID = idid;
  info[infoStart] = idid > 0 ? 1 : -1;

  DUM(dumLastStep) = s.HU;
  DUM(dumNextStep) = s.H;
  DUM(dumTimeReached) = s.TCUR;
  IDUM(idumSteps) = s.NST;
  IDUM(idumFEvaluations) = s.NFE;
  IDUM(idumJEvaluations) = s.NJE;
  IDUM(idumLastOrder) = s.NQU;
  IDUM(idumNextOrder) = s.NQ;
  c.rdata->lastStep = s.HU;
  c.rdata->nextStep = s.H;
  c.rdata->toleranceScale = DUM(dumToleranceScale);
  c.rdata->timeReached = s.TCUR;
  c.idata->lastOrder = s.NQU;
  c.idata->nextOrder = s.NQ;
  c.idata->fEvaluations = s.NFE;
  c.idata->jacobianEvaluations = s.NJE;
  c.idata->steps = s.NST;
  c.idata->largestErrorComponent = IDUM(idumLargestError);
  c.idata->errorTestFailures = s.NETF;
  c.idata->convergenceFailures = s.NCFN;
  if (lsodar) {
    DUM(dumSwitchTime) = sw.TSW;
    IDUM(idumRootEvaluations) = rs.NGE;
    IDUM(idumLastFamily) = sw.MUSED;
    IDUM(idumNextFamily) = s.METH;
    c.rdata->lastSwitchTime = sw.TSW;
    c.idata->rootEvaluations = rs.NGE;
    c.idata->lastFamily = sw.MUSED;
    c.idata->nextFamily = s.METH;
  }
  return 0;
}

int RPDOB1(OdeRhsCallback f, int* NEQ, double* T, double* Y, double* TOUT, int* INFO,
           double* RTOL, double* ATOL, KernelRealData* rdata, KernelIntData* idata, int* IDID,
           double* DUM, int* LDUM, int* IDUM, int* LIDUM, double* RPAR, int* IPAR,
           OdeJacobianCallback jac) {
  MultistepDriverCall call{false, f,    NEQ,   T,    Y,    TOUT, INFO,  RTOL,
                           ATOL,  rdata, idata, IDID, DUM,  LDUM, IDUM, LIDUM,
                           RPAR,  IPAR,  jac,   nullptr, nullptr, nullptr, nullptr};
  return multistepDriver(call);
}
