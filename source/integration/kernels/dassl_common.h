// Internal to the DASSL family: the record of one kernel call (variant, work-array
// layout, callbacks) and the routines the driver, the step, the iteration matrices and
// the root finding share.
#pragma once

#include "integration/kernels/kernel_convention.h"
#include "integration/kernels/kernel_state.h"

// Variants of the family.
enum DasslFamily {
  familyDassl = 0,   // RPDAA1, RPDAB1
  familyOdassl = 1,  // RPDAC1, RPDAD1: projected Newton on NEQo residuals
  familyInline = 2,  // RPDIA1: corrector on the derivatives of the first NEQk unknowns
};

// Fixed words of DUM (1-based), the same for every variant.
enum DasslDumWord {
  dumTstop = 1,   // TSTOP, copied on every call
  dumHmax = 2,    // HMAX
  dumH = 3,       // step size to try next (H0 on the first call)
  dumTn = 4,      // TN, the time the integrator has reached
  dumCj = 5,      // CJ (inline: CJI = -H/ALPHAS)
  dumCjold = 6,   // CJ at the last iteration matrix (inline: CJIOLD)
  dumHold = 7,    // size of the last successful step
  dumS = 8,       // convergence-rate factor of the corrector
  dumUround = 9,  // unit roundoff
  dumAlpha = 11,  // ALPHA(1..6)
  dumBeta = 17,   // BETA(1..6)
  dumGamma = 23,  // GAMMA(1..6)
  dumPsi = 29,    // PSI(1..6), the last step-size sums
  dumSigma = 35,  // SIGMA(1..6)
  dumFixedWords = 40,
};

// Positions (1-based) of the words and vectors of one variant's work arrays; 0 for a word
// the variant does not keep.
struct DasslLayout {
  // IDUM words
  int ML, MU;       // band widths (ODASSL: first and last row of the row scaling)
  int MAXORD;       // largest order in use
  int MTYPE;        // 1 dense JAC, 2 dense differences, 3 none, 4 banded JAC, 5 banded differences
  int JCALC;        // -1 new matrix needed, 0 just formed, 1 in use
  int IPHASE;       // 0 while order and step still rise at start-up
  int K, KOLD;      // order of the next step, of the last successful step
  int NS;           // steps taken with constant step size and order
  int NSTCALL;      // NST at the start of the call
  int NST, NRE, NJE, NETF, NCFN;  // steps, residuals, matrices, error-test and corrector failures
  int LENPD;        // length of the matrix area
  int NGE;          // crossing-function evaluations
  int IRFND;        // 1 after a root was returned
  int STEPFLAG;     // step taken in this pass (also LAST of the root search)
  int IMAX;         // crossing function governing the secant step
  int PIVOTS;       // first pivot index
  // DUM words and vectors
  int T0, TLAST, RALPHA, X2;  // root search: left end, last return, Illinois weight, iterate
  int DELTA, G0, G1, GX, AREA, E, WT, PHI, WM;
};

// One call of a family kernel.
struct DasslRun {
  KernelCall& c;
  int family = familyDassl;    // DasslFamily
  int roots = 0;               // 1: root finding (RPDAB1, RPDAD1)
  const char* routine = "";    // name under which the driver reports its errors
  int maxSteps = 500;          // steps per call before IDID -1
  int neq = 0;                 // unknowns
  int neqo = 0;                // residuals (NEQ except for ODASSL)
  int neqk = 0;                // inline: unknowns whose derivative the corrector corrects
  int ng = 0;                  // crossing functions
  int* cs = nullptr;           // CallStatus of the kernel's callbacks
  double* dum = nullptr;
  int* idum = nullptr;
  DasslLayout at{};
  int scratchWord = 0;         // stands in for a word the variant does not keep
  int singularInRow = 0;       // ODASSL: consecutive singular iteration matrices (saved)
  double hused = 0.0;          // step size of the step just taken
  int idid = 0;

  int& iw(int pos) { return pos > 0 ? idum[pos - 1] : scratchWord; }
  double& dw(int pos) { return dum[pos - 1]; }
  double* dv(int pos) { return dum + pos - 1; }
};

constexpr double dasslUround = 1e-14;  // unit roundoff of the family (not machine epsilon)
constexpr int dasslMaxIterations = 4;  // corrector iterations per matrix

// One step from TN (dassl_step.cpp): result 0 (r.idid 1 or negative), 1 fatal.
int RPDAZ5(DasslRun& r, double* Y, double* YPRIME, double hmin);
// Consistent initial YPRIME by damped backward Euler steps: result 0 (idid 1 or -12), 1.
int RPDAZ3(DasslRun& r, double* Y, double* YPRIME, double& H, double hmin, int& idid);

// The crossing-function check of the drivers with root finding: job 1 at the initial
// point, 2 at the start of a continuation call, 3 after a step. irt: 0 nothing, 1 a root
// at T0 (JROOT marks it), -1 g zero at and near the initial point. Result 0, 1 fatal.
int RPDAB2(DasslRun& r, int job, double tn, double tout, double* Y, double* YP, int& irt);

// Reverse-communication root bracketing by the Illinois variant of the secant method.
// jflag in: 0 new search, 1 GX = g(X) supplied; out: 1 evaluate g at X and call again,
// 2 root X1 found, 3 zero of g at X1 without a sign change, 4 no root.
void DROOTS(int ng, double hmin, int& jflag, double& x0, double& x1, double* g0, double* g1,
            double* gx, double& x, const int* jcross, int* jroot, int& imax, int& last,
            double& alpha, double& x2, double tolt, double tout);
