// The hybrid Newton iteration's state and stages, shared by its two paths: the general
// iteration (hybrid_newton.cpp) and the one-unknown path (scalar_hybrid_newton.cpp). Both
// keep every value that lives across calls in the caller's rwork and iwork, at the slots
// named here, so that either path can continue what the other began; the one-unknown path
// hands a call over to the general stages wherever it meets a case it does not take.
#pragma once

#include <cmath>

#include "solvers/hybrid_blocks.h"
#include "solvers/hybrid_newton.h"

namespace hybrid {

constexpr double stepBoundFactor = 100.0;   // the first step bound, in scaled units
constexpr double tinyResidual = 5e-12;      // below it the Broyden update is skipped
constexpr int messageIterations = 0x80;     // with 0x100: detailed diagnostics

// Scalars of the iteration in rwork (0-based).
enum RworkSlot {
  rwActred = 0,           // actual relative reduction of the last trial
  rwDelta = 1,            // step bound
  rwFnorm = 2,            // norm of the row-scaled residual at x
  rwFnorm1 = 3,           // the same at the trial point
  rwPnorm = 4,            // norm of the variable-scaled step
  rwPrered = 5,           // predicted relative reduction
  rwRatio = 6,            // actred / prered
  rwDifference = 10,      // 10 ... 12: the saved values of fdjac1
  rwPerturbFactor = 14,   // t of the perturbation
  rwPerturbStep = 15,     // the step added to the perturbed variable
  rwPerturbFnorm = 16,    // fnorm when the perturbation started
  rwNegativeX = 17,       // scalar system: an x with a negative residual
  rwPositiveX = 18,       // scalar system: an x with a positive residual
  rwVectors = 20,         // diag, qtf, wa1 ... wa4, rowScale (n each), then R
};

// The vectors from rwVectors on, n elements each, in this order, then R.
enum RworkVector { vecDiag, vecQtf, vecWa1, vecWa2, vecWa3, vecWa4, vecRowScale, vecR };

// Integer state in iwork.
enum IworkSlot {
  iwNfev = 0,            // residual evaluations of this solve
  iwNjev = 1,            // analytic Jacobians of this solve
  iwInfo = 2,            // the kernel's result code (10 while running)
  iwIter = 3,            // iteration count, 1 until the first accepted step
  iwNcfail = 8,          // consecutive trials with ratio < 0.1
  iwNcsuc = 9,           // consecutive trials with ratio >= 0.1
  iwNslow1 = 10,         // trials without a reduction of 0.001
  iwNslow2 = 11,         // Jacobians without a reduction of 0.1
  iwDifferenceFlag = 12,   // the request flag of fdjac1
  iwFirstJacobian = 13,    // method 3: the caller's Jacobian not used yet
  iwJeval = 14,            // the Jacobian was evaluated for this step
  iwSing = 15,             // R is singular
  iwDifference = 16,       // 16, 17: column and phase of fdjac1
  iwPerturbIndex = 18,     // 0 none, k perturbing variable k, -1 given up / start shifted
  iwBracket = 19,          // bracketFlags
};

// bracketFlags of a scalar system.
enum BracketFlag {
  bracketNegative = 0x1,       // rwNegativeX holds an x with f < 0
  bracketPositive = 0x2,       // rwPositiveX holds an x with f > 0
  bracketStep = 0x4,           // the current trial step was set by the bracket
  bracketSignKnown = 0x8,      // the sign of the first Jacobian is recorded
  bracketSignPositive = 0x10,  // that Jacobian was positive
  bracketAtEnd = 0x40,         // the last bracket step went to an end point
};
constexpr int bracketComplete = bracketNegative | bracketPositive;

constexpr int runningInfo = 10;
constexpr int slowProgressInfo = 5;          // reported as hybridNoProgress
constexpr int consoleStopEvaluations = -1;   // nfev after a console stop

// Where the iteration goes next.
enum Stage {
  stageNewPoint,        // D: residual at a new point known
  stageObtainJacobian,  // D.2, D.3
  stageDifferences,     // D.2: start fdjac1
  stageProcessJacobian, // E
  stageAfterFactor,     // E.7 ... E.9
  stageStep,            // F
  stageTrialEvaluated,  // G.3 ...
  stageSignSearch,      // H: first point
  stageSignSearchNext,  // H: next point
  stagePerturb,         // I.1
  stagePerturbEvaluated,  // I.3, I.4
  stageFinish,          // K
  stageLineSearchStart,   // K.2
  stageEnd,             // K.4
  stageReturn,          // back to the caller with ido set
};

// The parameters of one call, derived from TrvNL's arguments.
struct Settings {
  int mode;       // 1 analytic, 2 differences
  int check;      // 1: method 3
  double tol1, tol2;
  int maxfev;
};

// The iteration's kept scalars, read and written where they live in the caller's rwork
// and iwork; the general and the one-unknown path share them.
struct KeptScalars {
  double* rw;
  int* iw;

  double& actred() { return rw[rwActred]; }
  double& delta() { return rw[rwDelta]; }
  double& fnorm() { return rw[rwFnorm]; }
  double& fnorm1() { return rw[rwFnorm1]; }
  double& pnorm() { return rw[rwPnorm]; }
  double& prered() { return rw[rwPrered]; }
  double& ratio() { return rw[rwRatio]; }
  double& negativeX() { return rw[rwNegativeX]; }
  double& positiveX() { return rw[rwPositiveX]; }
  int& nfev() { return iw[iwNfev]; }
  int& njev() { return iw[iwNjev]; }
  int& info() { return iw[iwInfo]; }
  int& iter() { return iw[iwIter]; }
  int& ncfail() { return iw[iwNcfail]; }
  int& ncsuc() { return iw[iwNcsuc]; }
  int& nslow1() { return iw[iwNslow1]; }
  int& nslow2() { return iw[iwNslow2]; }
  int& firstJacobian() { return iw[iwFirstJacobian]; }
  int& jeval() { return iw[iwJeval]; }
  int& sing() { return iw[iwSing]; }
  int& perturbIndex() { return iw[iwPerturbIndex]; }
  int& bracket() { return iw[iwBracket]; }
  bool bracketIsComplete() { return (bracket() & bracketComplete) == bracketComplete; }
};

// The general iteration's view of one call: the parameters and the caller's arrays, with
// the vectors of rwork partitioned for n unknowns.
struct Kernel : KeptScalars {
  int& ido;
  int mode;       // 1 analytic, 2 differences
  int check;      // 1: method 3
  int n;
  double* x;
  double* f;
  double* fjac;
  double tol1, tol2;
  int maxfev;
  const double* nominal;
  const char* const* names;
  int* pivots;
  int flags;
  int keepStart;
  double *diag, *qtf, *wa1, *wa2, *wa3, *wa4, *rowScale, *r;

  bool verbose() const { return (flags & solverFlagDetails) != 0; }
  bool detailed() const { return verbose() && (flags & messageIterations) != 0; }
  double nominalOf(int i) const { return nominal ? nominal[i] : 1.0; }
  int lr() const { return n * (n + 1) / 2; }
};

// The parameters of a call; false for an unknown method. tol and tol2 are scaled by sqrt(n).
inline bool settingsFor(int method, int n, double tol, double tol2, Settings& s) {
  s.check = 0;
  switch (method) {
    case 1: s.mode = 1; break;
    case 2: s.mode = 2; break;
    case 3: s.mode = 2; s.check = 1; break;
    default: return false;
  }
  s.maxfev = 100 * (n + 1) * (method == 2 ? 2 : 1);
  const double root = n == 1 ? 1.0 : std::sqrt(static_cast<double>(n > 0 ? n : 0));
  s.tol1 = root * tol;
  if (!(s.tol1 > 0.0)) s.tol1 = std::sqrt(machineEpsilon);
  s.tol2 = root * tol2;
  if (s.tol2 > s.tol1) s.tol2 = s.tol1;
  return true;
}

// The code TrvNL reports at the end of a solve for the kernel's result code.
inline int reportedInfo(int code) { return code == slowProgressInfo ? hybridNoProgress : code; }

// Whether ido starts a solve: every value that is not a request (or a failed one).
inline bool isStartValue(int ido) {
  if (ido >= 1 && ido <= 6) return false;
  if (ido >= hybridLimitedTrialFirst && ido <= hybridLimitedTrialLast) return false;
  if (ido == hybridHalvedPerturbation || ido == hybridHalvedPerturbation + hybridFailedOffset)
    return false;
  if (ido >= 101 && ido <= 106) return false;
  if (ido >= 111 && ido <= 119) return false;
  return true;
}
// A start from the previous solve's factorisation.
inline bool isRestart(int ido) { return ido >= -30 && ido <= -20; }

// The general iteration over the caller's arrays (the partition of rwork for n unknowns).
Kernel generalKernel(int& ido, const Settings& s, int n, double* x, double* fvec, double* fjac,
                     const double* nominal, double* rwork, int* iwork, const char* const* names,
                     int* pivots, int flags, int keepStart);
// Runs the general stages from s until the call returns to the caller.
void runStages(Kernel& k, Stage s);
// The console stop after the poll said so: the line search along the last direction, then
// the end of the solve (fresh: the call started a solve).
void stopAtConsole(Kernel& k, bool fresh);

// The two paths of TrvNL, with its arguments: the general iteration, and the one-unknown
// path (scalar_hybrid_newton.cpp), which gives every call it does not take to the general one.
int generalTrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
                 double tol2, int* info, double* rwork, int lrwork, int* iwork,
                 const double* nominal, const char* const* names, int* pivots, int flags,
                 int keepStart);
int scalarTrvNL(int* ido, int method, int n, double* x, double* fvec, double* fjac, double tol,
                double tol2, int* info, double* rwork, int lrwork, int* iwork,
                const double* nominal, const char* const* names, int* pivots, int flags,
                int keepStart);

}  // namespace hybrid
